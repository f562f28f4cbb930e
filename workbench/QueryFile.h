#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

#include "workbench/QueryFileText.h"

// The file form of the editor's text: every line, the last included, followed by CR LF, in UTF-8 without
// a byte-order mark.
QByteArray QueryFileBytes(const QStringList& editorLines);

// The editor lines held by a query file's bytes. CR LF, a lone LF and a lone CR each end a line; a final
// line break adds no empty line. A leading UTF-8 byte-order mark is dropped, and bytes that are not valid
// UTF-8 are read as Windows-1252, so that files from older editors keep their accented letters.
QStringList QueryFileLines(const QByteArray& fileBytes);

// Writes the editor's text to path through a temporary file beside it that replaces the target only once
// it is complete, so a failed write leaves an existing file as it was. Returns an empty string on success,
// else the system's message.
QString SaveQueryFile(const QString& path, const QStringList& editorLines);

struct LoadedQuery {
    bool ok;
    QStringList lines;
    QString error;
};

// Reads a query file. Folders, devices, files holding a NUL byte and files too large for the editor are
// refused with a message of their own; other failures carry the system's message.
LoadedQuery LoadQueryFile(const QString& path);

struct LoadedQueryText {
    bool ok;
    TextPieces text; // the editor's text, as ToEditorText() makes it
    QString error;
};

// Reads a query file as LoadQueryFile() does, refusing the same files, into the text the editor takes
// piece by piece (SqlEditor::takeTextPieces()), so that a large file is held once, in its converted form.
// `betweenSteps` runs after each piece read or converted, so the window can repaint.
LoadedQueryText LoadQueryText(const QString& path, const std::function<void()>& betweenSteps = {});

// Whether the editor text (every line followed by CR LF) reaches the 10 characters a save needs.
bool HasEnoughToSave(const QStringList& editorLines);
