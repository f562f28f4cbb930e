#pragma once

#include "common/Outcome.h"

#include <QByteArray>
#include <QString>
#include <memory>

class QIODevice;

// Replaces a file's content through a temporary file beside it that is renamed over the old one, so a
// failed write never destroys the file that was there. The failure's text is the system's reason
// followed by ": " and the path.
Outcome<> ReplaceFileContent(const QString& path, const QByteArray& content);

// The same for content written piece by piece. Writes are unbuffered, so each failing write reports
// its own reason ("No space left on device") and the old file stays until commit() succeeds. A
// target that exists and is not a regular file (a device, a pipe) is written directly: there is no
// file to keep, and renaming over a device node would replace the device.
class ReplacingFile final {
public:
    explicit ReplacingFile(const QString& path);
    ~ReplacingFile(); // without a successful commit() the temporary file goes and the target stays
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // On failure the reason and the path.
    Outcome<> open();
    QIODevice& device();
    Outcome<> commit();
    Failure failure() const;

private:
    QString path_;
    std::unique_ptr<QIODevice> file_;
    bool direct_ = false;
};
