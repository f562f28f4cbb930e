#pragma once

#include "common/Outcome.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "workbench/QueryFileText.h"

// The file form of the editor's text: every line, the last included, followed by CR LF, in UTF-8 without
// a byte-order mark.
QByteArray QueryFileBytes(const QStringList& editorLines);

// The editor lines held by a query file's bytes. CR LF, a lone LF and a lone CR each end a line; a final
// line break adds no empty line. A leading UTF-8 byte-order mark is dropped, and bytes that are not valid
// UTF-8 are read as Windows-1252, so that files from older editors keep their accented letters.
QStringList QueryFileLines(const QByteArray& fileBytes);

// Writes the editor's text to path through a temporary file beside it that replaces the target only once
// it is complete, so a failed write leaves an existing file as it was. On failure the system's message.
Outcome<> SaveQueryFile(const QString& path, const QStringList& editorLines);

// Reads a query file's editor lines. Folders, devices, files holding a NUL byte and files too large for the editor are
// refused with a message of their own; other failures carry the system's message.
Outcome<QStringList> LoadQueryFile(const QString& path);

// A query file read for the editor in two passes, a piece at a time: open() reads it all once to check it
// and measure the editor's text; nextPiece() then reads it again and gives that text piece by piece. So
// only the editor holds the text, and nothing but one piece besides, even for a file of hundreds of
// megabytes.
class QueryFileReader final {
public:
    // The refusals of LoadQueryFile(). `betweenPieces` runs after each piece read, so the window can
    // repaint.
    Outcome<> open(const QString& path, const std::function<void()>& betweenPieces = {});
    // The size in bytes of the whole text, for the editor's one allocation.
    qint64 textSize() const { return survey_.editorTextSize(); }
    // The next piece of the editor's text (UTF-8, CR LF breaks); empty after the last. A failing read or
    // a file that changed since open() ends the pieces, and piecesRead() then holds why.
    QByteArray nextPiece();
    Outcome<> piecesRead() const;

private:
    QFile file_;
    EditorTextSurvey survey_, again_;
    std::optional<EditorTextWriter> writer_;
    bool ended_ = false;
    std::optional<Failure> failure_;
};

// Whether the editor text (every line followed by CR LF) reaches the 10 characters a save needs.
bool HasEnoughToSave(const QStringList& editorLines);
