// What the server receives from one session, read back from its own log (log_statement = all): the
// statements of a refresh, of runs (rows streamed in single-row mode, a cancelled one), of the
// transaction buttons and of the failure path, in order, with their transactions and savepoints.
#include "WindowFixture.h"

#include "common/ui/InputGuard.h"
#include "schema/CatalogQueries.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

const QString kSavepoint = u"LOG:  statement: SAVEPOINT tovalin_lookup"_s;
const QString kRelease = u"LOG:  statement: RELEASE SAVEPOINT tovalin_lookup"_s;
const QString kBegin = u"LOG:  statement: BEGIN"_s;
const QString kTableListing = u"LOG:  execute <unnamed>: <table names listing>"_s;

// A refresh sends its lookups ahead in pipeline mode, which takes the extended protocol for the
// savepoints too.
const QString kPipelinedSavepoint = u"LOG:  execute <unnamed>: SAVEPOINT tovalin_lookup"_s;
const QString kPipelinedRelease = u"LOG:  execute <unnamed>: RELEASE SAVEPOINT tovalin_lookup"_s;

QStringList Lookup(const QString& text)
{
    return {kPipelinedSavepoint, u"LOG:  execute <unnamed>: "_s + text, kPipelinedRelease};
}

// The table listing runs under its savepoint too, so that a failing one never leaves the transaction
// aborted.
QStringList ListingLookup()
{
    return {kPipelinedSavepoint, kTableListing, kPipelinedRelease};
}

// The editor's text reaches the server with the line break of its last line.
QString Typed(const QString& text)
{
    return u"LOG:  statement: "_s + text + u"\r"_s;
}

} // namespace

class StatementLogTest final : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> db;

    // What the server logged for one backend, without the log's own prefix. The listing of the table
    // names is long and private to the access layer; it is named by its beginning.
    QStringList logged(int pid, qint64 logFrom)
    {
        const QString log = db->serverLog(logFrom);
        const QString mark = u"[%1] "_s.arg(pid);
        QStringList statements;
        for (const QString& line : log.split(QLatin1Char('\n'))) {
            const qsizetype at = line.indexOf(mark);
            if (at < 0)
                continue;
            QString statement = line.mid(at + mark.size());
            if (statement.startsWith(
                    u"LOG:  execute <unnamed>: SELECT c.relname, n.nspname FROM pg_catalog.pg_class"))
                statement = kTableListing;
            statements.append(statement);
        }
        return statements;
    }

private Q_SLOTS:
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>(u"statementlog"_s);
        db->exec(u"CREATE TABLE t(id int)"_s);
        db->exec(u"ALTER DATABASE %1 SET log_statement = 'all'"_s.arg(db->name()));
        QVERIFY2(!db->value(u"SELECT pg_current_logfile()"_s).isEmpty(), "the server must log to a file");
    }
    void cleanupTestCase() { db.reset(); }

    // BEGIN goes out just before the first statement that needs it, so a commit or rollback with
    // nothing after it leaves the session idle; everything else reaches the server as it always did.
    void aSessionFromRefreshToClose()
    {
        WindowFixture f;
        const qint64 logFrom = db->serverLogSize();
        f.connectTo(*db);
        const int pid = PQbackendPID(f.database->DBConnection.handle());
        f.window->schemaBrowser().sBtnRefreshClick();
        f.run(u"insert into t values (1)"_s);
        f.window->workbench().sbtnApplyClick();
        f.window->workbench().sbtnApplyClick();
        f.run(u"select id from t"_s);
        f.window->workbench().sbtnRollbackClick();
        f.run(u"select 1/0"_s);
        // Escape once the statement runs on the server.
        QTimer escape;
        connect(&escape, &QTimer::timeout, this, [&] {
            db->exec(u"SELECT pg_stat_clear_snapshot()"_s);
            if (f.window->inputGuard().showingWait() &&
                db->value(u"SELECT state FROM pg_stat_activity WHERE pid = %1"_s.arg(pid)) == u"active"_s) {
                escape.stop();
                QTest::keyClick(f.window->widgets().MemoSQL, Qt::Key_Escape);
            }
        });
        escape.start(5);
        f.run(u"select pg_sleep(30)"_s);
        f.run(u"select 'the end' as marker"_s);
        f.database->DBConnection.close();

        QStringList expected{kBegin};
        expected << Lookup(DomainsQuery()) << Lookup(SequencesQuery()) << ListingLookup()
                 << Lookup(TypesQuery()) << Lookup(ViewsWithSchemaQuery()) << Lookup(TriggersQuery())
                 << Lookup(SchemaFunctionsWithOidQuery(u"public"_s))
                 << Lookup(TableColumnsQuery(u"public"_s, u"t"_s));
        // The refresh found the session idle and leaves it so: only its lookups ran in the transaction.
        expected << u"LOG:  statement: ROLLBACK"_s;
        expected << kBegin << Typed(u"insert into t values (1)"_s) << u"LOG:  statement: COMMIT"_s;
        // The second commit had nothing to end: nothing is sent.
        expected << kBegin << Typed(u"select id from t"_s) << u"LOG:  statement: ROLLBACK"_s;
        expected << kBegin << Typed(u"select 1/0"_s) << u"ERROR:  division by zero"_s
                 << u"STATEMENT:  select 1/0\r"_s << u"LOG:  statement: ROLLBACK"_s;
        expected << kBegin << Typed(u"select pg_sleep(30)"_s)
                 << u"ERROR:  canceling statement due to user request"_s
                 << u"STATEMENT:  select pg_sleep(30)\r"_s << u"LOG:  statement: ROLLBACK"_s;
        expected << kBegin << Typed(u"select 'the end' as marker"_s) << u"LOG:  statement: ROLLBACK"_s;
        // The collector writes the log a moment later.
        QTRY_COMPARE_WITH_TIMEOUT(logged(pid, logFrom), expected, 10000);
    }

    // A failing lookup of the tree is undone by its savepoint as before. The server skipped the lookups
    // sent after it; they go out again, and nothing that was skipped shows in the log.
    void aFailingLookupIsUndoneAndTheRestSentAgain()
    {
        db->exec(u"CREATE TYPE pair AS (l int, r text)"_s);
        db->exec(u"REVOKE SELECT ON information_schema.columns FROM PUBLIC"_s);
        db->exec(u"DROP ROLE IF EXISTS log_reader"_s);
        db->exec(u"CREATE ROLE log_reader LOGIN PASSWORD 'reader'"_s);
        WindowFixture f;
        PgConnection& c = f.database->DBConnection;
        c.setHostName(db->server().host);
        c.setUserName(u"log_reader"_s);
        c.setPassword(u"reader"_s);
        c.setDatabaseName(db->name());
        const qint64 logFrom = db->serverLogSize();
        c.open();
        const int pid = PQbackendPID(c.handle());
        f.window->schemaBrowser().sBtnRefreshClick();
        const QString denied = u"ERROR:  permission denied for view columns"_s;
        QCOMPARE(f.user.messages(), QStringList{denied});
        c.close();

        const QString columns = TableColumnsQuery(u"public"_s, u"t"_s);
        QStringList expected{kBegin};
        expected << Lookup(DomainsQuery()) << Lookup(SequencesQuery()) << ListingLookup()
                 << Lookup(TypesQuery()) << Lookup(ViewsWithSchemaQuery()) << Lookup(TriggersQuery())
                 << Lookup(SchemaFunctionsWithOidQuery(u"public"_s));
        // The permission is checked while the text is parsed, before the log would show it executing.
        expected << kPipelinedSavepoint << denied << u"STATEMENT:  "_s + columns
                 << u"LOG:  statement: ROLLBACK TO SAVEPOINT tovalin_lookup"_s << kRelease;
        expected << Lookup(TypeAttributesQuery(u"pair"_s)) << u"LOG:  statement: ROLLBACK"_s;
        QTRY_COMPARE_WITH_TIMEOUT(logged(pid, logFrom), expected, 10000);
        db->exec(u"DROP OWNED BY log_reader"_s);
        db->exec(u"DROP ROLE log_reader"_s);
    }
};

TOVALIN_WINDOW_TEST_MAIN(StatementLogTest)
#include "tst_statement_log.moc"
