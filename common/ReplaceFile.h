#pragma once

#include "common/Outcome.h"

#include <QByteArray>
#include <QString>
#include <memory>

class QIODevice;

// Every file the program writes is made new: under a name the system picks (or, for a fixed name, only
// once nothing is there any more), created exclusively (O_CREAT | O_EXCL: an entry of that name, a
// symbolic link among them, is never opened), and moved into place by a rename, which replaces a link
// standing there instead of writing through it. A failure's text is the system's reason followed by
// ": " and the path.

// The mode a new file gets; a file that is replaced keeps its own, except for OwnerOnly.
enum class NewFileMode {
    Default,      // 0666 less the umask, as the system gives any new file
    PrivateIfNew, // 0600: the file holds the database's data
    OwnerOnly,    // 0600 always, also over a file that others could read (a password file)
};

// Replaces a file's content through a temporary file beside it that is renamed over the old one, so a
// failed write never destroys the file that was there.
Outcome<> ReplaceFileContent(const QString& path, const QByteArray& content,
                             NewFileMode mode = NewFileMode::Default);

// The same for content written piece by piece. Writes are unbuffered, so each failing write reports
// its own reason ("No space left on device") and the old file stays until commit() succeeds. A
// target that exists and is not a regular file (a device, a pipe) is written directly: there is no
// file to keep, and renaming over a device node would replace the device.
class ReplacingFile final {
public:
    explicit ReplacingFile(const QString& path, NewFileMode mode = NewFileMode::Default);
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
    NewFileMode mode_;
    std::unique_ptr<QIODevice> file_;
    QString temporary_; // the file written, renamed over path_ by commit()
    bool direct_ = false;
};

// Creates an empty file, mode 0600, under a new name: `prefix`, six characters the system picks, then
// `suffix`, in the prefix's folder. The name on success.
Outcome<QString> CreateUniqueFile(const QString& prefix, const QString& suffix);

// Moves `temporary` over `path` in one rename; a file that was at `path` lends `temporary` its mode
// first, unless the mode says otherwise. On failure `temporary` stays where it is.
Outcome<> MoveIntoPlace(const QString& temporary, const QString& path, NewFileMode mode);

// For a file that must keep its fixed name (a script, the definition's output): whatever entry has
// that name goes first (a link itself, never the file it points to), then the file is created anew,
// exclusively, with 0666 less the umask, and `content` written into it.
Outcome<> CreateFileAnew(const QString& path, const QByteArray& content);
