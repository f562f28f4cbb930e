#pragma once

#include "common/TextLines.h"
#include "workbench/StatementClassifier.h"

#include <QString>

#include <vector>

// What the run command sends for a text taken from the editor (the whole text, a selection or the
// statement at the caret), and the way back from a character the server names to where it stands in
// that text.
class SentStatement final {
public:
    explicit SentStatement(const QString& chosen);

    // Every line followed by CR LF, as the run command takes the editor's text (its length is checked).
    const QString& editorText() const { return editorText_; }
    // What is sent: the editor text without comments.
    const QString& statement() const { return stripped_.text(); }

    // The index in the chosen text of the character at the server's error position: 1 is the first
    // character of the statement, and a UTF-8 database counts one character per code point. A position on
    // a line break gives the end of its line; -1 when the position lies outside the statement.
    qsizetype chosenIndex(int position) const;

private:
    std::vector<LineSpan> lines_;
    QString editorText_;
    StrippedText stripped_;
};
