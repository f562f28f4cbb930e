#include "common/ReplaceFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString Shown(const QString& path)
{
    return QLatin1String(": ") + QDir::toNativeSeparators(path);
}

#ifdef Q_OS_UNIX
Failure SystemFailure(int error, const QString& path)
{
    return Failed(QString::fromLocal8Bit(std::strerror(error)) + Shown(path));
}

// Read from the process's status where the system offers it: setting the mask to read it back would
// leave it wrong for a moment.
mode_t CurrentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask);
            }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// The mode the new content gets: that of the regular file it replaces (a link followed to it), or the
// one for a new file.
mode_t ModeFor(const QString& path, NewFileMode mode)
{
    if (mode == NewFileMode::OwnerOnly)
        return S_IRUSR | S_IWUSR;
    struct stat existing {};
    if (::stat(QFile::encodeName(path).constData(), &existing) == 0 && S_ISREG(existing.st_mode))
        return existing.st_mode & 07777;
    return mode == NewFileMode::PrivateIfNew ? mode_t(S_IRUSR | S_IWUSR) : mode_t(0666 & ~CurrentUmask());
}

// O_CREAT | O_EXCL under a name mkostemps picks: the prefix, six characters, the suffix. 0600.
int CreateUniqueDescriptor(const QString& prefix, const QString& suffix, QString& name)
{
    QByteArray pattern = QFile::encodeName(prefix) + "XXXXXX" + QFile::encodeName(suffix);
    const int fd = ::mkostemps(pattern.data(), int(QFile::encodeName(suffix).size()), O_CLOEXEC);
    if (fd >= 0)
        name = QFile::decodeName(pattern);
    return fd;
}
#endif

// rename(2) replaces whatever entry has the target's name, a link included, and never writes through
// it; QFile::rename refuses an existing target.
Outcome<> RenameOver(const QString& from, const QString& to)
{
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()),
                            std::filesystem::path(to.toStdU16String()), error);
    if (!error)
        return {};
    return Failed(QString::fromStdString(error.message()) + Shown(to));
}

} // namespace

// Unbuffered and written in a loop, so that a failing write reports its own reason ("File too
// large", "No space left on device") and never reaches the commit.
Outcome<> ReplaceFileContent(const QString& path, const QByteArray& content, NewFileMode mode)
{
    ReplacingFile file(path, mode);
    if (Outcome<> opened = file.open(); !opened)
        return opened;
    qsizetype written = 0;
    while (written < content.size()) {
        const qint64 n = file.device().write(content.constData() + written, content.size() - written);
        if (n <= 0)
            return file.failure();
        written += n;
    }
    return file.commit();
}

ReplacingFile::ReplacingFile(const QString& path, NewFileMode mode) : path_(path), mode_(mode)
{
    const QFileInfo target(path);
    direct_ = target.exists() && !target.isDir() && !target.isFile();
#ifdef Q_OS_WIN
    if (!direct_) {
        file_ = std::make_unique<QSaveFile>(path);
        return;
    }
#endif
    file_ = std::make_unique<QFile>(direct_ ? path : QString());
}

ReplacingFile::~ReplacingFile()
{
    if (auto* save = qobject_cast<QSaveFile*>(file_.get()); save && save->isOpen())
        save->cancelWriting();
    file_->close();
    if (!temporary_.isEmpty())
        QFile::remove(temporary_);
}

Outcome<> ReplacingFile::open()
{
    // Found before a temporary is made, in the words Qt's own file classes use for it.
    if (QFileInfo(path_).isDir())
        return Failed(QStringLiteral("Filename refers to a directory") + Shown(path_));
#ifdef Q_OS_UNIX
    auto* file = static_cast<QFile*>(file_.get());
    int fd = -1;
    if (direct_) {
        // Opening a pipe for writing waits for a reader, for ever if none comes: without waiting, a pipe
        // nobody reads fails at once ("No such device or address"). The writes then wait as usual.
        fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return SystemFailure(errno, path_);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    } else {
        // Beside the target, so that the rename stays on one file system.
        const mode_t mode = ModeFor(path_, mode_);
        fd = CreateUniqueDescriptor(path_ + QLatin1Char('.'), QString(), temporary_);
        if (fd < 0)
            return SystemFailure(errno, path_);
        if (::fchmod(fd, mode) != 0) {
            const int error = errno;
            ::close(fd);
            return SystemFailure(error, path_);
        }
    }
    if (file->open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
        return {};
    ::close(fd);
    return failure();
#else
    if (file_->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return {};
    return failure();
#endif
}

QIODevice& ReplacingFile::device()
{
    return *file_;
}

Outcome<> ReplacingFile::commit()
{
    if (auto* save = qobject_cast<QSaveFile*>(file_.get())) {
        if (save->commit())
            return {};
        return failure();
    }
    auto* file = static_cast<QFile*>(file_.get());
    bool written = file->flush() && file->error() == QFileDevice::NoError;
#ifdef Q_OS_UNIX
    // On the disk before the rename, or a crash could leave an empty file where the old one was.
    if (written && !direct_ && ::fsync(file->handle()) != 0) {
        const Failure failed = SystemFailure(errno, path_);
        file->close();
        return failed;
    }
#endif
    file->close();
    written = written && file->error() == QFileDevice::NoError;
    if (!written)
        return failure();
    if (direct_)
        return {};
    if (Outcome<> moved = RenameOver(temporary_, path_); !moved)
        return moved;
    temporary_.clear();
    return {};
}

Failure ReplacingFile::failure() const
{
    return Failed(file_->errorString() + Shown(path_));
}

Outcome<QString> CreateUniqueFile(const QString& prefix, const QString& suffix)
{
#ifdef Q_OS_UNIX
    QString name;
    const int fd = CreateUniqueDescriptor(prefix, suffix, name);
    if (fd < 0)
        return SystemFailure(errno, prefix + suffix);
    ::close(fd);
    return name;
#else
    QTemporaryFile file(prefix + QLatin1String("XXXXXX") + suffix);
    file.setAutoRemove(false);
    if (!file.open())
        return Failed(file.errorString() + Shown(prefix + suffix));
    return file.fileName();
#endif
}

Outcome<> MoveIntoPlace(const QString& temporary, const QString& path, NewFileMode mode)
{
#ifdef Q_OS_UNIX
    if (::chmod(QFile::encodeName(temporary).constData(), ModeFor(path, mode)) != 0)
        return SystemFailure(errno, temporary);
#else
    if (mode != NewFileMode::OwnerOnly && QFile::exists(path))
        QFile::setPermissions(temporary, QFile::permissions(path));
#endif
    return RenameOver(temporary, path);
}

Outcome<> CreateFileAnew(const QString& path, const QByteArray& content)
{
#ifdef Q_OS_UNIX
    // unlink(2) removes a link itself; a folder of that name stays and the creation below fails.
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT && errno != EISDIR &&
        errno != EPERM)
        return SystemFailure(errno, path);
#else
    QFile::remove(path);
#endif
    QFile file(path);
    // NewOnly is O_CREAT | O_EXCL: if something has taken the name again meanwhile, nothing is opened.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        return Failed(file.errorString() + Shown(path));
    qsizetype written = 0;
    while (written < content.size()) {
        const qint64 n = file.write(content.constData() + written, content.size() - written);
        if (n <= 0) {
            const Failure failed = Failed(file.errorString() + Shown(path));
            file.close();
            QFile::remove(path);
            return failed;
        }
        written += n;
    }
    file.close();
    if (file.error() != QFileDevice::NoError)
        return Failed(file.errorString() + Shown(path));
    return {};
}
