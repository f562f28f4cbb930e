// A name made to end an ordinary literal early when the session reads backslashes as escapes goes
// through every catalog text and listing as one intact literal, whichever way the session reads them.
#include "db/DbError.h"
#include "db/UDMdb.h"
#include "schema/CatalogQueries.h"
#include "schema/CatalogRunner.h"
#include "support/TestDatabase.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// With only its apostrophe doubled, the backslash escapes the first quote of the pair, the second ends
// the literal and the INSERT becomes a statement of its own.
const QString kHostile = uR"(x\'; insert into canary values (2); --)"_s;

QStringList Rows(TDMdb& module, const QString& text, int column = 0)
{
    RunCatalogQuery(module, text);
    PgQuery& any = module.SQLAny;
    QStringList values;
    for (int i = 0; i < any.recordCount(); ++i) {
        i == 0 ? any.first() : any.next();
        values.append(any.asString(column));
    }
    values.sort();
    return values;
}

QString FailureOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const DbError& error) {
        return error.message();
    }
    return {};
}

} // namespace

class CatalogQuotingTest final : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> db;

private Q_SLOTS:
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>(u"quoting"_s);
        db->exec(u"CREATE TABLE canary(n int);"
                 u"CREATE SCHEMA %1;"
                 u"CREATE TABLE %1.%1(first int, second text);"
                 u"CREATE FUNCTION %1.%1() RETURNS integer LANGUAGE sql AS 'select 1';"_s.arg(
                     QuotedIdentifier(kHostile)));
    }
    void cleanupTestCase() { db.reset(); }
    void cleanup()
    {
        db->exec(u"ALTER DATABASE %1 RESET standard_conforming_strings"_s.arg(QuotedIdentifier(db->name())));
    }

    void hostileNameStaysOneLiteral_data()
    {
        QTest::addColumn<QString>("databaseSetting"); // for the sessions to come
        QTest::addColumn<QString>("sessionSetting");  // a SET in the user's own SQL after connecting
        QTest::addColumn<bool>("standard");
        // What the standard quoting of the name does to the session's reading of the text.
        QTest::addColumn<QString>("standardQuotingFailure");

        const QString refused = u"ERROR:  cannot insert multiple commands into a prepared statement"_s;
        QTest::newRow("standard strings") << u"on"_s << QString() << true << QString();
        QTest::newRow("escapes for the database") << u"off"_s << QString() << false << refused;
        QTest::newRow("escapes set in the session") << u"on"_s << u"off"_s << false << refused;
        QTest::newRow("standard set in the session") << u"off"_s << u"on"_s << true << QString();
    }
    void hostileNameStaysOneLiteral()
    {
        QFETCH(QString, databaseSetting);
        QFETCH(QString, sessionSetting);
        QFETCH(bool, standard);
        QFETCH(QString, standardQuotingFailure);
        db->exec(u"ALTER DATABASE %1 SET standard_conforming_strings = %2"_s.arg(QuotedIdentifier(db->name()),
                                                                                 databaseSetting));
        TDMdb module;
        db->connect(module.DBConnection);
        PgConnection& connection = module.DBConnection;
        if (!sessionSetting.isEmpty())
            connection.execute(u"SET standard_conforming_strings = "_s + sessionSetting);
        QCOMPARE(connection.standardConformingStrings(), standard);
        const QuoteStyle style = connection.quoteStyle();
        QVERIFY(style == (standard ? QuoteStyle::Standard : QuoteStyle::BackslashEscapes));

        const QStringList columns{u"first"_s, u"second"_s};
        QCOMPARE(Rows(module, TableColumnsQuery(kHostile, kHostile, style)), columns);
        QCOMPARE(Rows(module, ColumnNamesQuery(kHostile, kHostile, style)), columns);
        // The row type of a table lists its system columns too.
        QCOMPARE(Rows(module, TypeAttributesQuery(kHostile, style), 1),
                 (QStringList{"cmax", "cmin", "ctid", "first", "second", "tableoid", "xmax", "xmin"}));

        RunCatalogQuery(module, SchemaFunctionsWithOidQuery(kHostile, style));
        QCOMPARE(module.SQLAny.recordCount(), 1);
        const quint32 oid = quint32(module.SQLAny.asInteger(1));
        QCOMPARE(Rows(module, FunctionResultQuery(oid)), QStringList{u"integer"_s});
        const QString definitionStart = u"CREATE OR REPLACE FUNCTION "_s + QuotedIdentifier(kHostile) + u'.' +
                                        QuotedIdentifier(kHostile) + u"()"_s;
        QVERIFY(Rows(module, FunctionDefinitionQuery(oid)).value(0).startsWith(definitionStart));
        // In the LIKE pattern the backslash escapes the apostrophe, so no constraint name matches in
        // either reading; the text still runs as the one statement it is.
        QCOMPARE(Rows(module, DomainConstraintQuery(kHostile, style)), QStringList{});

        QVERIFY(connection.tableNames().contains(kHostile));
        QCOMPARE(connection.columnNames(kHostile), columns);
        QCOMPARE(connection.columnNamesOfEach({kHostile}), std::vector<QStringList>{columns});

        // The control: where backslashes escape, the standard quoting lets the name out of its literal,
        // and only the one-statement protocol stops the INSERT.
        QCOMPARE(FailureOf([&] { Rows(module, TypeAttributesQuery(kHostile)); }), standardQuotingFailure);

        QCOMPARE(module.SQLTransaction1.commitRetaining(), PgTransaction::CommitResult::Committed);
        QCOMPARE(db->value(u"SELECT count(*) FROM canary"_s), u"0"_s);
    }
};

QTEST_GUILESS_MAIN(CatalogQuotingTest)
#include "tst_catalog_quoting.moc"
