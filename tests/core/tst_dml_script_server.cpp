// The table scripts run on the real server, markers given values, each sent through the extended
// protocol, which refuses a text of more than one statement: every keyword as a table, schema and
// column name, and names crafted to break out of their quotes.
#include "db/DbError.h"
#include "db/PgConnection.h"
#include "schema/CatalogQueries.h"
#include "scripting/DmlScript.h"
#include "scripting/SqlNames.h"
#include "support/TestDatabase.h"

#include <QHash>
#include <QtTest>
#include <libpq-fe.h>

using namespace Qt::StringLiterals;

namespace {

struct StatementRun {
    QString error; // the server's message; empty when the statement ran
    QString tag;
    QStringList firstRow;
};

// One statement through the extended protocol: a text holding two statements fails as a whole.
StatementRun RunSingleStatement(PgConnection& connection, const QString& text)
{
    const PgResultHandle result = AdoptResult(PQexecParams(connection.handle(), text.toUtf8().constData(), 0,
                                                           nullptr, nullptr, nullptr, nullptr, 0));
    StatementRun outcome;
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        outcome.error = QString::fromUtf8(PQresultErrorMessage(result.get())).trimmed();
        return outcome;
    }
    outcome.tag = QString::fromUtf8(PQcmdStatus(result.get()));
    for (int column = 0; PQntuples(result.get()) > 0 && column < PQnfields(result.get()); ++column)
        outcome.firstRow.append(QString::fromUtf8(PQgetvalue(result.get(), 0, column)));
    return outcome;
}

// The script with each parameter marker replaced by its value, as a client binding them would do:
// a marker is ":" and a run of ASCII letters, digits and "_" outside a quoted identifier. The scripts
// hold no literals or comments, so quoted identifiers are all there is to skip.
QString WithValues(const QString& script, const QHash<QString, QString>& values)
{
    QString text;
    bool quoted = false;
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script.at(i);
        if (c == u'"')
            quoted = !quoted;
        if (quoted || c != u':') {
            text.append(c);
            continue;
        }
        qsizetype end = i + 1;
        while (end < script.size() && (script.at(end).isLetterOrNumber() || script.at(end) == u'_') &&
               script.at(end).unicode() < 128)
            ++end;
        const QString marker = script.mid(i, end - i);
        if (!values.contains(marker))
            return u"no value for "_s + marker;
        text.append(values.value(marker));
        i = end - 1;
    }
    return text;
}

QHash<QString, QString> AllNull(const QStringList& columns)
{
    QHash<QString, QString> values;
    for (const QString& column : columns)
        values.insert(ParameterMarker(column), u"NULL"_s);
    return values;
}

// The scripts of a column list, ready to run: markers NULL, the select given a condition. The update of
// a single column has nothing to set, so the user must write its SET line before it can run.
QStringList RunnableScripts(const QString& table, const QStringList& columns)
{
    const QHash<QString, QString> values = AllNull(columns);
    QStringList scripts = {BuildSelectScript(table, columns) + u"true"_s,
                           WithValues(BuildInsertScript(table, columns), values),
                           WithValues(BuildDeleteScript(table, columns), values)};
    if (columns.size() > 1)
        scripts.append(WithValues(BuildUpdateScript(table, columns), values));
    return scripts;
}

} // namespace

class DmlScriptServerTest final : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> db;
    PgConnection connection;

    void begin() { connection.executeRaw(u"BEGIN"_s); }
    void rollback() { connection.executeRaw(u"ROLLBACK"_s); }

private Q_SLOTS:
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>(u"dmlscript"_s);
        db->exec(u"CREATE TABLE victim(n int); INSERT INTO victim VALUES (1), (2)"_s);
        db->connect(connection);
    }
    void cleanupTestCase()
    {
        connection.close();
        db.reset();
    }
    // A failed check returns in the middle of a transaction; the next case starts afresh.
    void cleanup()
    {
        if (PQtransactionStatus(connection.handle()) != PQTRANS_IDLE)
            rollback();
    }

    void keywordTableIsTheServers()
    {
        QCOMPARE(ScriptKeywords(),
                 db->column(u"SELECT word FROM pg_get_keywords() WHERE catcode IN ('R', 'T') "
                            u"ORDER BY word COLLATE \"C\""_s));
    }

    // Every keyword as the name of a schema, of a table in it and in public, and of a column in each
    // place a script puts one (first, later, alone). Those left bare must run so; those quoted must
    // fail bare in at least one script, or quoting them would be needless.
    void everyKeywordRuns_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("quoted");
        QTest::newRow("unreserved") << u"U"_s << false;
        QTest::newRow("cannot name a function or type") << u"C"_s << false;
        QTest::newRow("reserved, can name a function or type") << u"T"_s << true;
        QTest::newRow("reserved") << u"R"_s << true;
    }
    void everyKeywordRuns()
    {
        QFETCH(QString, category);
        QFETCH(bool, quoted);
        const QStringList keywords =
            db->column(u"SELECT word FROM pg_get_keywords() WHERE catcode = "_s + QuotedLiteral(category));
        QVERIFY(!keywords.isEmpty());
        QStringList failures, needlessQuotes;
        for (const QString& keyword : keywords) {
            QCOMPARE(ScriptIdentifier(keyword) != keyword, quoted);
            const QString name = QuotedIdentifier(keyword);
            begin();
            connection.executeRaw(u"CREATE SCHEMA %1; CREATE TABLE %1.%1(%1 int, c2 int); "
                                  u"CREATE TABLE public.%1(%1 int, c2 int); SAVEPOINT fixture"_s.arg(name));
            bool bareFails = false;
            for (const QString& table :
                 {ScriptTableName(u"public"_s, keyword), ScriptTableName(keyword, keyword)}) {
                for (const QStringList& columns :
                     {QStringList{keyword, u"c2"_s}, QStringList{u"c2"_s, keyword}, QStringList{keyword}}) {
                    for (const QString& script : RunnableScripts(table, columns)) {
                        const StatementRun outcome = RunSingleStatement(connection, script);
                        if (!outcome.error.isEmpty()) {
                            failures.append(keyword + u": "_s + outcome.error);
                            connection.executeRaw(u"ROLLBACK TO SAVEPOINT fixture"_s);
                        }
                        if (!quoted)
                            continue;
                        QString bare = script;
                        bare.replace(name, keyword);
                        if (!RunSingleStatement(connection, bare).error.isEmpty()) {
                            bareFails = true;
                            connection.executeRaw(u"ROLLBACK TO SAVEPOINT fixture"_s);
                        }
                    }
                }
            }
            rollback();
            if (quoted && !bareFails)
                needlessQuotes.append(keyword);
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
        QVERIFY2(needlessQuotes.isEmpty(), qPrintable(needlessQuotes.join(u", ")));
    }

    // Each script addresses its own table and columns and nothing else: the insert fills the columns
    // in order, the update changes all but the key, the delete removes the row, and victim survives.
    void craftedNamesStayOneStatement_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns");

        QTest::newRow("injection") << u"public"_s << u"x\"; DROP TABLE victim; --"_s
                                   << QStringList{u"a\"; DROP TABLE victim; --"_s, u"b"_s};
        QTest::newRow("line breaks and comment marks")
            << u"public"_s << u"line\nbreak\r\n--"_s << QStringList{u"first\r\nline"_s, u"-- c"_s, u"/* d"_s};
        QTest::newRow("quotes and a colon")
            << u"O'Hara \"Ltd\""_s << u"it's"_s
            << QStringList{u"it's"_s, u"\"quoted\""_s, u"back\\slash"_s, u"a:b"_s};
        QTest::newRow("keywords and capitals")
            << u"select"_s << u"MixedCase"_s
            << QStringList{u"user"_s, u"MixedCase"_s, u"with blank"_s, u"between"_s};
        QTest::newRow("non-ASCII") << u"public"_s << u"größe"_s
                                   << QStringList{u"größe"_s, u"表"_s, u"a\U0001F600b"_s};
    }
    void craftedNamesStayOneStatement()
    {
        QFETCH(QString, schema);
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        const QString written = ScriptTableName(schema, table);
        QStringList definitions, inserted, updated;
        QHash<QString, QString> insertValues, updateValues;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            definitions.append(QuotedIdentifier(columns.at(i)) + u" int"_s);
            inserted.append(QString::number(i + 1));
            updated.append(QString::number(i == 0 ? 1 : i + 10));
            insertValues.insert(ParameterMarker(columns.at(i)), inserted.last());
            updateValues.insert(ParameterMarker(columns.at(i)), updated.last());
        }
        QCOMPARE(insertValues.size(), columns.size()); // no two columns share a marker here

        begin();
        if (schema != u"public")
            connection.executeRaw(u"CREATE SCHEMA "_s + QuotedIdentifier(schema));
        connection.executeRaw(u"CREATE TABLE %1.%2(%3)"_s.arg(
            QuotedIdentifier(schema), QuotedIdentifier(table), definitions.join(u", ")));
        const QString select = BuildSelectScript(written, columns) + u"true"_s;
        const QList<std::pair<QString, QString>> steps = {
            {WithValues(BuildInsertScript(written, columns), insertValues), u"INSERT 0 1"_s},
            {select, u"SELECT 1"_s},
            {WithValues(BuildUpdateScript(written, columns), updateValues), u"UPDATE 1"_s},
            {select, u"SELECT 1"_s},
            {WithValues(BuildDeleteScript(written, columns), updateValues), u"DELETE 1"_s},
            {select, u"SELECT 0"_s},
        };
        QList<QStringList> rows;
        for (const auto& [script, tag] : steps) {
            const StatementRun outcome = RunSingleStatement(connection, script);
            QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error + u"\n"_s + script));
            QCOMPARE(outcome.tag, tag);
            if (tag.startsWith(u"SELECT"))
                rows.append(outcome.firstRow);
        }
        const StatementRun victim = RunSingleStatement(connection, u"SELECT count(*) FROM victim"_s);
        rollback();
        QCOMPARE(rows, (QList<QStringList>{inserted, updated, {}}));
        QCOMPARE(victim.firstRow, QStringList{u"2"_s});
    }
};

QTEST_GUILESS_MAIN(DmlScriptServerTest)
#include "tst_dml_script_server.moc"
