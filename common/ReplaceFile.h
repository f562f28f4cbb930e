#pragma once

#include <QByteArray>
#include <QString>

// Replaces a file's content through a temporary file beside it that is renamed over the old one, so a
// failed write never destroys the file that was there. Returns an empty text on success, else the
// system's reason followed by ": " and the path.
QString ReplaceFileContent(const QString& path, const QByteArray& content);
