// Running the editor's SQL against the real server: each kind of statement, its report, the
// failure path, and the transaction buttons.
#include "WindowFixture.h"

#include "db/DbError.h"
#include "workbench/RunReport.h"

#include <QToolButton>
#include <QAction>
#include <QHeaderView>
#include <QTableView>

using namespace Qt::StringLiterals;

// Drives the main window as a user would and checks what it shows against what the server really
// holds. Each test gets fresh tables and a fresh window: f runs SQL through the editor and the
// buttons, while db talks to the same database over a connection of its own. run() gives back the
// texts of the message boxes a run raised; the report itself is read from the pane lines, the
// record label and the page number. Because the window leaves its transaction open, a count taken
// through db tells committed work from pending work. Data functions feed rows to the test of the
// same name without the _data suffix.
class RunQueryTest final : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> db;
    // Declared after db so that it is destroyed first: the window's connection must not outlive
    // the database it points to.
    std::unique_ptr<WindowFixture> f;

    // Reads through db, not through the window, so uncommitted rows of the window are not counted.
    // The result is text, hence comparisons with "0" and "1". The table name is pasted in
    // unquoted, so pass only plain literal names.
    QString count(const QString& table) { return db->value(QStringLiteral("SELECT count(*) FROM ") + table); }

private Q_SLOTS:
    void initTestCase() { db = std::make_unique<TestDatabase>(QStringLiteral("runquery")); }
    void cleanupTestCase() { db.reset(); }
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // tables changed by an earlier one.
    void init()
    {
        // DROP TABLE waits for any open transaction that has touched these tables, so the window
        // of the previous test has to be gone by now; cleanup() sees to that. IF EXISTS covers the
        // first run and tables that a test created but never committed.
        db->exec(QStringLiteral("DROP TABLE IF EXISTS t, u, posts, copy_me CASCADE"));
        db->exec(QStringLiteral(
            "CREATE TABLE t(id int primary key, created_at date, deleted bool default false)"));
        db->exec(QStringLiteral("CREATE TABLE u(id int)"));
        f = std::make_unique<WindowFixture>();
        f->connectTo(*db);
    }
    // Runs after a failed test too, so a pending transaction does not carry over into the next
    // init().
    void cleanup() { f.reset(); }

    void commandsAreExecutedAndReported_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("box");
        QTest::newRow("create") << "create table posts(a text, b text)"
                                << "Create query ok.";
        QTest::newRow("alter") << "alter table t add column note text"
                               << "Alter query ok.";
        QTest::newRow("drop") << "drop table u"
                              << "Drop query ok.";
        QTest::newRow("insert") << "insert into t(id) values (1)"
                                << "Insert query ok.";
        // RETURNING yields a row, yet the run is expected to be reported as a command: a box, page
        // 1 and no open result.
        QTest::newRow("insert returning") << "insert into t(id) values (2) returning id"
                                          << "Insert query ok.";
        QTest::newRow("update") << "update t set id = id"
                                << "Update query ok.";
        // The column name "deleted" contains "delete"; the kind of statement must come from its
        // leading word, not from a match anywhere in the text.
        QTest::newRow("update of deleted is UPDATE") << "update t set deleted = true"
                                                     << "Update query ok.";
        QTest::newRow("delete") << "delete from t"
                                << "Delete query ok.";
        QTest::newRow("truncate") << "truncate t"
                                  << "Truncate, ok.";
        QTest::newRow("copy to stdout") << "copy t to stdout"
                                        << "Copy, ok.";
    }
    void commandsAreExecutedAndReported()
    {
        QFETCH(QString, sql);
        QFETCH(QString, box);
        // Comparing the whole list also proves that exactly one box came up.
        QCOMPARE(f->run(sql), QStringList{box});
        QVERIFY(!f->anyBoxWithWaitCursor());
        const QStringList lines = f->paneLines();
        // One timing line plus the six compared below. The sum holds only because each statement
        // in the data is a single line; a line break in sql would add a pane line.
        QCOMPARE(lines.size(), 7);
        // The elapsed time differs from run to run, so only the text around it is checked.
        QVERIFY(lines[0].startsWith(QStringLiteral("Query time ")) &&
                lines[0].endsWith(QStringLiteral(" sec.")));
        QCOMPARE(lines.mid(1),
                 (QStringList{kSeparator, "Query:", sql, kSeparator, kCommitReminder, kSeparator}));
        QVERIFY(f->recordLabel().isEmpty());
        // Page 1 is expected after commands and failures, page 0 after a select that returned
        // rows.
        QCOMPARE(f->page(), 1);
        QVERIFY(!f->database->QGeneral.active());
    }

    void vacuumIsRefusedBeforeAnythingIsSent()
    {
        // The mixed case shows that the check ignores letter case. The empty pane afterwards means
        // that no report was written for the refused text.
        QCOMPARE(f->run(QStringLiteral("VaCuUm t")), QStringList{"This action is not allowed."});
        QVERIFY(f->window->widgets().MemoMsg->toPlainText().isEmpty());
    }

    void tooLittleText()
    {
        QCOMPARE(f->run(QStringLiteral("ab")), QStringList{"Missing SQL text?"});
        QCOMPARE(f->run(QString()), QStringList{"Missing SQL text?"});
        // "abc" with its line break passes the test and goes to the server, which refuses it.
        QCOMPARE(f->run(QStringLiteral("abc")), QStringList{});
        // A server error raises no box: run() returned an empty list, and the failure shows in the
        // record label and the message pane instead.
        QCOMPARE(f->recordLabel(), QStringLiteral(" Error..."));
    }

    void rowsOpenInTheGrid()
    {
        // Inserted through db and visible to the window straight away, so work done through db is
        // already committed.
        db->exec(QStringLiteral("INSERT INTO t(id) SELECT g FROM generate_series(1, 3) g"));
        // The leading comment contains "drop". It must neither turn the select into a command nor
        // appear in the report, whose query text below starts at "select".
        QCOMPARE(f->run(QStringLiteral("-- drop old rows\nselect id from t order by id")), QStringList{});
        QCOMPARE(f->recordLabel(), QStringLiteral(" Records: 3"));
        QCOMPARE(f->page(), 0);
        const QStringList lines = f->paneLines();
        QCOMPARE(lines[0], QStringLiteral("Records: 3"));
        QCOMPARE(lines[1], kSeparator);
        QVERIFY(lines[2].startsWith(QStringLiteral("Query time ")));
        // A select that changed nothing ends at the separator, without the commit reminder that
        // follows a command.
        QCOMPARE(lines.mid(3),
                 (QStringList{kSeparator, "Query:", "select id from t order by id", kSeparator}));
        QCOMPARE(f->database->DSGeneral.rowCount(), 3);
        // Model indexes start at zero, so row 2 is the third row, with id 3.
        QCOMPARE(f->database->DSGeneral.index(2, 0).data().toString(), QStringLiteral("3"));
        QCOMPARE(f->window->widgets().DBGresults->currentIndex().row(), 0);
        const int charWidth =
            f->window->widgets().DBGresults->fontMetrics().horizontalAdvance(QLatin1Char('0'));
        // The expected width is five digit widths plus 8 pixels: with a digit 7 pixels wide, 5 * 7
        // + 8 = 43. Measuring the grid's own font keeps the test independent of the machine's
        // fonts.
        QCOMPARE(f->window->widgets().DBGresults->columnWidth(0), 5 * charWidth + 8);
        QVERIFY(!f->anyBoxWithWaitCursor());
    }

    // Column names that hold a command word are everywhere; such a select must show its rows.
    void namesHoldingCommandWordsOpenRows()
    {
        // "created_at" contains "create" and "deleted" contains "delete". The second row leaves
        // the date NULL, so the grid also has to open with a missing value.
        db->exec(QStringLiteral("INSERT INTO t(id, created_at) VALUES (1, '2024-05-01'), (2, NULL)"));
        QCOMPARE(f->run(QStringLiteral("select id, created_at, deleted from t order by id")), QStringList{});
        QCOMPARE(f->recordLabel(), QStringLiteral(" Records: 2"));
        QCOMPARE(f->page(), 0);
        QCOMPARE(f->database->DSGeneral.columnCount(), 3);
        QCOMPARE(f->database->DSGeneral.index(0, 1).data().toString(), QStringLiteral("2024-05-01"));
    }

    void emptyResult()
    {
        QCOMPARE(f->run(QStringLiteral("select * from t")), QStringList{"No records..."});
        QCOMPARE(f->recordLabel(), QStringLiteral(" No records..."));
        const QStringList lines = f->paneLines();
        QVERIFY(lines[0].startsWith(QStringLiteral("Query time ")));
        // Two fewer than the seven lines in rowsOpenInTheGrid(), whose report opens with the
        // record count and a separator.
        QCOMPARE(lines.size(), 5);
    }

    // A failure rolls back all uncommitted work, not only the failing statement.
    void failureDiscardsEarlierUncommittedWork()
    {
        // Left uncommitted on purpose. The same id sent again breaks the primary key, and the
        // failure must take this first row with it.
        f->run(QStringLiteral("insert into t(id) values (10)"));
        QCOMPARE(f->run(QStringLiteral("insert into t(id) values (10)")), QStringList{});
        QCOMPARE(f->recordLabel(), QStringLiteral(" Error..."));
        QCOMPARE(f->page(), 1);
        QVERIFY2(f->window->widgets().MemoMsg->toPlainText().contains(QStringLiteral("duplicate key value")),
                 qPrintable(f->window->widgets().MemoMsg->toPlainText()));
        // The pane's text has one line more than it has line breaks; this ties paneLines() to the
        // raw text, so no line is dropped or added on the way.
        QCOMPARE(f->paneLines().size(),
                 f->window->widgets().MemoMsg->toPlainText().count(QLatin1Char('\n')) + 1);
        f->user.clear();
        // The commit itself succeeds, but there is nothing left to save: the count of 0 shows that
        // the first insert went with the failure.
        f->window->workbench().sbtnApplyClick();
        QCOMPARE(f->user.messages(), QStringList{"Commit, changes are saved"});
        QCOMPARE(count(QStringLiteral("t")), QStringLiteral("0"));
        // The failed statement stays in the editor so that it can be corrected and run again.
        QCOMPARE(f->window->widgets().MemoSQL->text(), QStringLiteral("insert into t(id) values (10)"));
    }

    // After the server's text, one line names the uncommitted statements that went with the failure;
    // a plain SELECT leaves nothing to discard, and after a commit nothing is pending.
    void failureNamesTheDiscardedStatements_data()
    {
        QTest::addColumn<QStringList>("earlier");
        QTest::addColumn<QString>("line");
        // Built with the same function for all rows, so these cases test the count and not the
        // wording. The wording is spelled out in noticesFollowTheReport_data().
        const QString one = DiscardedStatementsLine(1);
        QTest::newRow("one insert") << QStringList{"insert into t(id) values (7)"} << one;
        // Insert, update and create table count one each, which gives 3.
        QTest::newRow("three commands") << QStringList{"insert into t(id) values (7)", "update t set id = 8",
                                                       "create table posts(a int)"}
                                        << DiscardedStatementsLine(3);
        // A DO block returns no rows and may have changed data, so it counts as a pending
        // statement, unlike the selects in the next row.
        QTest::newRow("a text without rows") << QStringList{"do $$ begin perform 1; end $$"} << one;
        QTest::newRow("selects only") << QStringList{"select 1", "select id from t"} << QString();
        QTest::newRow("nothing before") << QStringList{} << QString();
        // Texts in square brackets are not SQL: the test turns "[commit]" and "[rollback]" into
        // calls of the button handlers.
        QTest::newRow("committed by the button") << QStringList{"insert into t(id) values (7)", "[commit]"}
                                                 << QString();
        QTest::newRow("committed by the text") << QStringList{"insert into t(id) values (7)", "commit"}
                                               << QString();
        // The rollback sets the count back to 0, so only the insert of 9 is named: 1, not 2.
        QTest::newRow("counted afresh after a rollback")
            << QStringList{"insert into t(id) values (7)", "[rollback]", "insert into t(id) values (9)"} << one;
    }
    void failureNamesTheDiscardedStatements()
    {
        QFETCH(QStringList, earlier);
        QFETCH(QString, line);
        for (const QString& sql : earlier) {
            if (sql == u"[commit]"_s)
                f->window->workbench().sbtnApplyClick();
            else if (sql == u"[rollback]"_s)
                f->window->workbench().sbtnRollbackClick();
            else
                f->run(sql);
        }
        // Fails on the server whatever the tables hold, so the error text is the same for each
        // data row.
        f->run(QStringLiteral("select 1/0"));
        QStringList expected{QStringLiteral("ERROR:  division by zero")};
        // An empty line stands for "nothing discarded"; the pane must then hold the server's error
        // and nothing else.
        if (!line.isEmpty())
            expected << line;
        QCOMPARE(f->paneLines(), expected);
        // The failure rolled the transaction back, so nothing may still be counted, or the next
        // failure would name statements that are already gone.
        QCOMPARE(f->database->SQLTransaction1.pendingStatementCount(), 0);
    }

    // While a run's outcome box is up its talk with the server is not over: every command that would
    // send a statement is refused, as a second Run is, and none of them reaches the server.
    void commandsWaitUntilTheRunHasReported_data()
    {
        QTest::addColumn<QString>("command");
        for (const char* command : {"Refresh all", "Commit", "Cancel updates", "Run query", "New connection"})
            QTest::newRow(command) << QString::fromLatin1(command);
    }
    void commandsWaitUntilTheRunHasReported()
    {
        QFETCH(QString, command);
        TfrmMain& w = *f->window;
        bool dialogShown = false;
        // Records any dialog that opens and returns at once, so the test cannot hang on it. "New
        // connection" is the command this is meant to catch.
        f->user.onModal = [&](QDialog&) {
            dialogShown = true;
            return 0;
        };
        bool asked = false;
        // Called while the outcome box of the run is up, which is exactly the moment when the
        // commands must be refused.
        f->user.onMessage = [&](const QString&) {
            // std::exchange sets the flag and returns its old value, so only the first box
            // triggers the command. The commit further down raises a box as well; without this
            // guard it would press the button again from inside that box.
            if (std::exchange(asked, true))
                return;
            if (command == u"New connection"_s) {
                w.findChild<QAction*>(u"mnuNewConnection"_s)->trigger();
                return;
            }
            // The last branch covers the one name not compared here, "Cancel updates". A new
            // button name added to the data would silently end up there too.
            QToolButton* button = command == u"Refresh all"_s ? w.widgets().sBtnRefresh
                                  : command == u"Commit"_s    ? w.widgets().sbtnApply
                                  : command == u"Run query"_s ? w.widgets().sbtnRunQuery
                                                              : w.widgets().sbtnRollback;
            // A simulated click passes through the button's own state and signals, which a direct
            // call of the handler would skip.
            QTest::mouseClick(button, Qt::LeftButton);
        };
        // A single box means that the refused command raised none of its own.
        QCOMPARE(f->run(u"insert into t(id) values (40)"_s), QStringList{"Insert query ok."});
        QVERIFY(!dialogShown);
        QVERIFY(f->database->DBConnection.connected());
        // An empty tree shows that "Refresh all" loaded nothing.
        QCOMPARE(w.widgets().treeInfo->topLevelItemCount(), 0);
        // Exactly 1: a rollback or commit would have left 0, and a second run would have hit the
        // duplicate id 40 and discarded everything.
        QCOMPARE(f->database->SQLTransaction1.pendingStatementCount(), 1);
        QCOMPARE(count(u"t"_s), u"0"_s);
        // Once the report is done, the commands work again.
        f->user.clear();
        QTest::mouseClick(w.widgets().sbtnApply, Qt::LeftButton);
        QCOMPARE(f->user.messages(), QStringList{"Commit, changes are saved"});
        QCOMPARE(count(u"t"_s), u"1"_s);
    }

    // The notices and warnings of a run follow its report, each as the server words it, in the order
    // they came; past the first 1,000 only how many more came. A failing run shows those it sent first,
    // after the whole report of the failure.
    void noticesFollowTheReport_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("earlierRunPending");
        QTest::addColumn<QString>("lastOfReport");
        QTest::addColumn<QStringList>("notices");
        // Has to equal the line that closes a successful report, as that is what the test looks
        // for just before the notices.
        const QString separator(57, u'-');
        QTest::newRow("notice and warning")
            << u"do $$ begin raise notice 'one'; raise warning 'two'; end $$"_s << false << separator
            << QStringList{"NOTICE:  one", "WARNING:  two"};
        QTest::newRow("rows") << u"select n from generate_series(1, 2) n"_s << false
                              << separator << QStringList{};
        QTest::newRow("a command's own notice") << u"drop table if exists not_there"_s << false << separator
                                                << QStringList{"NOTICE:  table \"not_there\" does not exist, skipping"};
        const QString failing = u"do $$ begin raise notice 'before'; perform 1/0; end $$"_s;
        // For a failure the report ends with the server's context line, not with a separator; the
        // notice sent before the error comes after it.
        QTest::newRow("failure") << failing << false
                                 << u"PL/pgSQL function inline_code_block line 1 at PERFORM"_s
                                 << QStringList{"NOTICE:  before"};
        // With the earlier run still pending, the discarded line follows the server's text, and
        // the notices come after both. The count is 1 because of the DO block the test runs first.
        QTest::newRow("failure that discarded earlier work")
            << failing << true
            << u"The transaction was rolled back: 1 earlier statement(s) not yet committed were discarded."_s
            << QStringList{"NOTICE:  before"};
        QStringList many;
        // The loop in the SQL raises 1005 notices. The first 1000 are listed and 1005 - 1000 = 5
        // are summed up, so 1001 lines are expected.
        for (int i = 1; i <= 1000; ++i)
            many << u"NOTICE:  n%1"_s.arg(i);
        many << u"... and 5 more notices and warnings."_s;
        QTest::newRow("more than a thousand")
            << u"do $$ begin for i in 1..1005 loop raise notice 'n%', i; end loop; end $$"_s << false << separator
            << many;
    }
    void noticesFollowTheReport()
    {
        QFETCH(QString, sql);
        QFETCH(bool, earlierRunPending);
        QFETCH(QString, lastOfReport);
        QFETCH(QStringList, notices);
        // This run sends a notice of its own. It must not turn up again in the report of the run
        // under test.
        f->run(u"do $$ begin raise notice 'from an earlier run'; end $$"_s);
        // Undoing the earlier run leaves nothing to discard, so a failing run then shows no line
        // about discarded statements.
        if (!earlierRunPending)
            f->window->workbench().sbtnRollbackClick();
        f->run(sql);
        const QStringList lines = f->paneLines();
        // Must be strictly greater: the last check reads the line before the notices, and with
        // equal sizes its index would be -1.
        QVERIFY(lines.size() > notices.size());
        QCOMPARE(lines.mid(lines.size() - notices.size()), notices);
        // Pins the border between report and notices. A notice left over from the earlier run
        // would stand here in place of the report's last line.
        QCOMPARE(lines.at(lines.size() - notices.size() - 1), lastOfReport);
    }

    void commitAndRollbackAreVisibleFromASecondConnection()
    {
        f->run(QStringLiteral("insert into t(id) values (20)"));
        // The window has run the insert, but the second connection does not see it before the
        // commit.
        QCOMPARE(count(QStringLiteral("t")), QStringLiteral("0"));
        f->user.clear();
        f->window->workbench().sbtnApplyClick();
        QCOMPARE(f->user.messages(), QStringList{"Commit, changes are saved"});
        QCOMPARE(count(QStringLiteral("t")), QStringLiteral("1"));
        // A commit also empties the message pane, so the old report with its reminder is gone.
        QVERIFY(f->window->widgets().MemoMsg->toPlainText().isEmpty());

        f->run(QStringLiteral("delete from t"));
        f->user.clear();
        f->window->workbench().sbtnRollbackClick();
        QCOMPARE(f->user.messages(), QStringList{"Rollback, changes are discarded."});
        // The row is still there for the second connection; the select after it checks that the
        // window's own connection sees it again too.
        QCOMPARE(count(QStringLiteral("t")), QStringLiteral("1"));
        f->run(QStringLiteral("select id from t"));
        QCOMPARE(f->recordLabel(), QStringLiteral(" Records: 1"));
    }

    void gridKeepsItsRowsAfterCommit()
    {
        f->run(QStringLiteral("select g from generate_series(1, 4) g"));
        f->window->workbench().sbtnApplyClick();
        // The fetched rows outlive the transaction they were read in. Only the record label is
        // emptied.
        QCOMPARE(f->database->DSGeneral.rowCount(), 4);
        QVERIFY(f->recordLabel().isEmpty());
    }

    // The server answers COMMIT of a failed transaction with ROLLBACK; that is no commit.
    void commitOfAFailedTransactionSaysItWasRolledBack()
    {
        f->run(QStringLiteral("insert into t(id) values (30)"));
        try {
            // Sent straight to the connection, past the workbench, which would have rolled back on
            // the error. That leaves the server's transaction in the failed state this test needs.
            // The error is expected and therefore swallowed.
            f->database->DBConnection.execute(QStringLiteral("select 1/0"));
        } catch (const DbError&) {
        }
        f->user.clear();
        f->window->workbench().sbtnApplyClick();
        QCOMPARE(f->user.messages(),
                 QStringList{"The transaction had failed on the server, so it was rolled back: "
                             "changes are discarded."});
        QCOMPARE(count(QStringLiteral("t")), QStringLiteral("0"));
        // Works only if a new transaction has begun; in the failed one the server would refuse
        // every statement until a rollback.
        f->run(QStringLiteral("insert into t(id) values (31)"));
        QCOMPARE(f->user.messages(), QStringList{"Insert query ok."});
    }

    void textsThatChangeDataWithoutRowsAreReportedAsCommands_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("tag");
        QTest::newRow("do") << "do $$ begin perform 1; end $$"
                            << "DO";
        QTest::newRow("call") << "call nothing_much()"
                              << "CALL";
        // Looks like a select but creates a table and returns no rows. The 1 in the tag is the
        // number of rows stored.
        QTest::newRow("select into") << "select 1 as id into new_table"
                                     << "SELECT 1";
        QTest::newRow("grant") << "grant select on t to public"
                               << "GRANT";
    }
    void textsThatChangeDataWithoutRowsAreReportedAsCommands()
    {
        QFETCH(QString, sql);
        QFETCH(QString, tag);
        // Only the "call" row needs the procedure, but it is created for each row. init() does not
        // drop it, hence OR REPLACE.
        db->exec(QStringLiteral("CREATE OR REPLACE PROCEDURE nothing_much() LANGUAGE sql AS 'select 1'"));
        const QStringList boxes = f->run(sql);
        QCOMPARE(boxes, QStringList{tag + QStringLiteral(", ok.")});
        // The timing line is skipped. Unlike the reports of insert or update, this one has the
        // server's command tag in a block of its own before the reminder.
        const QStringList lines = f->paneLines();
        QCOMPARE(lines.mid(1), (QStringList{kSeparator, "Query:", sql, kSeparator, tag, kSeparator,
                                            kCommitReminder, kSeparator}));
        QCOMPARE(f->page(), 1);
    }

    void statementThatEndsTheTransactionSaysSo()
    {
        // Two statements in one text: the box follows the first, while the report must notice that
        // the second ended the transaction.
        QCOMPARE(f->run(QStringLiteral("insert into t(id) values (50); commit")),
                 QStringList{"Insert query ok."});
        QVERIFY(f->paneLines().contains(kEndedTransaction));
        QVERIFY(!f->paneLines().contains(kCommitReminder));
        QCOMPARE(count(QStringLiteral("t")), QStringLiteral("1"));
        // The next run is in an open transaction again, so the ordinary reminder has to come back.
        f->run(QStringLiteral("insert into t(id) values (51)"));
        QVERIFY(f->paneLines().contains(kCommitReminder));
        f->window->workbench().sbtnRollbackClick();
        // The rollback removes only id 51; id 50 was committed by the text itself, so the count
        // stays 1.
        QCOMPARE(count(QStringLiteral("t")), QStringLiteral("1"));
    }

    // Comment markers inside quotes are text: the row stores exactly what was typed.
    void commentMarkersInsideQuotesReachTheServer()
    {
        f->run(QStringLiteral("create table posts(a text, b text)"));
        QCOMPARE(f->run(QStringLiteral("insert into posts values ('--', 'x')")),
                 QStringList{"Insert query ok."});
        // Joins both columns into one value, so a single comparison shows that '--' was stored
        // whole and that 'x' after it was not cut off.
        f->run(QStringLiteral("select a || '|' || b from posts"));
        QCOMPARE(f->database->QGeneral.asString(0), QStringLiteral("--|x"));
    }

    void copyFromStdinFailsAtOnceAndTheConnectionGoesOn()
    {
        QCOMPARE(f->run(QStringLiteral("copy t from stdin")), QStringList{});
        QCOMPARE(f->recordLabel(), QStringLiteral(" Error..."));
        QVERIFY(f->window->widgets().MemoMsg->toPlainText().contains(
            QStringLiteral("COPY FROM STDIN is not supported")));
        // A connection still waiting for copy data could not answer this select, so its one record
        // shows that the copy was properly ended.
        QCOMPARE(f->run(QStringLiteral("select 1 as one")), QStringList{});
        QCOMPARE(f->recordLabel(), QStringLiteral(" Records: 1"));
    }

    void millionRowsOpen()
    {
        f->run(QStringLiteral("select g, md5(g::text) from generate_series(1, 1000000) g"));
        QCOMPARE(f->recordLabel(), QStringLiteral(" Records: 1000000"));
        QCOMPARE(f->database->DSGeneral.rowCount(), 1000000);
        // Rows count from zero, so index 999999 is the last row. Reading it shows that the end of
        // the result can be reached, not just counted.
        QCOMPARE(f->database->DSGeneral.index(999999, 0).data().toString(), QStringLiteral("1000000"));
    }

    void multiLineStatementIsReportedLineByLine()
    {
        f->run(QStringLiteral("insert into t(id)\nvalues (70)"));
        // Skips the timing line and the first separator, then takes three lines: the heading and
        // one line for each line of the statement.
        QCOMPARE(f->paneLines().mid(2, 3), (QStringList{"Query:", "insert into t(id)", "values (70)"}));
    }

    // "Clear query" empties the editor and the panes; the grid, the connection and the pending work stay.
    void clearQueryLeavesTheGridAndTheTransaction()
    {
        // Stays pending through the select and the clearing; the commit at the end must still find
        // it.
        f->run(QStringLiteral("insert into t(id) values (80)"));
        f->run(QStringLiteral("select g from generate_series(1, 3) g"));
        f->window->queryFiles().sbtnClearQueryClick();
        QVERIFY(f->window->widgets().MemoSQL->text().isEmpty());
        QVERIFY(f->recordLabel().isEmpty());
        QCOMPARE(f->database->DSGeneral.rowCount(), 3);
        f->window->workbench().sbtnApplyClick();
        // A count of 1 proves that clearing the editor did not roll back the insert.
        QCOMPARE(count(QStringLiteral("t")), QStringLiteral("1"));
    }

    void ctrlRRunsTheQuery()
    {
        f->window->widgets().MemoSQL->setText(QStringLiteral("insert into t(id) values (60)"));
        // The key goes to the editor itself, because the shortcut has to work while the user is
        // typing there. run() is not used, so the text is set by hand and the box is read from the
        // message list.
        QTest::keyClick(f->window->widgets().MemoSQL, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(f->user.messages(), QStringList{"Insert query ok."});
    }
};

// Supplies the program's entry point for this class. The moc include after it is needed because a
// class with Q_OBJECT is defined in a .cpp file.
TOVALIN_WINDOW_TEST_MAIN(RunQueryTest)
#include "tst_run_query.moc"
