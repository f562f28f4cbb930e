#pragma once

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <vector>

// A query file's bytes in pieces of a few megabytes, read and converted one piece at a time, so that a
// file of hundreds of megabytes is never held twice over and the window can repaint between pieces.
using TextPieces = std::vector<QByteArray>;

// The size of the pieces a file is read in.
constexpr qsizetype kTextPieceSize = qsizetype(8) * 1024 * 1024;

// Whether any piece holds a NUL byte.
bool PiecesHoldNul(const TextPieces& pieces);

// Turns a file's bytes into the editor's text, as the editor holds it, piece by piece: the rules of
// QueryFileLines() (QueryFile.h) joined the way SqlEditor::setLines() joins lines. A leading UTF-8
// byte-order mark goes; well-formed UTF-8 stays as it is, and if any sequence is not well-formed every
// byte is read as Windows-1252 and written as UTF-8; every line break (CR LF, a lone LF, a lone CR)
// becomes CR LF; a break at the very end goes, unless the line it ends is empty. Each input piece is
// released as soon as its converted piece exists; a file that needs no change keeps its pieces.
// `betweenPieces` runs after each piece.
void ToEditorText(TextPieces& pieces, const std::function<void()>& betweenPieces = {});

// The character that a byte stands for in Windows-1252; the five unassigned bytes keep the C1 code point
// of the same number, as the Windows conversion functions do.
char16_t Windows1252Character(unsigned char byte);

// The editor lines that an editor text stands for: the inverse of SqlEditor::setLines().
QStringList EditorTextLines(const TextPieces& pieces);
