#include "workbench/PlanStatement.h"

#include "db/PgConnection.h"

#include <QStringList>

namespace {

// Longer first lines are cut: a window title is no place for a whole statement.
constexpr qsizetype kTitleLength = 120;

bool Blank(QChar c)
{
    return c.isSpace();
}

// The statement without the blanks and semicolons after it, so that the server finds no empty
// statement behind it. What comes before it stays, so that its lines keep their numbers.
QString Trimmed(const QString& statement)
{
    qsizetype end = statement.size();
    while (end > 0 && (Blank(statement.at(end - 1)) || statement.at(end - 1) == QLatin1Char(';')))
        --end;
    return statement.left(end);
}

} // namespace

QString ExplainStatement(const QString& statement, PlanRun run, PlanFormat format)
{
    QString options = format == PlanFormat::Json ? QStringLiteral("FORMAT JSON") : QStringLiteral("FORMAT TEXT");
    options += QStringLiteral(", VERBOSE, COSTS");
    if (run == PlanRun::Analyse)
        options += QStringLiteral(", ANALYZE, BUFFERS, TIMING");
    // On the statement's first line, so that the line numbers of the server's messages are the statement's.
    return QStringLiteral("EXPLAIN (%1) %2").arg(options, Trimmed(statement));
}

QString PlanTitle(const QString& statement)
{
    const QStringList lines = statement.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QString text = line.trimmed();
        if (text.isEmpty())
            continue;
        if (text.size() <= kTitleLength)
            return text;
        return text.left(kTitleLength - 1) + QChar(0x2026);
    }
    return QString();
}

QString PlanUndoneNote()
{
    return QStringLiteral("The plan ran inside a savepoint; nothing it did was kept.");
}

QString FetchPlan(PgConnection& connection, const QString& statement, PlanRun run, PlanFormat format)
{
    QStringList lines;
    connection.runUndone([&] {
        const StatementOutcome outcome = connection.executeSingle(ExplainStatement(statement, run, format));
        const PGresult* result = outcome.result.get();
        const int rows = result && PQnfields(result) > 0 ? PQntuples(result) : 0;
        lines.reserve(rows);
        for (int row = 0; row < rows; ++row)
            lines.append(QString::fromUtf8(PQgetvalue(result, row, 0), PQgetlength(result, row, 0)));
    });
    return lines.join(QLatin1Char('\n'));
}
