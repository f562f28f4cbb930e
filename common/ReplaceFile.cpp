#include "common/ReplaceFile.h"

#include <QDir>
#include <QSaveFile>

// Unbuffered and written in a loop, so that a failing write reports its own reason ("File too
// large", "No space left on device") and never reaches the commit: QSaveFile (Qt 6.4) renames the
// truncated file over the old one when only the flush inside commit() fails.
QString ReplaceFileContent(const QString& path, const QByteArray& content)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        qsizetype written = 0;
        while (written < content.size()) {
            const qint64 n = file.write(content.constData() + written, content.size() - written);
            if (n <= 0)
                break;
            written += n;
        }
        if (written == content.size() && file.commit())
            return {};
    }
    return file.errorString() + QLatin1String(": ") + QDir::toNativeSeparators(path);
}
