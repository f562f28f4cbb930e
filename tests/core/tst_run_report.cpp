// The timing line of the messages pane: seconds within the minute and milliseconds.
#include "workbench/RunReport.h"

#include <QtTest>

// Compares the exact text of two helpers for the messages pane: a table of durations goes through
// QueryTimeLine, and StatementForReport gets literal statements.
class RunReportTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void timingLine_data()
    {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QString>("line");
        QTest::newRow("zero") << qint64(0) << "Query time 00.000 sec.";
        QTest::newRow("2.045 s") << qint64(2045) << "Query time 02.045 sec.";
        QTest::newRow("61.5 s drops the minute") << qint64(61500) << "Query time 01.500 sec.";
        // 3599999 ms is 3599 whole seconds and 999 ms; 3599 mod 60 leaves 59, hence 59.999 with no
        // rounding up.
        QTest::newRow("just under an hour") << qint64(3599999) << "Query time 59.999 sec.";
        QTest::newRow("over an hour") << qint64(3600000 + 7) << "Query time 00.007 sec.";
    }
    void timingLine()
    {
        QFETCH(qint64, milliseconds);
        QFETCH(QString, line);
        QCOMPARE(QueryTimeLine(milliseconds), line);
    }

    void statementLosesOnlyItsFinalLineBreak()
    {
        QCOMPARE(StatementForReport(QStringLiteral("select 1\r\nfrom t\r\n")),
                 QStringLiteral("select 1\r\nfrom t"));
        // With two breaks at the end, one CR LF pair goes and the other stays, so a blank last
        // line survives.
        QCOMPARE(StatementForReport(QStringLiteral("select 1\r\n\r\n")), QStringLiteral("select 1\r\n"));
    }
};

QTEST_GUILESS_MAIN(RunReportTest)
#include "tst_run_report.moc"
