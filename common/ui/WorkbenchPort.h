#pragma once

#include <QString>
#include <QStringList>

// What the query workbench offers the other subsystems: its editor, its report panes and the two
// ways of running a statement.
class WorkbenchPort {
public:
    virtual ~WorkbenchPort() = default;

    // Replaces the editor's whole text; the old text stays one Undo away.
    virtual void replaceEditorText(const QString& text) = 0;
    virtual void insertIntoEditor(const QString& text) = 0;
    // Empties the editor (undoably), the record label, the messages and the code pane; shows "Result".
    virtual void ClearWorkspace() = 0;
    // Runs a command as "Run query" does for a text of that kind, with its outcome message.
    virtual void ExecuteAndReport(const QString& statement, int queryType) = 0;
    // Opens a row-returning statement into the grid as "Run query" does.
    virtual void OpenAndShow(const QString& statement) = 0;
    // Closes the result query, so the grid empties.
    virtual void closeResult() = 0;
    // Replaces the messages pane's content, without switching pages.
    virtual void showInMessages(const QString& text) = 0;
    // The table names that the SQL highlighter shows in navy.
    virtual void setHighlightedTables(const QStringList& names) = 0;
};
