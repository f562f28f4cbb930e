// The statements of the drop, truncate and view-data commands: their texts, and on the real server
// that each reaches its own object, whatever the name holds or the search path finds first, and
// leaves every other object as it was.
#include "db/DbError.h"
#include "db/PgConnection.h"
#include "schema/CatalogQueries.h"
#include "scripting/ObjectStatements.h"
#include "support/TestDatabase.h"

#include <QtTest>
#include <libpq-fe.h>

using namespace Qt::StringLiterals;

// The data tables below hold the action in a column, and QTest needs the type known as a metatype
// for that.
Q_DECLARE_METATYPE(ObjectAction)

namespace {

// Put between double quotes as it stands, this name would end the identifier after x and leave the
// rest to be read as SQL. With the inner quote doubled it stays one identifier. The table `victim`
// exists in the fixture, so its loss would show.
const QString kCrafted = u"x\"; DROP TABLE victim; --"_s;

// Every object of the fixture, each with a row count of its own so that a mix-up shows.
struct FixtureObject {
    QString schema, name;
};
// Keep this in step with kFixture. serverState() asks only for the objects listed here, so a table
// created in the fixture alone goes unwatched, and an entry without its object reads as "gone".
const QList<FixtureObject> kObjects = {
    {u"public"_s, u"MyTable"_s}, {u"public"_s, u"mytable"_s}, {u"public"_s, u"with blank"_s},
    {u"public"_s, u"a\"b"_s},    {u"public"_s, kCrafted},     {u"public"_s, u"victim"_s},
    {u"public"_s, u"twin"_s},    {u"other"_s, u"twin"_s},     {u"public"_s, u"parent"_s},
    {u"public"_s, u"child"_s},   {u"other"_s, u"v_hidden"_s}, {u"public"_s, u"My \"View\""_s},
};

// Row counts run from 1 to 12 in the order of kObjects. Both schemas are dropped first, so the
// script also works after a test that has removed or emptied objects. The rows of `child` must
// satisfy its foreign key: g % 9 + 1 gives 2 to 9 for g = 1 to 8, then 1 and 2, all of them
// present in `parent`.
const char kFixture[] = R"(
DROP SCHEMA IF EXISTS public CASCADE;
DROP SCHEMA IF EXISTS other CASCADE;
CREATE SCHEMA public;
CREATE SCHEMA other;
CREATE TABLE "MyTable"(n int);
INSERT INTO "MyTable" SELECT generate_series(1, 1);
CREATE TABLE mytable(n int);
INSERT INTO mytable SELECT generate_series(1, 2);
CREATE TABLE "with blank"(n int);
INSERT INTO "with blank" SELECT generate_series(1, 3);
CREATE TABLE "a""b"(n int);
INSERT INTO "a""b" SELECT generate_series(1, 4);
CREATE TABLE "x""; DROP TABLE victim; --"(n int);
INSERT INTO "x""; DROP TABLE victim; --" SELECT generate_series(1, 5);
CREATE TABLE victim(n int);
INSERT INTO victim SELECT generate_series(1, 6);
CREATE TABLE public.twin(n int);
INSERT INTO public.twin SELECT generate_series(1, 7);
CREATE TABLE other.twin(n int);
INSERT INTO other.twin SELECT generate_series(1, 8);
CREATE TABLE parent(id int PRIMARY KEY);
INSERT INTO parent SELECT generate_series(1, 9);
CREATE TABLE child(parent_id int REFERENCES parent);
INSERT INTO child SELECT g % 9 + 1 FROM generate_series(1, 10) g;
CREATE VIEW other.v_hidden AS SELECT generate_series(1, 11) AS n;
CREATE VIEW "My ""View""" AS SELECT generate_series(1, 12) AS n;
)";

using Changes = QMap<QString, QString>;

// Plain joining without quotes: the result is a map key for comparisons and never goes into SQL.
// The keys written out in the data rows, such as "public.a\"b", have to follow this form.
QString Key(const QString& schema, const QString& name)
{
    return schema + u'.' + name;
}

} // namespace

class ObjectStatementsTest final : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> db;

    // What the server holds now, seen from a session of its own: each object's row count, or "gone".
    QMap<QString, QString> serverState()
    {
        QMap<QString, QString> state;
        for (const FixtureObject& object : kObjects) {
            const QString qualified = QualifiedIdentifier(object.schema, object.name);
            // to_regclass gives NULL for a missing name instead of raising an error, so a dropped
            // object is an answer and not a failure. Its argument is text that holds an
            // identifier, hence two layers of quoting: the name as an identifier, then that whole
            // text as a string literal. The server writes a true boolean as "t".
            const bool exists =
                db->value(u"SELECT to_regclass(%1) IS NOT NULL"_s.arg(QuotedLiteral(qualified))) == u"t";
            // The count is asked for only when the object exists; selecting from a dropped table
            // would be an error.
            state.insert(Key(object.schema, object.name),
                         exists ? db->value(u"SELECT count(*) FROM "_s + qualified) : u"gone"_s);
        }
        return state;
    }

private Q_SLOTS:
    // One database serves the whole run. It has to exist before init(), which QTest calls ahead of
    // every test function and every data row.
    void initTestCase() { db = std::make_unique<TestDatabase>(u"objectstatements"_s); }
    void cleanupTestCase() { db.reset(); }
    // Rebuilding everything for each row is what lets the rows commit their changes: a table
    // dropped by one is back for the next.
    void init() { db->exec(QString::fromUtf8(kFixture)); }

    void commands_data()
    {
        QTest::addColumn<ObjectAction>("action");
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("question");
        QTest::addColumn<int>("queryType");
        QTest::addColumn<QString>("statement");

        // These rows compare text only and run nothing on a server, so the names need not exist
        // there: the fixture has no crafted table in `other`, and no schema called O"Hara's. The
        // question type is held as a plain number to match the int column.
        QTest::newRow("truncate") << ObjectAction::TruncateTable << u"public"_s << u"MyTable"_s
                                  << u"Delete all records?"_s << 9
                                  << u"TRUNCATE TABLE \"public\".\"MyTable\""_s;
        QTest::newRow("truncate cascaded")
            << ObjectAction::TruncateTableCascaded << u"public"_s << u"a\"b"_s << u"Delete all records?"_s
            << 10 << u"TRUNCATE TABLE \"public\".\"a\"\"b\" CASCADE"_s;
        QTest::newRow("drop table") << ObjectAction::DropTable << u"other"_s << kCrafted << u"Are you sure?"_s
                                    << 3 << u"DROP TABLE \"other\".\"x\"\"; DROP TABLE victim; --\""_s;
        // Only the double quote is doubled; an apostrophe has no meaning inside a quoted
        // identifier and stays single.
        QTest::newRow("drop view") << ObjectAction::DropView << u"O\"Hara's"_s << u"with blank"_s
                                   << u"Are you sure?"_s << 3
                                   << u"DROP VIEW \"O\"\"Hara's\".\"with blank\""_s;
        // Viewing data changes nothing, so the expected question is empty.
        QTest::newRow("view data") << ObjectAction::ViewData << u"other"_s << u"v_hidden"_s << QString() << 0
                                   << u"SELECT * FROM \"other\".\"v_hidden\""_s;
    }
    void commands()
    {
        QFETCH(ObjectAction, action);
        QFETCH(QString, schema);
        QFETCH(QString, name);
        QFETCH(QString, question);
        QFETCH(int, queryType);
        QFETCH(QString, statement);
        const ObjectCommand command = ObjectCommandFor(action, schema, name);
        QCOMPARE(command.question, question);
        QCOMPARE(int(command.queryType), queryType);
        QCOMPARE(command.statement, statement);
    }

    // Each statement runs in a transaction that is committed, and the server is then read from
    // another session: only the objects named in `changes` differ from the fixture.
    void reachesOnlyItsObject_data()
    {
        QTest::addColumn<ObjectAction>("action");
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("name");
        // Maps the key of an object to the state it must have afterwards: "0" for emptied, "gone"
        // for dropped. An empty map means that the statement must leave the server as it was.
        QTest::addColumn<Changes>("changes");
        QTest::addColumn<QString>("error");

        const auto truncate = ObjectAction::TruncateTable;
        const auto cascaded = ObjectAction::TruncateTableCascaded;
        const auto drop = ObjectAction::DropTable;
        const auto dropView = ObjectAction::DropView;
        const QString pub = u"public"_s;
        const QString other = u"other"_s;
        // Without quotes PostgreSQL would fold the name to lower case and empty `mytable`, whose
        // count would then go from 2 to 0 while this one stayed at 1.
        QTest::newRow("truncate capitals, not its lower-case twin")
            << truncate << pub << u"MyTable"_s << Changes{{u"public.MyTable"_s, u"0"_s}} << QString();
        QTest::newRow("truncate blank")
            << truncate << pub << u"with blank"_s << Changes{{u"public.with blank"_s, u"0"_s}} << QString();
        QTest::newRow("truncate double quote")
            << truncate << pub << u"a\"b"_s << Changes{{u"public.a\"b"_s, u"0"_s}} << QString();
        QTest::newRow("truncate crafted")
            << truncate << pub << kCrafted << Changes{{Key(pub, kCrafted), u"0"_s}} << QString();
        // A statement without the schema would reach whichever twin the search path finds first.
        // The two hold 8 and 7 rows, and each is emptied in a row of its own here, so a fixed
        // preference for one of them fails.
        QTest::newRow("truncate the hidden twin")
            << truncate << other << u"twin"_s << Changes{{u"other.twin"_s, u"0"_s}} << QString();
        QTest::newRow("truncate the visible twin")
            << truncate << pub << u"twin"_s << Changes{{u"public.twin"_s, u"0"_s}} << QString();
        // The server refuses because `child` refers to this table. The expected text includes
        // detail and hint, so it depends on the wording and language of the server's messages.
        QTest::newRow("truncate a referenced table")
            << truncate << pub << u"parent"_s << Changes{}
            << u"ERROR:  cannot truncate a table referenced in a foreign key constraint\n"
               u"DETAIL:  Table \"child\" references \"parent\".\n"
               u"HINT:  Truncate table \"child\" at the same time, or use TRUNCATE ... CASCADE."_s;
        QTest::newRow("cascade capitals")
            << cascaded << pub << u"MyTable"_s << Changes{{u"public.MyTable"_s, u"0"_s}} << QString();
        QTest::newRow("cascade crafted")
            << cascaded << pub << kCrafted << Changes{{Key(pub, kCrafted), u"0"_s}} << QString();
        QTest::newRow("cascade the hidden twin")
            << cascaded << other << u"twin"_s << Changes{{u"other.twin"_s, u"0"_s}} << QString();
        QTest::newRow("cascade a referenced table")
            << cascaded << pub << u"parent"_s
            << Changes{{u"public.parent"_s, u"0"_s}, {u"public.child"_s, u"0"_s}} << QString();
        // CASCADE goes from the referenced table to the referencing one and not back: `parent`
        // keeps its 9 rows here, whereas truncating `parent` in the row above empties both.
        QTest::newRow("cascade a referencing table")
            << cascaded << pub << u"child"_s << Changes{{u"public.child"_s, u"0"_s}} << QString();
        QTest::newRow("drop capitals")
            << drop << pub << u"MyTable"_s << Changes{{u"public.MyTable"_s, u"gone"_s}} << QString();
        QTest::newRow("drop blank") << drop << pub << u"with blank"_s
                                    << Changes{{u"public.with blank"_s, u"gone"_s}} << QString();
        QTest::newRow("drop double quote")
            << drop << pub << u"a\"b"_s << Changes{{u"public.a\"b"_s, u"gone"_s}} << QString();
        QTest::newRow("drop crafted")
            << drop << pub << kCrafted << Changes{{Key(pub, kCrafted), u"gone"_s}} << QString();
        QTest::newRow("drop the hidden twin")
            << drop << other << u"twin"_s << Changes{{u"other.twin"_s, u"gone"_s}} << QString();
        // The constraint has no name in the fixture; child_parent_id_fkey is the one PostgreSQL
        // makes from table and column.
        QTest::newRow("drop a referenced table")
            << drop << pub << u"parent"_s << Changes{}
            << u"ERROR:  cannot drop table parent because other objects depend on it\n"
               u"DETAIL:  constraint child_parent_id_fkey on table child depends on table parent\n"
               u"HINT:  Use DROP ... CASCADE to drop the dependent objects too."_s;
        QTest::newRow("drop a view outside the search path")
            << dropView << other << u"v_hidden"_s << Changes{{u"other.v_hidden"_s, u"gone"_s}} << QString();
        QTest::newRow("drop a view with quotes")
            << dropView << pub << u"My \"View\""_s << Changes{{u"public.My \"View\""_s, u"gone"_s}}
            << QString();
        // The kind of object matters as well as the name: DROP VIEW on a table is refused and the
        // table survives.
        QTest::newRow("drop a table as a view")
            << dropView << pub << u"MyTable"_s << Changes{}
            << u"ERROR:  \"MyTable\" is not a view\nHINT:  Use DROP TABLE to remove a table."_s;
    }
    void reachesOnlyItsObject()
    {
        QFETCH(ObjectAction, action);
        QFETCH(QString, schema);
        QFETCH(QString, name);
        QFETCH(Changes, changes);
        QFETCH(QString, error);
        // Taken before the statement runs and then altered only by the listed changes, so the last
        // comparison also covers every object that must stay the same.
        QMap<QString, QString> expected = serverState();
        for (auto change = changes.cbegin(); change != changes.cend(); ++change) {
            // A misspelt key would otherwise be inserted as a new entry and show up only as two
            // maps that differ.
            QVERIFY2(expected.contains(change.key()), qPrintable(change.key()));
            expected.insert(change.key(), change.value());
        }

        QString failure;
        {
            // The connection lives in a block of its own so that it is gone before the state is
            // read again. TRUNCATE and DROP hold an exclusive lock until their transaction ends,
            // and a count from another session would wait for it.
            PgConnection connection;
            db->connect(connection);
            try {
                connection.execute(ObjectCommandFor(action, schema, name).statement);
                // Other sessions see the change only after a commit. A statement that throws skips
                // this line, so nothing of it is committed.
                QCOMPARE(connection.transaction().commitRetaining(), PgTransaction::CommitResult::Committed);
            } catch (const DbError& e) {
                failure = e.message();
            }
        }
        // Compared ahead of the state, so an unexpected server error is reported with its own
        // text. Rows that expect success have an empty error, which `failure` still is when
        // nothing was thrown.
        QCOMPARE(failure, error);
        QCOMPARE(serverState(), expected);
    }

    void viewData_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("rows");
        QTest::newRow("outside the search path") << u"other"_s << u"v_hidden"_s << 11;
        QTest::newRow("quotes in the name") << u"public"_s << u"My \"View\""_s << 12;
        // 8 rows belong to other.twin; 7 would mean that public.twin was read.
        QTest::newRow("a table's rows too") << u"other"_s << u"twin"_s << 8;
    }
    void viewData()
    {
        QFETCH(QString, schema);
        QFETCH(QString, name);
        QFETCH(int, rows);
        PgConnection connection;
        db->connect(connection);
        const StatementOutcome outcome =
            connection.execute(ObjectCommandFor(ObjectAction::ViewData, schema, name).statement);
        // The libpq calls below need a result to work on, so its presence is checked first.
        QVERIFY(outcome.result);
        QCOMPARE(PQntuples(outcome.result.get()), rows);
        QCOMPARE(QString::fromUtf8(PQfname(outcome.result.get(), 0)), u"n"_s);
        // The fixture numbers the rows from 1, so the last value equals the count: with 11 rows,
        // index 10 holds "11".
        QCOMPARE(QString::fromUtf8(PQgetvalue(outcome.result.get(), rows - 1, 0)), QString::number(rows));
    }
};

QTEST_GUILESS_MAIN(ObjectStatementsTest)
#include "tst_object_statements.moc"
