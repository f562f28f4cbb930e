#pragma once

#include <QString>
#include <QStringList>

// The texts with which a run is reported in the messages pane and the record label.
inline const QString kSeparator = QStringLiteral("---------------------------------------------------------");
inline const QString kCommitReminder = QStringLiteral("Press commit to save changes, or rollback to abort!");
inline const QString kEndedTransaction =
    QStringLiteral("This statement ended the transaction; the next statement begins a new one.");

// "Query time SS.mmm sec.": the seconds within the minute and the milliseconds of the elapsed time
// (61.5 s shows 01.500).
QString QueryTimeLine(qint64 elapsedMilliseconds);

// The statement as the pane shows it after "Query:": without the line break that ends its last line.
QString StatementForReport(const QString& statement);

// The report of a statement that returned no rows: timing, the statement, optionally the server's
// command tag, and the reminder (or the note that the statement itself ended the transaction).
QStringList CommandReport(const QString& timeLine, const QString& statement, const QString& commandTag,
                          bool endedTransaction);
// The report of an opened result (Records line only when there are rows).
QStringList ResultReport(const QString& timeLine, const QString& statement, int records);

QString RecordsLabel(int records);

// The notices and warnings of a run, after its report: each as the server worded it, in the order they
// came, then how many more came than were kept.
QStringList NoticeLines(const QStringList& notices, qsizetype more);

// After a failure's text: the user's uncommitted statements that the rollback took with it.
QString DiscardedStatementsLine(int statements);
