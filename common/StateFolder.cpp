/*
 * Locates the program's state folder, creates it, narrows its mode and opens owner-only files.
 * OpenStateFolder takes the path from FolderPath and fills it in even when a step fails, so a
 * caller must look at failure before using path.
 */
#include "common/StateFolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {
QString FolderPath()
{
#ifdef Q_OS_WIN
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/tovalin");
#else
    // The XDG base directory rules: a relative value is to be ignored.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/tovalin");
#endif
}
} // namespace

StateFolder OpenStateFolder()
{
    StateFolder folder{FolderPath(), {}};
    const QByteArray encoded = QFile::encodeName(folder.path);
    // Only the parents are made here, with the default mode; the last folder is left to mkdir, so
    // that it starts out as 0700.
    if (!QDir().mkpath(QFileInfo(folder.path).path())) {
        folder.failure = QStringLiteral("cannot make the folder %1").arg(QFileInfo(folder.path).path());
        return folder;
    }
    // EEXIST may also mean a plain file of that name, which the S_ISDIR test below turns down.
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST) {
        folder.failure = QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral(": ") + folder.path;
        return folder;
    }
    struct stat info {};
    if (::stat(encoded.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        folder.failure = QStringLiteral("not a folder: ") + folder.path;
        return folder;
    }
    // A mode of 0755 leaves 055 under the mask and is narrowed; 0700 leaves 0 and needs no chmod.
    if ((info.st_mode & 077) != 0 && ::chmod(encoded.constData(), 0700) != 0)
        folder.failure = QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral(": ") + folder.path;
    return folder;
}

int CreatePrivateFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::fchmod(fd, 0600); // a file left from before may have had a wider mode
    return fd;
}
