#include "common/ReplaceFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

// Unbuffered and written in a loop, so that a failing write reports its own reason ("File too
// large", "No space left on device") and never reaches the commit: QSaveFile (Qt 6.4) renames the
// truncated file over the old one when only the flush inside commit() fails.
Outcome<> ReplaceFileContent(const QString& path, const QByteArray& content)
{
    ReplacingFile file(path);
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

ReplacingFile::ReplacingFile(const QString& path) : path_(path)
{
    const QFileInfo target(path);
    direct_ = target.exists() && !target.isDir() && !target.isFile();
    if (direct_)
        file_ = std::make_unique<QFile>(path);
    else
        file_ = std::make_unique<QSaveFile>(path);
}

ReplacingFile::~ReplacingFile()
{
    if (auto* save = qobject_cast<QSaveFile*>(file_.get()); save && save->isOpen())
        save->cancelWriting();
}

Outcome<> ReplacingFile::open()
{
#ifdef Q_OS_UNIX
    if (direct_) {
        // Opening a pipe for writing waits for a reader, for ever if none comes: without waiting, a pipe
        // nobody reads fails at once ("No such device or address"). The writes then wait as usual.
        const int fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return Failed(QString::fromLocal8Bit(std::strerror(errno)) + QLatin1String(": ") +
                          QDir::toNativeSeparators(path_));
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        auto* file = static_cast<QFile*>(file_.get());
        if (file->open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
            return {};
        ::close(fd);
        return failure();
    }
#endif
    if (file_->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return {};
    return failure();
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
    const bool flushed = file->flush();
    file->close();
    if (flushed && file->error() == QFileDevice::NoError)
        return {};
    return failure();
}

Failure ReplacingFile::failure() const
{
    return Failed(file_->errorString() + QLatin1String(": ") + QDir::toNativeSeparators(path_));
}
