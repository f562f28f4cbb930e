// Every catalog text run on the real server against a fixture that holds the cases they must tell
// apart, through the savepointed lookup of the browser.
#include "db/DbError.h"
#include "db/UDMdb.h"
#include "schema/CatalogQueries.h"
#include "schema/CatalogRunner.h"
#include "support/TestDatabase.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
const char kFixture[] =
    "CREATE DOMAIN amount AS numeric(8,3) CHECK (VALUE > 0);"
    "CREATE DOMAIN a_b AS integer CONSTRAINT a_b_positive CHECK (VALUE > 0);"
    "CREATE TABLE checked(n int CONSTRAINT axb_check CHECK (n < 10));"
    "CREATE TYPE pair AS (x integer, y text);"
    "CREATE TYPE mood AS ENUM ('sad', 'ok');"
    "CREATE TYPE amount_like AS (v int);"
    "CREATE SCHEMA other;"
    "CREATE TYPE other.amount AS (v int);"
    "CREATE TABLE other.only_there(z int);"
    "CREATE TABLE \"O'Hara\"(id int, name text);"
    "CREATE VIEW v_public AS SELECT 1 AS one;"
    "CREATE VIEW other.v_hidden AS SELECT 2 AS two;"
    "CREATE FUNCTION over(a int) RETURNS int LANGUAGE sql AS 'select a';"
    "CREATE FUNCTION over(a text) RETURNS text LANGUAGE sql AS 'select a';"
    "CREATE FUNCTION single() RETURNS SETOF record LANGUAGE sql AS 'select 1, 2';"
    "CREATE FUNCTION touch() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;"
    "CREATE TRIGGER hidden_touch BEFORE INSERT ON other.only_there FOR EACH ROW EXECUTE FUNCTION touch();"
    "CREATE SEQUENCE counter;"
    "CREATE TABLE twin(zeta int, alpha int, mid int);"
    "CREATE TABLE other.twin(other_col int);"
    "CREATE TABLE triggers(fired int, at_time text);"
    "CREATE FUNCTION lower(a text) RETURNS integer LANGUAGE sql AS 'select 1';";
} // namespace

class CatalogServerTest final : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<TDMdb> module;

    // The values of one column, in the order the server sent them.
    QStringList rowsInOrder(const QString& text, int column = 0)
    {
        RunCatalogQuery(*module, text);
        PgQuery& any = module->SQLAny;
        QStringList values;
        for (int i = 0; i < any.recordCount(); ++i) {
            i == 0 ? any.first() : any.next();
            values.append(any.asString(column));
        }
        return values;
    }
    QStringList rows(const QString& text, int column = 0)
    {
        QStringList values = rowsInOrder(text, column);
        values.sort();
        return values;
    }

private Q_SLOTS:
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>(QStringLiteral("catalog"));
        db->exec(QString::fromLatin1(kFixture));
        module = std::make_unique<TDMdb>();
        db->connect(module->DBConnection);
    }
    void cleanupTestCase()
    {
        module.reset();
        db.reset();
    }

    void listQueries()
    {
        QCOMPARE(rows(DomainsQuery()), (QStringList{"a_b", "amount"}));
        QCOMPARE(rows(SequencesQuery()), QStringList{"counter"});
        // Row types of tables and views, array types and the types of the system schemas stay out.
        QCOMPARE(rows(TypesQuery(), 1), (QStringList{"amount_like", "mood", "pair"}));
        QCOMPARE(rows(TriggersQuery()), QStringList{"hidden_touch"}); // triggers of every schema
    }

    void detailQueries()
    {
        QCOMPARE(rows(TableColumnsQuery(QStringLiteral("public"), QStringLiteral("O'Hara"))),
                 (QStringList{"id", "name"}));
        QCOMPARE(rows(TableColumnsQuery(QStringLiteral("public"), QStringLiteral("only_there"))),
                 QStringList{});
        QCOMPARE(rows(TypeAttributesQuery(QStringLiteral("pair")), 1), (QStringList{"x", "y"}));
        QCOMPARE(rows(TypeAttributesQuery(QStringLiteral("mood")), 1), QStringList{});
    }

    // The schema keeps apart tables of one name, and a user table from the information_schema view of
    // that name; the columns come in the table's order.
    void columnNamesInSchema_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("public twin") << u"public"_s << u"twin"_s << QStringList{"zeta", "alpha", "mid"};
        QTest::newRow("other twin") << u"other"_s << u"twin"_s << QStringList{"other_col"};
        QTest::newRow("user table named triggers")
            << u"public"_s << u"triggers"_s << QStringList{"fired", "at_time"};
        QTest::newRow("information_schema.triggers")
            << u"information_schema"_s << u"triggers"_s
            << u"trigger_catalog trigger_schema trigger_name event_manipulation event_object_catalog "
               u"event_object_schema event_object_table action_order action_condition action_statement "
               u"action_orientation action_timing action_reference_old_table action_reference_new_table "
               u"action_reference_old_row action_reference_new_row created"_s.split(u' ');
        QTest::newRow("not in that schema") << u"public"_s << u"only_there"_s << QStringList{};
    }
    void columnNamesInSchema()
    {
        QFETCH(QString, schema);
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        QCOMPARE(rowsInOrder(ColumnNamesQuery(schema, table)), columns);
    }

    // By oid every overload gets its own result type and definition, and public.lower is not one of
    // pg_catalog's three functions of that name, which the lookups by name would all run into.
    void functionsByOid()
    {
        RunCatalogQuery(*module, SchemaFunctionsWithOidQuery(QStringLiteral("public")));
        std::vector<std::pair<QString, quint32>> functions;
        PgQuery& any = module->SQLAny;
        for (int i = 0; i < any.recordCount(); ++i) {
            i == 0 ? any.first() : any.next();
            functions.emplace_back(any.asString(0), quint32(any.asInteger(1)));
        }
        QStringList found;
        for (const auto& [name, oid] : functions) {
            const QString result = rows(FunctionResultQuery(oid)).value(0);
            const QString definition = rows(FunctionDefinitionQuery(oid)).value(0);
            found.append(name + " -> " + result + " | " + definition.section(QLatin1Char('\n'), 0, 0));
        }
        found.sort();
        QCOMPARE(found, (QStringList{
                            "lower -> integer | CREATE OR REPLACE FUNCTION public.lower(a text)",
                            "over -> integer | CREATE OR REPLACE FUNCTION public.over(a integer)",
                            "over -> text | CREATE OR REPLACE FUNCTION public.over(a text)",
                            "single -> SETOF record | CREATE OR REPLACE FUNCTION public.single()",
                            "touch -> trigger | CREATE OR REPLACE FUNCTION public.touch()",
                        }));
    }

    // The constraint text as the server renders it; the LIKE quirks of the name stay.
    void domainConstraintQuery()
    {
        QCOMPARE(rows(DomainConstraintQuery(QStringLiteral("amount"))),
                 QStringList{"CHECK ((VALUE > (0)::numeric))"});
        QCOMPARE(rows(DomainConstraintQuery(QStringLiteral("a_b"))),
                 (QStringList{"CHECK ((VALUE > 0))", "CHECK ((n < 10))"}));
    }

    // A lookup of an overloaded name by name is refused by the server; under the savepoint the next
    // lookup still works and the pending work of the transaction survives.
    void failingLookupLeavesTheTransactionUsable()
    {
        module->DBConnection.execute(QStringLiteral("INSERT INTO \"O'Hara\" VALUES (1, 'pending')"));
        QString failure;
        try {
            rows(QStringLiteral(
                "SELECT pg_get_function_result((SELECT oid FROM pg_proc WHERE proname = 'over'))"));
        } catch (const DbError& error) {
            failure = error.message();
        }
        QCOMPARE(failure,
                 QStringLiteral("ERROR:  more than one row returned by a subquery used as an expression"));
        QCOMPARE(rows(SequencesQuery()), QStringList{"counter"});
        QCOMPARE(module->SQLTransaction1.commitRetaining(), PgTransaction::CommitResult::Committed);
        QCOMPARE(db->value(QStringLiteral("SELECT name FROM \"O'Hara\"")), QStringLiteral("pending"));
    }
};

QTEST_GUILESS_MAIN(CatalogServerTest)
#include "tst_catalog_server.moc"
