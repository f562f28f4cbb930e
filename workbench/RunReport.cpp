/*
 * Builds the lines of text that report a run, each function from its arguments alone with nothing
 * kept between calls. The two report functions take a ready time line, pass the statement through
 * StatementForReport and close each block with kSeparator.
 */
#include "workbench/RunReport.h"

QString QueryTimeLine(qint64 elapsedMilliseconds)
{
    // Both parts are zero-padded: 5 ms gives "00.005", where an unpadded 5 would read as half a
    // second.
    const qint64 seconds = (elapsedMilliseconds / 1000) % 60;
    const qint64 milliseconds = elapsedMilliseconds % 1000;
    return QStringLiteral("Query time %1.%2 sec.")
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(milliseconds, 3, 10, QLatin1Char('0'));
}

QString StatementForReport(const QString& statement)
{
    QString text = statement;
    // The two-character break is tested first, since the "\n" branch alone would leave its "\r"
    // behind. One break at most goes, so blank lines before it stay.
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    else if (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}

QStringList CommandReport(const QString& timeLine, const QString& statement, const QString& commandTag,
                          bool endedTransaction)
{
    QStringList lines{timeLine, kSeparator, QStringLiteral("Query:"), StatementForReport(statement),
                      kSeparator};
    // An empty tag drops its separator too, so no two separators stand together.
    if (!commandTag.isEmpty())
        lines << commandTag << kSeparator;
    lines << (endedTransaction ? kEndedTransaction : kCommitReminder) << kSeparator;
    return lines;
}

QStringList ResultReport(const QString& timeLine, const QString& statement, int records)
{
    QStringList lines;
    if (records > 0)
        lines << QStringLiteral("Records: %1").arg(records) << kSeparator;
    lines << timeLine << kSeparator << QStringLiteral("Query:") << StatementForReport(statement)
          << kSeparator;
    return lines;
}

QString RecordsLabel(int records)
{
    return QStringLiteral(" Records: %1").arg(records);
}

QString DiscardedStatementsLine(int statements)
{
    return QStringLiteral("The transaction was rolled back: %1 earlier statement(s) not yet committed were discarded.")
        .arg(statements);
}

QStringList NoticeLines(const QStringList& notices, qsizetype more)
{
    // Works on a copy, so the caller's list keeps its length.
    QStringList lines = notices;
    if (more > 0)
        lines << QStringLiteral("... and %1 more notices and warnings.").arg(more);
    return lines;
}
