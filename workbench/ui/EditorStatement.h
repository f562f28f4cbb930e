#pragma once

#include "workbench/StatementSplitter.h"

#include <QObject>
#include <QString>
#include <QTimer>

class SqlEditor;

// What "Run statement" takes from the editor: the selection when there is one, else the statement at
// the caret. Positions are Scintilla's (bytes of UTF-8).
struct StatementChoice {
    long from = 0;
    long to = 0;
    // Why nothing runs, in the user's words; empty when [from, to) is to run.
    QString refusal;
};
StatementChoice ChooseStatement(const SqlEditor& editor, ScriptLexing lexing);

// The position in the editor of the character at `index` (UTF-16) of the editor's text that starts at
// `from`, as SqlEditor::textBetween decodes it.
long EditorPosition(const SqlEditor& editor, long from, qsizetype index);

// The marks a run leaves in the SQL editor: the range that ran, for a moment, and the place where the
// server found an error, until the text is next edited. Neither changes the text.
class RunMarks final : public QObject {
    Q_OBJECT
public:
    explicit RunMarks(SqlEditor& editor);

    // Marked now; the mark goes a moment after ranFinished().
    void markRan(long from, long to);
    void ranFinished();
    // The caret goes to `at`, its line is scrolled into view, and the word there is marked.
    void markError(long at);

private:
    void clear(int indicator);

    SqlEditor& editor_;
    QTimer ranFades_;
};
