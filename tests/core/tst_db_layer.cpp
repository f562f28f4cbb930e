// The libpq layer against the real test server: connecting, the transaction, the row cursor, COPY,
// lost connections and the listings.
#include "db/DbError.h"
#include "db/PgConnection.h"
#include "db/PgQuery.h"
#include "db/UDMdb.h"
#include "support/TestDatabase.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Drives PgConnection, PgTransaction and PgQuery against a live PostgreSQL database that one
// TestDatabase holds for the whole run. Each test opens its own connection, works through it, and
// checks the effect from outside with db->value(), whose separate session sees committed data
// only. The table t is shared by the tests, so a test that commits rows deletes them again and the
// others leave through a rollback. Later tests count the rows of t without a filter, and
// listings() compares the full list of tables, so leftovers in either would break them.
class DbLayerTest final : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> db;

    // This member hides QObject::connect inside the class, so a signal connection here has to be
    // written with the QObject:: qualifier.
    void connect(PgConnection& c) { db->connect(c); }
    // Turns a thrown DbError into its text so that a failure can be compared like a value. An
    // empty result means that nothing was thrown; exceptions of other types pass through and fail
    // the test.
    QString failureOf(const std::function<void()>& work)
    {
        try {
            work();
        } catch (const DbError& error) {
            return error.message();
        }
        return {};
    }

private Q_SLOTS:
    // Runs once before the tests. The table is created through db and not through a tested
    // connection, so it stands committed before the first of them connects.
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>(QStringLiteral("dblayer"));
        db->exec(QStringLiteral("CREATE TABLE t(id int primary key, name text)"));
    }
    void cleanupTestCase() { db.reset(); }

    void connectFailuresCarryLibpqText_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("expected");
        // The database name is valid in this row, so only the password can be refused. The server
        // must ask for a password for this user, or the connection would succeed.
        QTest::newRow("wrong password") << "wrong" << db->name() << "password authentication failed for user";
        QTest::newRow("unknown database") << db->server().password << "no_such_db_here"
                                          << "database \"no_such_db_here\" does not exist";
    }
    void connectFailuresCarryLibpqText()
    {
        QFETCH(QString, password);
        QFETCH(QString, database);
        QFETCH(QString, expected);
        PgConnection c;
        c.setHostName(db->server().host);
        c.setUserName(db->server().user);
        c.setPassword(password);
        c.setDatabaseName(database);
        const QString message = failureOf([&] { c.open(); });
        QVERIFY2(message.contains(expected), qPrintable(message));
        // libpq ends its error texts with a line feed; the layer has to deliver the message
        // without it.
        QVERIFY(!message.endsWith(QLatin1Char('\n')));
        QVERIFY(!c.connected());
    }

    // Values travel as keyword/value pairs: blanks, "=" and quotes in a password are just characters,
    // and a field cannot add another connection parameter.
    void passwordWithBlanksAndEquals()
    {
        db->exec(QStringLiteral("CREATE ROLE odd_login LOGIN PASSWORD 'a b=c '' d\\'"));
        PgConnection c;
        c.setHostName(db->server().host);
        c.setUserName(QStringLiteral("odd_login"));
        c.setPassword(QStringLiteral("a b=c ' d\\"));
        c.setDatabaseName(db->name());
        c.open();
        QVERIFY(c.connected());
        c.close();
        // If the name were pasted into a connection string, the blank would end it and
        // user=postgres would become a parameter of its own. The expected error shows that the
        // whole text was looked up as one database name.
        c.setDatabaseName(db->name() + QStringLiteral(" user=postgres"));
        QVERIFY(failureOf([&] { c.open(); }).contains(QStringLiteral("does not exist")));
        // Roles belong to the server and not to the database, so this one would outlive the test
        // database and make the CREATE ROLE of a later run fail.
        db->exec(QStringLiteral("DROP ROLE odd_login"));
    }

    void textIsUtf8WhateverTheDatabaseEncoding()
    {
        const QString latin = db->name() + QStringLiteral("_latin1");
        // PostgreSQL accepts an encoding other than that of the template only when copying
        // template0, and the C locale fits any encoding, so this works whatever the server's
        // default locale is.
        db->exec(QStringLiteral(
                     "CREATE DATABASE %1 ENCODING 'LATIN1' TEMPLATE template0 LC_COLLATE 'C' LC_CTYPE 'C'")
                     .arg(latin));
        {
            // The inner block closes this connection before the DROP DATABASE below, which the
            // server refuses while a session is still connected to the database.
            PgConnection c;
            c.setHostName(db->server().host);
            c.setUserName(db->server().user);
            c.setPassword(db->server().password);
            c.setDatabaseName(latin);
            c.open();
            c.execute(QStringLiteral("CREATE TABLE words(w text)"));
            // The table and row are never committed; the query below sees them because it runs on
            // the same connection. All the letters used exist in LATIN1, so the server can convert
            // them both ways.
            c.execute(QStringLiteral("INSERT INTO words VALUES ('Grüße, café')"));
            PgQuery q(c);
            q.setSql(QStringLiteral("SELECT w, current_setting('client_encoding') FROM words"));
            q.open();
            QCOMPARE(q.asString(0), QStringLiteral("Grüße, café"));
            QCOMPARE(q.asString(1), QStringLiteral("UTF8"));
        }
        db->exec(QStringLiteral("DROP DATABASE %1").arg(latin));
    }

    void cursorFlags()
    {
        PgConnection c;
        connect(c);
        PgQuery q(c);
        q.setSql(QStringLiteral("SELECT g FROM generate_series(1, 3) g"));
        q.open();
        // Opening puts the cursor on the first row with BOF already set, so BOF does not mean that
        // there is no current row.
        QVERIFY(q.bof() && !q.eof());
        QCOMPARE(q.asInteger(0), 1);
        // Moving back from the first row leaves the cursor there and keeps BOF.
        q.prior();
        QVERIFY(q.bof());
        // Two steps lead from 1 to 3. Arriving on the last row by next() does not set EOF; only
        // the attempt to go past it does.
        q.next();
        q.next();
        QCOMPARE(q.asInteger(0), 3);
        QVERIFY(!q.eof());
        q.next(); // stays on the last row, only sets EOF
        QVERIFY(q.eof());
        QCOMPARE(q.asInteger(0), 3);
        q.first();
        QVERIFY(q.bof() && !q.eof());
        // Unlike a next() that arrives on the last row, last() sets EOF at once.
        q.last();
        QVERIFY(q.eof() && !q.bof());

        q.setSql(QStringLiteral("SELECT 1 WHERE false"));
        q.open();
        // An empty row set has both flags set and still counts as returned rows, which tells it
        // apart from a statement that yields no row set at all.
        QVERIFY(q.isEmpty() && q.bof() && q.eof() && q.returnedRows());
        // With no current row a field reads as null instead of failing.
        QVERIFY(q.isNull(0));
    }

    void fieldsByPosition()
    {
        PgConnection c;
        connect(c);
        PgQuery q(c);
        // Two columns share the name a, so only the position can tell 42 from the NULL.
        q.setSql(QStringLiteral("SELECT 42::int AS a, NULL::text AS a, 'x y'::varchar AS b"));
        q.open();
        QCOMPARE(q.fieldCount(), 3);
        QCOMPARE(q.fieldName(1), QStringLiteral("a"));
        QCOMPARE(q.asInteger(0), 42);
        QVERIFY(q.isNull(1) && !q.isNull(2));
        QCOMPARE(q.asString(2), QStringLiteral("x y"));
    }

    // Commit and rollback retain: a new transaction begins at once. Other sessions see commits only.
    void retainingCommitAndRollback()
    {
        PgConnection c;
        connect(c);
        // No explicit begin is needed: execute() opens the transaction itself, as the next check
        // shows.
        c.execute(QStringLiteral("INSERT INTO t VALUES (1, 'one')"));
        QVERIFY(c.transaction().active());
        // db reads in another session, so the uncommitted row must still be invisible: 0 here, 1
        // after the commit.
        QCOMPARE(db->value(QStringLiteral("SELECT count(*) FROM t WHERE id = 1")), QStringLiteral("0"));
        QCOMPARE(c.transaction().commitRetaining(), PgTransaction::CommitResult::Committed);
        QVERIFY(c.transaction().active());
        QCOMPARE(db->value(QStringLiteral("SELECT count(*) FROM t WHERE id = 1")), QStringLiteral("1"));

        c.execute(QStringLiteral("DELETE FROM t"));
        c.transaction().rollbackRetaining();
        QVERIFY(c.transaction().active());
        // The DELETE was undone, so the row committed above is still there. It is then removed
        // through db to leave t empty.
        QCOMPARE(db->value(QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("1"));
        db->exec(QStringLiteral("DELETE FROM t"));
    }

    // The server answers COMMIT of a failed transaction with ROLLBACK and no error.
    void commitOfFailedTransactionIsReportedAsRollback()
    {
        PgConnection c;
        connect(c);
        c.execute(QStringLiteral("INSERT INTO t VALUES (2, 'two')"));
        // The division by zero puts the server's transaction into the failed state, in which the
        // pending insert can no longer be committed.
        QVERIFY(!failureOf([&] { c.execute(QStringLiteral("SELECT 1/0")); }).isEmpty());
        QCOMPARE(c.transaction().commitRetaining(), PgTransaction::CommitResult::RolledBack);
        QVERIFY(c.transaction().active());
        QCOMPARE(db->value(QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("0"));
        // A server still in the failed transaction would reject even this statement, and the
        // uncaught DbError would fail the test.
        c.execute(QStringLiteral("SELECT 1")); // the new transaction works
    }

    // The same bookkeeping whichever protocol carries the text.
    void statementThatEndsTheTransaction_data()
    {
        QTest::addColumn<bool>("single");
        QTest::newRow("simple protocol") << false;
        QTest::newRow("extended protocol") << true;
    }
    void statementThatEndsTheTransaction()
    {
        QFETCH(bool, single);
        PgConnection c;
        connect(c);
        // Both calls return a StatementOutcome, so the checks below are the same for either
        // protocol.
        auto run = [&](const char* sql) {
            return single ? c.executeSingle(QString::fromUtf8(sql)) : c.execute(QString::fromUtf8(sql));
        };
        run("INSERT INTO t VALUES (3, 'three')");
        const StatementOutcome outcome = run("COMMIT");
        QVERIFY(outcome.endedTransaction);
        // A COMMIT sent as text leaves no transaction active, unlike commitRetaining(), which
        // begins the next one at once. The insert that follows has to start a new one.
        QVERIFY(!c.transaction().active());
        QCOMPARE(db->value(QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("1"));
        QVERIFY(!run("INSERT INTO t VALUES (4, 'four')").endedTransaction);
        QVERIFY(c.transaction().active());
        c.transaction().rollbackRetaining();
        // Row 3 was committed by the text and row 4 was rolled back, so the count stays at 1.
        QCOMPARE(db->value(QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("1"));
        db->exec(QStringLiteral("DELETE FROM t"));
    }

    // What a rollback would discard: the statements counted since the transaction began, none after
    // any way it ends. Counting is the caller's, and only inside a begun transaction.
    void pendingStatementCount_data()
    {
        QTest::addColumn<QString>("ending");
        // Each name is both the row title and the value that selects the branch in the test; "new
        // connection" is the one handled by the final else.
        for (const char* ending : {"commit", "rollback", "text that commits", "failure rolled back",
                                   "session ended by the server", "new connection"})
            QTest::newRow(ending) << QString::fromLatin1(ending);
    }
    void pendingStatementCount()
    {
        QFETCH(QString, ending);
        PgConnection c;
        connect(c);
        // The reference is kept across the reopening and the loss of the session, so the counter
        // is read from the same object after each ending.
        PgTransaction& transaction = c.transaction();
        transaction.countPendingStatement(); // nothing has begun yet: nothing to discard
        QCOMPARE(transaction.pendingStatementCount(), 0);
        for (int id : {11, 12}) {
            // execute() does not count by itself. The caller counts after the statement has
            // succeeded, which gives 2 for the ids 11 and 12.
            c.execute(QStringLiteral("INSERT INTO t VALUES (%1, 'x')").arg(id));
            transaction.countPendingStatement();
        }
        QCOMPARE(transaction.pendingStatementCount(), 2);

        if (ending == u"commit"_s) {
            transaction.commitRetaining();
        } else if (ending == u"rollback"_s) {
            transaction.rollbackRetaining();
        } else if (ending == u"text that commits"_s) {
            QVERIFY(c.execute(QStringLiteral("COMMIT")).endedTransaction);
            transaction.countPendingStatement(); // it ran outside any transaction
        } else if (ending == u"failure rolled back"_s) {
            QVERIFY(!failureOf([&] { c.execute(QStringLiteral("SELECT 1/0")); }).isEmpty());
            // The failing statement threw before it could be counted, and the failure alone does
            // not clear the counter: until the rollback there are still two statements to discard.
            QCOMPARE(transaction.pendingStatementCount(), 2);
            transaction.rollbackRetaining();
        } else if (ending == u"session ended by the server"_s) {
            // The session is ended from db's own session, so the tested connection learns of it
            // only when the next execute() fails.
            db->exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(PQbackendPID(c.handle())));
            QVERIFY(!failureOf([&] { c.execute(QStringLiteral("SELECT 1")); }).isEmpty());
            QVERIFY(!c.connected());
        } else {
            // Opening while connected starts a fresh session. The inserts of the old one were
            // never committed, so nothing is left to count.
            c.open();
        }
        QCOMPARE(transaction.pendingStatementCount(), 0);
        // After the server ended the session there is no connection to go on with. In the other
        // cases the count must restart at 1 and not continue to 3.
        if (c.connected()) {
            c.execute(QStringLiteral("INSERT INTO t VALUES (13, 'x')"));
            transaction.countPendingStatement();
            QCOMPARE(transaction.pendingStatementCount(), 1);
            transaction.rollbackRetaining();
        }
        // The two endings that commit leave rows 11 and 12 behind; for the others this deletes
        // nothing.
        db->exec(QStringLiteral("DELETE FROM t"));
    }

    void copyNeverLeavesTheConnectionInCopyState()
    {
        PgConnection c;
        connect(c);
        const QString failure = failureOf([&] { c.execute(QStringLiteral("COPY t FROM STDIN")); });
        QVERIFY2(failure.contains(QStringLiteral("COPY FROM STDIN is not supported")), qPrintable(failure));
        // The refused COPY also failed the transaction, so a rollback is needed before the insert
        // can run.
        c.transaction().rollbackRetaining();
        c.execute(QStringLiteral("INSERT INTO t VALUES (5, 'five')"));
        const StatementOutcome out = c.execute(QStringLiteral("COPY t TO STDOUT"));
        // The 1 counts the row inserted just above. The copied data must have been read to its
        // end, because the connection could not run the next statement otherwise.
        QCOMPARE(out.commandTag, QStringLiteral("COPY 1"));
        // The tag holds the number of rows, not the selected value 7.
        QCOMPARE(c.execute(QStringLiteral("SELECT 7")).commandTag, QStringLiteral("SELECT 1"));
        c.transaction().rollbackRetaining();
    }

    void lostConnectionIsAnError()
    {
        PgConnection c;
        connect(c);
        PgQuery q(c);
        q.setSql(QStringLiteral("SELECT pg_backend_pid()"));
        q.open();
        // The query fetched the process id of its own session, which db then terminates from
        // outside.
        db->exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(q.asString(0)));
        const QString failure = failureOf([&] { c.execute(QStringLiteral("SELECT 1")); });
        QVERIFY2(!failure.isEmpty(), "a dropped connection must raise");
        QVERIFY(!c.connected());
        // Losing the connection also closes the queries opened on it, here q, although the failing
        // statement did not go through q.
        QVERIFY(!q.active());
        // A second attempt fails as well; the layer does not reconnect silently, since the pending
        // work of the old session is gone.
        QVERIFY(failureOf([&] {
                    c.execute(QStringLiteral("SELECT 1"));
                }).contains(QStringLiteral("no connection")));
    }

    // A program-built text opened as a single statement, under the savepoint of a lookup, beside
    // pending work: the command tag of a text without rows stays, COPY is brought to its end, a second
    // statement is refused, and afterwards the transaction and its pending work are intact.
    void singleStatementOpen_data()
    {
        // The failure column holds the complete message, not a part of it. A row with a failure
        // expects an empty command tag.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("failure");
        QTest::newRow("rows") << u"SELECT g FROM generate_series(1, 3) g"_s << u"SELECT 3"_s << QString();
        QTest::newRow("empty row set") << u"SELECT 1 WHERE false"_s << u"SELECT 0"_s << QString();
        QTest::newRow("no rows") << u"DO $$ BEGIN END $$"_s << u"DO"_s << QString();
        // The one copied row is the pending insert that the test makes before opening the query.
        QTest::newRow("copy out") << u"COPY t TO STDOUT"_s << u"COPY 1"_s << QString();
        QTest::newRow("copy in") << u"COPY t FROM STDIN"_s << QString()
                                 << u"ERROR:  COPY from stdin failed: COPY FROM STDIN is not supported here: "
                                    u"this program sends no data to the server\n"
                                    u"CONTEXT:  COPY t, line 1"_s;
        QTest::newRow("two statements")
            << u"SELECT 1; SELECT 2"_s << QString()
            << u"ERROR:  cannot insert multiple commands into a prepared statement"_s;
        QTest::newRow("server error") << u"SELECT nope"_s << QString()
                                      << u"ERROR:  column \"nope\" does not exist\n"
                                         u"LINE 1: SELECT nope\n"
                                         u"               ^"_s;
    }
    void singleStatementOpen()
    {
        QFETCH(QString, sql);
        QFETCH(QString, tag);
        QFETCH(QString, failure);
        PgConnection c;
        connect(c);
        c.execute(QStringLiteral("INSERT INTO t VALUES (7, 'seven')"));
        PgQuery q(c);
        q.setSql(sql);
        // The error has to leave runInSavepoint() with its text unchanged. For the rows that
        // succeed failureOf() yields an empty string, which equals the empty expectation.
        QCOMPARE(failureOf([&] { c.runInSavepoint([&] { q.openSingle(); }); }), failure);
        QCOMPARE(q.commandTag(), tag);
        QVERIFY(c.transaction().active());
        // Outside the savepoint again, the session must accept statements and still see the
        // pending row, also after the failing cases.
        QCOMPARE(c.executeSingle(QStringLiteral("SELECT name FROM t")).commandTag,
                 QStringLiteral("SELECT 1"));
        QCOMPARE(c.transaction().commitRetaining(), PgTransaction::CommitResult::Committed);
        QCOMPARE(db->value(QStringLiteral("SELECT name FROM t")), QStringLiteral("seven"));
        db->exec(QStringLiteral("DELETE FROM t"));
    }

    // The user's own text keeps the simple protocol, which runs every statement of it.
    void userTextMayHoldSeveralStatements()
    {
        PgConnection c;
        connect(c);
        // The outcome describes the last statement: the first one returns one row, the second two,
        // and the tag is SELECT 2.
        QCOMPARE(c.execute(QStringLiteral("SELECT 1; SELECT g FROM generate_series(1, 2) g")).commandTag,
                 QStringLiteral("SELECT 2"));
    }

    // A failing lookup under a savepoint leaves the transaction and its pending work alive.
    void savepointKeepsPendingWork()
    {
        PgConnection c;
        connect(c);
        c.execute(QStringLiteral("INSERT INTO t VALUES (6, 'six')"));
        // Without the savepoint this error would fail the whole transaction, and the commit below
        // would report RolledBack and lose row 6.
        const QString failure =
            failureOf([&] { c.runInSavepoint([&] { c.execute(QStringLiteral("SELECT nope")); }); });
        QVERIFY(failure.contains(QStringLiteral("column \"nope\" does not exist")));
        // A second savepoint on the same connection checks that the failed one was cleaned up and
        // that the successful path also keeps the transaction.
        c.runInSavepoint([&] { c.execute(QStringLiteral("SELECT 1")); });
        QCOMPARE(c.transaction().commitRetaining(), PgTransaction::CommitResult::Committed);
        QCOMPARE(db->value(QStringLiteral("SELECT name FROM t WHERE id = 6")), QStringLiteral("six"));
        db->exec(QStringLiteral("DELETE FROM t"));
    }

    void listings()
    {
        db->exec(QStringLiteral("CREATE SCHEMA other"));
        // The columns are declared as b, a so that a sorted listing differs from the declared
        // order. PostgreSQL keeps a catalog entry for a dropped column, which the listing has to
        // leave out.
        db->exec(QStringLiteral("CREATE TABLE twin(b int, a int, dropped int)"));
        db->exec(QStringLiteral("ALTER TABLE twin DROP COLUMN dropped"));
        db->exec(QStringLiteral("CREATE TABLE other.\"TWIN\"(c int)"));
        db->exec(QStringLiteral("CREATE TABLE \" spaced\"(z int)"));
        db->exec(QStringLiteral("CREATE VIEW vw AS SELECT 1 AS v"));
        db->exec(QStringLiteral("CREATE TABLE payment(id int, paid date) PARTITION BY RANGE (paid)"));
        db->exec(
            QStringLiteral("CREATE TABLE payment_p2024 PARTITION OF payment FOR VALUES FROM ('2024-01-01') "
                           "TO ('2025-01-01')"));
        db->exec(
            QStringLiteral("CREATE TABLE payment_p2025 PARTITION OF payment FOR VALUES FROM ('2025-01-01') "
                           "TO ('2026-01-01')"));
        PgConnection c;
        connect(c);
        // The order follows the real names: " spaced" comes first because of its blank, although
        // tableNames() returns it trimmed, and capitals sort before small letters. tableList()
        // keeps the exact name and adds the schema.
        const QStringList tables = c.tableNames();
        // The partitioned parent is listed beside its partitions; views stay out.
        QCOMPARE(tables,
                 (QStringList{"spaced", "TWIN", "payment", "payment_p2024", "payment_p2025", "t", "twin"}));
        const std::vector<ListedTable> listed = c.tableList();
        QCOMPARE(listed[0].name, QStringLiteral(" spaced"));
        QCOMPARE(listed[1].schema, QStringLiteral("other"));

        // The name is matched without regard to case and in all schemas, so twin gives a and b
        // from one table and c from other."TWIN", merged and sorted. Views have columns here even
        // though the table list omits them.
        QCOMPARE(c.columnNames(QStringLiteral("twin")), (QStringList{"a", "b", "c"}));
        QCOMPARE(c.columnNames(QStringLiteral("vw")), QStringList{"v"});
        QCOMPARE(c.columnNames(QStringLiteral("payment")), (QStringList{"id", "paid"}));
        // The cached listing gives exactly what the per-table listing gives, also for names first asked
        // for after the cache was filled, and again after it was forgotten and the schema changed.
        const QStringList asked{"twin", "t", "TWIN", "missing", "twin", "vw", "O'Hara", "payment", "Twin"};
        // Asking for one name first fills the cache, so the names below are looked up when it
        // already exists.
        QCOMPARE(c.columnNamesOfEach({QStringLiteral("vw")}).front(), QStringList{"v"});
        for (int round = 0; round < 2; ++round) {
            // The results match the request by position. A repeated name gets its own entry again
            // and an unknown one an empty place, so the sizes must agree.
            const std::vector<QStringList> each = c.columnNamesOfEach(asked);
            QCOMPARE(qsizetype(each.size()), asked.size());
            for (qsizetype i = 0; i < asked.size(); ++i)
                QCOMPARE(each[i], c.columnNames(asked[i]));
            // The new column makes a stale cache visible in the second round. It is uncommitted,
            // but both listings read through c and therefore see it. The round number keeps the
            // two column names distinct.
            c.execute(QStringLiteral("ALTER TABLE twin ADD COLUMN \"Ä b%1\" int").arg(round));
            c.forgetColumnCache();
        }
    }

    void openWithoutRowsKeepsCommandTag()
    {
        PgConnection c;
        connect(c);
        PgQuery q(c);
        q.setSql(QStringLiteral("DO $$ BEGIN END $$"));
        q.open();
        // DO produces no row set, so returnedRows() is false, whereas a SELECT that finds nothing
        // reports true. isEmpty() holds for both.
        QVERIFY(!q.returnedRows());
        QCOMPARE(q.commandTag(), QStringLiteral("DO"));
        QVERIFY(q.isEmpty());
    }

    // The order set by a column title lasts until the result query opens again.
    void clientSideOrderIsDiscardedBeforeTheNextOpen()
    {
        TDMdb module;
        connect(module.DBConnection);
        PgQuery& q = module.QGeneral;
        q.setSql(QStringLiteral("SELECT * FROM (VALUES (3, 'c'), (1, 'a'), (2, 'b')) v(n, s)"));
        q.open();
        // Sorting by the first column brings (1, 'a') to the front and the cursor reads from it,
        // although the server sent (3, 'c') first.
        q.setOrderColumn(0);
        QCOMPARE(q.asString(1), QStringLiteral("a"));
        q.setSql(QStringLiteral("SELECT * FROM (VALUES ('z'), ('y')) v(only_one)"));
        q.open();
        // If the order on column 0 had survived, y would come before z. The server's order and an
        // order column of -1, meaning none, show that it was dropped.
        QCOMPARE(q.asString(0), QStringLiteral("z"));
        QCOMPARE(q.orderColumn(), -1);
    }

    // A kept order is applied as the rows come in, and the grid is reset once for it, not twice.
    void keptOrderResetsTheGridOnce_data()
    {
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("firstRow");
        // Sorted by s the rows are a, b, c, so the row with n = 3 comes first. The column value -1
        // is not used when a name is given.
        QTest::newRow("by name") << QStringLiteral("s") << -1 << QStringLiteral("3");
        QTest::newRow("by column") << QString() << 1 << QStringLiteral("3");
        // The result has two columns, so an order on column 5 cannot apply and the server's order
        // stays, with n = 1 first.
        QTest::newRow("column gone") << QString() << 5 << QStringLiteral("1");
    }
    void keptOrderResetsTheGridOnce()
    {
        QFETCH(QString, fieldName);
        QFETCH(int, column);
        QFETCH(QString, firstRow);
        PgConnection c;
        connect(c);
        PgQuery q(c);
        if (!fieldName.isEmpty())
            q.setIndexFieldNames(fieldName);
        else
            q.setOrderColumn(column);
        q.setSql(QStringLiteral("SELECT * FROM (VALUES (1, 'c'), (3, 'a'), (2, 'b')) v(n, s)"));
        int resets = 0;
        // Connected before open() so that each reset caused by the opening is counted, including
        // one that a separate sort after loading would add.
        QObject::connect(&q, &PgQuery::rowsReset, this, [&] { ++resets; });
        q.open();
        QCOMPARE(resets, 1);
        QCOMPARE(q.asString(0), firstRow);
    }

    void closingRollsBack()
    {
        {
            // The connection is destroyed at the end of this block with its insert still pending,
            // and that must not commit it.
            PgConnection c;
            connect(c);
            c.execute(QStringLiteral("INSERT INTO t VALUES (9, 'nine')"));
        }
        QCOMPARE(db->value(QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("0"));
    }
};

// The tests need an event loop but no window, so the program runs without a GUI application.
// Because the Q_OBJECT class is defined in a .cpp file, its moc output is included below it.
QTEST_GUILESS_MAIN(DbLayerTest)
#include "tst_db_layer.moc"
