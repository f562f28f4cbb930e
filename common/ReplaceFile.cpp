#include "common/ReplaceFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

// Unbuffered and written in a loop, so that a failing write reports its own reason ("File too
// large", "No space left on device") and never reaches the commit: QSaveFile (Qt 6.4) renames the
// truncated file over the old one when only the flush inside commit() fails.
QString ReplaceFileContent(const QString& path, const QByteArray& content)
{
    ReplacingFile file(path);
    QString failure = file.open();
    if (!failure.isEmpty())
        return failure;
    qsizetype written = 0;
    while (written < content.size()) {
        const qint64 n = file.device().write(content.constData() + written, content.size() - written);
        if (n <= 0)
            return file.errorText();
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

QString ReplacingFile::open()
{
    if (file_->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return {};
    return errorText();
}

QIODevice& ReplacingFile::device()
{
    return *file_;
}

QString ReplacingFile::commit()
{
    if (auto* save = qobject_cast<QSaveFile*>(file_.get())) {
        if (save->commit())
            return {};
        return errorText();
    }
    auto* file = static_cast<QFile*>(file_.get());
    const bool flushed = file->flush();
    file->close();
    if (flushed && file->error() == QFileDevice::NoError)
        return {};
    return errorText();
}

QString ReplacingFile::errorText() const
{
    return file_->errorString() + QLatin1String(": ") + QDir::toNativeSeparators(path_);
}
