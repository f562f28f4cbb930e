#include "tools/DumpOutput.h"

#include <QDir>
#include <QFile>

namespace {

bool IsRestrictLine(const QString& line)
{
    return line.startsWith(QLatin1String("\\restrict ")) || line.startsWith(QLatin1String("\\unrestrict "));
}

QStringList WithoutRestrictLines(const QStringList& lines)
{
    QStringList kept;
    kept.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!IsRestrictLine(lines[i])) {
            kept.append(lines[i]);
            continue;
        }
        if (i + 1 < lines.size() && lines[i + 1].isEmpty())
            ++i;
    }
    return kept;
}

DefinitionText Failure(const QString& error)
{
    return {false, QString(), error};
}

} // namespace

QStringList DumpFileLines(const QByteArray& bytes)
{
    const QString text = QString::fromUtf8(bytes);
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

DefinitionText DefinitionFromDumpLines(QStringList lines, DumpedObject object)
{
    lines = WithoutRestrictLines(lines);
    const qsizetype leading = object == DumpedObject::Table ? 22 : 18;
    // The leading lines, then three more so that a line stands third from the end.
    const qsizetype needed = leading + 3;
    if (lines.size() < needed)
        return Failure(
            QStringLiteral("The dump output is too short for a %1 definition: %2 lines, at least "
                           "%3 are needed.")
                .arg(object == DumpedObject::Table ? QStringLiteral("table") : QStringLiteral("view"))
                .arg(lines.size())
                .arg(needed));
    lines.remove(0, leading);
    lines.removeAt(lines.size() - 3);
    QString text;
    for (const QString& line : lines)
        text += line + QLatin1String("\r\n");
    return {true, text, QString()};
}

DefinitionText ReadDefinitionDump(const QString& path, DumpedObject object)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure(file.errorString() + QLatin1String(": ") + QDir::toNativeSeparators(path));
    return DefinitionFromDumpLines(DumpFileLines(file.readAll()), object);
}
