#include "tools/DumpOutput.h"

#include <QDir>
#include <QFile>

namespace {

const QLatin1String kBlockRule("--");
const QLatin1String kNameLine("-- Name: ");
const QLatin1String kClosingLine("-- PostgreSQL database dump complete");
const QLatin1String kCompletedLine("-- Completed on ");

// The "--" line that opens the first object's comment block: the comment lines between it and the
// "-- Name: " line (-v's "-- TOC entry" and "-- Dependencies:") belong to the block.
qsizetype FirstBlock(const QStringList& lines)
{
    for (qsizetype name = 0; name < lines.size(); ++name) {
        if (!lines[name].startsWith(kNameLine))
            continue;
        qsizetype open = name;
        while (open > 0 && lines[open - 1].startsWith(QLatin1String("-- ")))
            --open;
        return open > 0 && lines[open - 1] == kBlockRule ? open - 1 : open;
    }
    return -1;
}

// The index after the last statement, or -1 when the dump does not end with pg_dump's closing
// comment block (after which only blank and "\unrestrict" lines follow). Between that block and the last
// statement stand blank lines and, when the dump is a verbose one, its completion time: only then is
// such a line taken away, since a statement's own last line may read the same.
qsizetype AfterLastStatement(const QStringList& lines, qsizetype from, bool verbose)
{
    qsizetype end = lines.size();
    while (end > from &&
           (lines[end - 1].isEmpty() || lines[end - 1].startsWith(QLatin1String("\\unrestrict "))))
        --end;
    if (end - 3 <= from || lines[end - 1] != kBlockRule || lines[end - 2] != kClosingLine ||
        lines[end - 3] != kBlockRule)
        return -1;
    end -= 3;
    const auto skipBlankLines = [&] {
        while (end > from && lines[end - 1].isEmpty())
            --end;
    };
    skipBlankLines();
    if (verbose && end > from && lines[end - 1].startsWith(kCompletedLine)) {
        --end;
        skipBlankLines();
    }
    return end;
}

// -v writes its start time into the preamble, and its completion time at the end.
bool IsVerbose(const QStringList& lines, qsizetype firstBlock)
{
    for (qsizetype i = 0; i < firstBlock; ++i)
        if (lines[i].startsWith(QLatin1String("-- Started on ")))
            return true;
    return false;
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

Outcome<QString> DefinitionFromDumpLines(const QStringList& lines)
{
    const qsizetype begin = FirstBlock(lines);
    if (begin < 0)
        return Failed(QStringLiteral("The dump output holds no object definition."));
    const qsizetype end = AfterLastStatement(lines, begin, IsVerbose(lines, begin));
    if (end < 0)
        return Failed(QStringLiteral("The dump output ends before pg_dump's closing comment; the dump "
                                     "did not finish."));
    QString text;
    for (qsizetype i = begin; i < end; ++i)
        text += lines[i] + QLatin1String("\r\n");
    return text;
}

Outcome<QString> ReadDefinitionDump(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failed(file.errorString() + QLatin1String(": ") + QDir::toNativeSeparators(path));
    return DefinitionFromDumpLines(DumpFileLines(file.readAll()));
}
