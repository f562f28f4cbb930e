#pragma once

#include <QStringView>

#include <optional>
#include <string_view>
#include <vector>

// Where the statements of a script begin and end, found the way psql finds them when it reads a file:
// a statement ends at a ";" outside quotes, comments and parentheses (so the actions of a CREATE RULE
// stay together) and outside the BEGIN ... END body of a CREATE FUNCTION or PROCEDURE. Quotes are
// '...' with doubled quotes, E'...' with backslash escapes, U&'...', B'...', X'...', N'...', "..." and
// U&"..." with doubled quotes, and $tag$...$tag$; comments are "--" to the end of the line and nested
// /* */. A backslash outside all of these starts a psql meta-command, which runs to the end of its line.
//
// Positions are indexes of code units of the text given: UTF-16 for a QStringView, bytes for UTF-8 in a
// std::string_view (every byte of a multi-byte character reads as a letter, as psql reads it). One pass,
// no copy of the text.

// One piece of a script. Blanks and comments between pieces belong to none.
struct ScriptPiece {
    enum class Kind : unsigned char {
        Statement,
        // A psql meta-command such as \dt or \i: the editor does not run these.
        MetaCommand,
        // A statement, or a comment, whose quote or comment is still open at the end of the text.
        Unterminated,
    };
    Kind kind = Kind::Statement;
    // The first code unit of the piece (of its first token) and one past its last: the ";" that ends a
    // statement is included; a statement at the end of the text without one ends with its last token.
    qsizetype start = 0;
    qsizetype end = 0;
    // Unterminated: where the quote or the outermost comment that never closes starts.
    qsizetype openAt = -1;

    bool operator==(const ScriptPiece&) const = default;
};

struct ScriptLexing {
    // standard_conforming_strings off: a backslash escapes the next character in '...' as well.
    bool backslashEscapesInStrings = false;
};

// Every piece of the text, in order. An unterminated piece can only be the last one.
std::vector<ScriptPiece> SplitScript(QStringView text, ScriptLexing lexing = {});
std::vector<ScriptPiece> SplitScript(std::string_view utf8, ScriptLexing lexing = {});

// The piece the caret (an index between code units, 0 to the text's size) stands on: the one it lies in
// or touches at either end (right after a statement's ";" included); else the one that starts later on
// the caret's line with only blanks before it; else the one before it when only blanks (blank lines
// among them) come between. Nothing when the caret stands in a comment or blanks that are no piece's.
// Scans the text only up to the end of the piece found.
std::optional<ScriptPiece> PieceAtCaret(QStringView text, qsizetype caret, ScriptLexing lexing = {});
std::optional<ScriptPiece> PieceAtCaret(std::string_view utf8, qsizetype caret, ScriptLexing lexing = {});
