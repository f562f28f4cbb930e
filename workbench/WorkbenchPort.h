#pragma once

#include <QString>
#include <QStringList>

// What the query workbench offers the other subsystems: its editor, its report panes and the two
// ways of running a statement.
class WorkbenchPort {
public:
    virtual ~WorkbenchPort() = default;

    // Replaces the editor's whole text; the old text stays one Undo away, also when the editor was
    // emptied by clearEditor() while the new text was being made.
    virtual void replaceEditorText(const QString& text) = 0;
    // Empties the editor (undoably) while a text to replace it is being made.
    virtual void clearEditor() = 0;
    virtual void insertIntoEditor(const QString& text) = 0;
    // Empties the editor (undoably), the record label, the messages and the code pane; shows "Result".
    virtual void ClearWorkspace() = 0;
    // Runs one statement the program built as "Run query" runs a command of that kind (the report,
    // the outcome message, the failure path), sent so that the server runs one statement at most.
    virtual void runCommand(const QString& statement, int queryType) = 0;
    // Opens one statement the program built into the grid as "Run query" opens rows.
    virtual void openRows(const QString& statement) = 0;
    // Closes the result query, so the grid empties, and clears the record label that counted its rows.
    virtual void closeResult() = 0;
    // Replaces the messages pane's content, without switching pages.
    virtual void showInMessages(const QString& text) = 0;
    // The table names that the SQL highlighter shows in navy.
    virtual void setHighlightedTables(const QStringList& names) = 0;
};
