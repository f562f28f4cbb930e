// Plans: the EXPLAIN text sent, the server's JSON read into nodes (names, objects, own time and cost,
// the costliest node, misestimates, the statement's summary, properties nobody knows yet), bad answers
// said in plain words, and the savepoint around the plan on the real server.
#include "db/DbError.h"
#include "db/PgConnection.h"
#include "support/TestDatabase.h"
#include "workbench/PlanStatement.h"
#include "workbench/QueryPlan.h"

#include <QJsonDocument>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// An analysed plan as a newer server might write it: an Update over a hash join with an InitPlan,
// a parallel scan, a property and a top-level entry this program has never heard of.
const char kAnalysed[] = R"json([{
  "Plan": {"Node Type": "ModifyTable", "Operation": "Update", "Relation Name": "t", "Schema": "public",
           "Alias": "t", "Total Cost": 100.0, "Plan Rows": 0, "Actual Total Time": 30.0, "Actual Rows": 0,
           "Actual Loops": 1, "Shared Hit Blocks": 12, "Shared Read Blocks": 3, "Frobnication Level": 7,
    "Plans": [
      {"Node Type": "Hash Join", "Parent Relationship": "Outer", "Join Type": "Inner", "Total Cost": 90.0,
       "Plan Rows": 5, "Actual Total Time": 25.0, "Actual Rows": 5000, "Actual Loops": 1,
       "Plans": [
         {"Node Type": "Seq Scan", "Parent Relationship": "Outer", "Parallel Aware": true,
          "Relation Name": "t", "Schema": "public", "Alias": "t", "Total Cost": 40.0, "Plan Rows": 1000,
          "Actual Total Time": 3.0, "Actual Rows": 1000, "Actual Loops": 3},
         {"Node Type": "Index Scan", "Parent Relationship": "Inner", "Scan Direction": "Backward",
          "Index Name": "u_pkey", "Relation Name": "u", "Schema": "public", "Alias": "x", "Total Cost": 30.0,
          "Plan Rows": 400, "Actual Total Time": 0.5, "Actual Rows": 2, "Actual Loops": 2}]},
      {"Node Type": "Aggregate", "Strategy": "Hashed", "Partial Mode": "Partial",
       "Parent Relationship": "InitPlan", "Subplan Name": "InitPlan 1 (returns $0)", "Total Cost": 1.0,
       "Plan Rows": 1, "Actual Total Time": 0.0, "Actual Rows": 0, "Actual Loops": 0}]},
  "Planning Time": 0.25,
  "Triggers": [{"Trigger Name": "audit", "Relation": "t", "Time": 1.5, "Calls": 5000}],
  "JIT": {"Functions": 3, "Timing": {"Generation": 0.5, "Total": 2.0}},
  "Execution Time": 31.125,
  "Query Identifier": 42
}])json";

// The same shape, estimated only: the Function Scan with its alias, a CTE scan.
const char kEstimated[] = R"([{"Plan": {"Node Type": "Nested Loop", "Join Type": "Left", "Total Cost": 50.0,
  "Plan Rows": 10, "Plans": [
    {"Node Type": "Function Scan", "Function Name": "generate_series", "Schema": "pg_catalog", "Alias": "g",
     "Total Cost": 10.0, "Plan Rows": 1000},
    {"Node Type": "CTE Scan", "CTE Name": "w", "Alias": "w", "Total Cost": 35.0, "Plan Rows": 1}]}}])";

QString Column(const QueryPlan& plan, int node, PlanColumn column)
{
    return PlanColumnText(plan, node, column);
}

// A plan whose top node has `children` scans under it, as a plan of many partitions looks.
QByteArray WidePlan(int children)
{
    // A comma goes before each child but the first. The children are named p0, p1 and so on, so
    // WidePlan(5000) ends with p4999.
    QByteArray json = R"([{"Plan": {"Node Type": "Append", "Total Cost": 1.0, "Plan Rows": 1, "Plans": [)";
    for (int i = 0; i < children; ++i) {
        if (i)
            json += ',';
        json += R"({"Node Type": "Seq Scan", "Relation Name": "p)" + QByteArray::number(i) +
                R"(", "Total Cost": 1.0, "Plan Rows": 1})";
    }
    return json + "]}}]";
}

} // namespace

// Qt Test runs initTestCase() first and calls x() once for each row that x_data() adds. The tests
// on JSON constants never touch the database; those that call FetchPlan() share the one in db and
// must leave its table as they found it.
class QueryPlanTest final : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> db;

    // Runs the work and hands back the message of the DbError it threw, or an empty text when it
    // finished. An exception of another type is not caught here.
    static QString failureOf(const std::function<void()>& work)
    {
        try {
            work();
        } catch (const DbError& error) {
            return error.message();
        }
        return {};
    }

private Q_SLOTS:
    // Made once for the whole class. The two rows are what savepointTakesItBack() counts on when
    // it expects "one,two" ahead of its own pending row.
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>(u"queryplan"_s);
        db->exec(u"CREATE TABLE t(id int primary key, name text); INSERT INTO t VALUES (1, 'one'), (2, 'two')"_s);
    }
    void cleanupTestCase() { db.reset(); }

    void explainStatement_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<int>("run");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("sent");
        QTest::newRow("estimate") << u"select 1"_s << int(PlanRun::Estimate) << int(PlanFormat::Json)
                                  << u"EXPLAIN (FORMAT JSON, VERBOSE, COSTS) select 1"_s;
        // Semicolons and blanks at the end are cut even when mixed, here a blank, two semicolons,
        // a blank and a newline. ANALYZE makes the server run the update, and BUFFERS and TIMING
        // come with it.
        QTest::newRow("analyse, semicolons and blanks after it")
            << u"update t set id = 2 ;; \n"_s << int(PlanRun::Analyse) << int(PlanFormat::Json)
            << u"EXPLAIN (FORMAT JSON, VERBOSE, COSTS, ANALYZE, BUFFERS, TIMING) update t set id = 2"_s;
        QTest::newRow("text form, the lines before it kept")
            << u"\n-- why\nselect 1"_s << int(PlanRun::Analyse) << int(PlanFormat::Text)
            << u"EXPLAIN (FORMAT TEXT, VERBOSE, COSTS, ANALYZE, BUFFERS, TIMING) \n-- why\nselect 1"_s;
    }
    void explainStatement()
    {
        QFETCH(QString, statement);
        QFETCH(int, run);
        QFETCH(int, format);
        QFETCH(QString, sent);
        QCOMPARE(ExplainStatement(statement, PlanRun(run), PlanFormat(format)), sent);
    }

    void title_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("title");
        QTest::newRow("first line") << u"select *\nfrom t"_s << u"select *"_s;
        QTest::newRow("blank lines before it") << u"\n  \r\n  update t\n set id = 1"_s << u"update t"_s;
        // The title ends at 120 characters, the ellipsis included: 7 of "select " and 112 x make
        // 119, and U+2026 is the last one. The statement given has 207.
        QTest::newRow("long") << (u"select "_s + QString(200, u'x')) << (u"select "_s + QString(112, u'x') + QChar(0x2026));
    }
    void title()
    {
        QFETCH(QString, statement);
        QFETCH(QString, title);
        QCOMPARE(PlanTitle(statement), title);
    }

    // Reads kAnalysed and follows its numbers from the JSON to the cells. The server gives times
    // per loop, so the total is time × loops, and a node's own time is its total less the totals
    // of its children.
    void analysedPlan()
    {
        const QueryPlan plan = QueryPlan::fromJson(kAnalysed);
        QVERIFY(plan.analysed());
        // QCOMPARE leaves the test on a mismatch, so the fixed indexes below stay within the list.
        QCOMPARE(int(plan.nodes().size()), 5);
        // Each node before its children, in the server's order.
        const QList<QStringList> rows = [&] {
            QList<QStringList> all;
            for (int i = 0; i < 5; ++i) {
                QStringList cells;
                for (int c = 0; c < int(PlanColumn::Count); ++c)
                    cells.append(Column(plan, i, PlanColumn(c)));
                all.append(cells);
            }
            return all;
        }();
        // Node, object, join, estimated, actual x loops, total, own, buffers, notes.
        QCOMPARE(rows[0], (QStringList{"Update", "public.t", "", "0", "0 × 1", "30.000", "5.000", "12 / 3", ""}));
        // Total 25 less 9 for the parallel scan and 1 for the index scan leaves 15, the highest
        // own time of the five. 5000 rows against 5 estimated give the factor 1000.
        QCOMPARE(rows[1], (QStringList{"Hash Join", "", "Inner", "5", "5000 × 1", "25.000", "15.000", "",
                                       "costliest; 1000× more rows than estimated"}));
        // 3.0 ms in each of 3 loops make 9. The alias t is left out because it repeats the table's
        // name.
        QCOMPARE(rows[2], (QStringList{"Parallel Seq Scan", "public.t", "", "1000", "1000 × 3", "9.000", "9.000",
                                       "", ""}));
        // 0.5 ms × 2 loops make 1. Row counts are compared per loop, 400 estimated against 2,
        // which gives 200 and not 400 / 4 = 100. The alias x differs from the table's name and is
        // shown.
        QCOMPARE(rows[3], (QStringList{"Index Scan Backward", "u_pkey on public.u x", "", "400", "2 × 2", "1.000",
                                       "1.000", "", "200× fewer rows than estimated"}));
        // With 0 loops there is nothing to measure, so the times stay empty rather than 0.000, and
        // 1 estimated row against 0 is no misestimate.
        QCOMPARE(rows[4], (QStringList{"InitPlan 1 (returns $0): Partial HashAggregate", "", "", "1",
                                       "never executed", "", "", "", ""}));
        // Parallel workers overlap in time: a node's own time never goes below nothing.
        QCOMPARE(plan.nodes()[1].children, (std::vector<int>{2, 3}));
        QCOMPARE(plan.costliest(), 1);
        QVERIFY(plan.flagged(1) && plan.flagged(3) && !plan.flagged(2) && !plan.flagged(4));
        // A property unknown to the program is still kept in its node, under the server's name.
        QCOMPARE(plan.nodes()[0].properties.value("Frobnication Level"_L1).toInt(), 7);
        // The child list is left out of the properties, as the children are nodes themselves.
        QVERIFY(!plan.nodes()[0].properties.contains("Plans"_L1));
        // The summary has its own order: the execution time comes second although the JSON puts
        // the triggers and JIT before it. Nested objects are written in parentheses, and the
        // unknown top-level entry still gets a line.
        QCOMPARE(plan.summary(), (QStringList{"Planning time: 0.250 ms", "Execution time: 31.125 ms",
                                              "Trigger audit on t: 1.500 ms, 5000 calls",
                                              "JIT: Functions 3, Timing (Generation 0.5, Total 2)",
                                              "Query Identifier: 42"}));
        QCOMPARE(PlanColumnTitle(plan, PlanColumn::Own), u"Own time (ms)"_s);
    }

    // Not analysed: costs instead of times, the costliest by its own cost.
    void estimatedPlan()
    {
        // The join's own cost is 50 - 10 - 35 = 5, written with two decimals where times have
        // three. The CTE scan has no children and keeps its 35, which makes it the costliest.
        const QueryPlan plan = QueryPlan::fromJson(kEstimated);
        QVERIFY(!plan.analysed());
        QCOMPARE(Column(plan, 0, PlanColumn::Own), u"5.00"_s);
        QCOMPARE(Column(plan, 1, PlanColumn::Object), u"function pg_catalog.generate_series g"_s);
        QCOMPARE(Column(plan, 2, PlanColumn::Object), u"CTE w"_s);
        QCOMPARE(Column(plan, 0, PlanColumn::Join), u"Left"_s);
        QCOMPARE(Column(plan, 0, PlanColumn::ActualRows), QString());
        QCOMPARE(plan.costliest(), 2);
        QCOMPARE(Column(plan, 2, PlanColumn::Flags), u"costliest"_s);
        QCOMPARE(PlanColumnTitle(plan, PlanColumn::Total), u"Total cost"_s);
        QCOMPARE(plan.summary(), QStringList{u"Estimates only: the statement did not run."_s});
    }

    void badAnswers_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("message");
        QTest::newRow("cut short") << QByteArray(R"([{"Plan": {"Node Type": )")
                                   << u"The server's plan could not be read: unterminated object (at character 24)."_s;
        QTest::newRow("empty list") << QByteArray("[]") << u"The server's answer holds no plan."_s;
        QTest::newRow("no plan") << QByteArray(R"([{"Planning Time": 1}])") << u"The server's answer holds no plan."_s;
        QByteArray deep;
        // Each round opens an object and a list, two levels in 34 characters. Qt's reader goes no
        // deeper than 1024 levels: the 2 of the prefix and 2 × 511 reach that, and the next brace
        // is character 10 + 511 × 34 + 1 = 17385, the place the message names.
        for (int i = 0; i < 600; ++i)
            deep += R"({"Node Type": "Result", "Plans": [)";
        deep += "{}";
        for (int i = 0; i < 600; ++i)
            deep += "]}";
        QTest::newRow("nested deeper than the reader goes")
            << (R"([{"Plan": )" + deep + "}]")
            << u"The server's plan could not be read: too deeply nested document (at character 17385)."_s;
    }
    void badAnswers()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, message);
        QCOMPARE(failureOf([&] { QueryPlan::fromJson(json); }), message);
    }

    void manyNodes()
    {
        const QueryPlan plan = QueryPlan::fromJson(WidePlan(5000));
        QCOMPARE(int(plan.nodes().size()), 5001);
        QCOMPARE(int(plan.nodes()[0].children.size()), 5000);
        // A row is the place among the siblings, counted from 0, while the index counts the whole
        // plan: the parent takes index 0, so the last child has index 5000 and row 4999.
        QCOMPARE(plan.nodes()[5000].row, 4999);
        QCOMPARE(Column(plan, 5000, PlanColumn::Object), u"p4999"_s);
    }

    // On the server: the plan's savepoint takes back what an analysed statement did, also when it
    // fails; the work pending before stays pending, and the transaction takes further statements.
    void savepointTakesItBack_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("failure");
        // An empty failure means that the plan is expected to come back.
        QTest::newRow("update") << u"update t set name = 'changed'"_s << QString();
        QTest::newRow("failing during the run")
            << u"update t set name = 'changed' where id / (id - 2) >= 0"_s << u"ERROR:  division by zero"_s;
        // Sent by the extended protocol (one statement at most), the server reads $1 as a parameter
        // that was not supplied.
        QTest::newRow("parameter")
            << u"select $1"_s << u"ERROR:  bind message supplies 0 parameters, but prepared statement \"\" requires 1"_s;
        // EXPLAIN does not take a commit, so the server refuses it as a syntax error and the open
        // transaction is not ended by it.
        QTest::newRow("not explainable") << u"commit;"_s << u"ERROR:  syntax error at or near \"commit\""_s;
        // A semicolon in the middle is not cut. The server refuses the whole text before running
        // any of it, so the delete does nothing.
        QTest::newRow("two statements") << u"delete from t; select 1"_s
                                        << u"ERROR:  cannot insert multiple commands into a prepared statement"_s;
    }
    void savepointTakesItBack()
    {
        QFETCH(QString, statement);
        QFETCH(QString, failure);
        PgConnection c;
        db->connect(c);
        c.execute(u"insert into t values (3, 'pending')"_s);
        QString plan;
        const QString message = failureOf([&] { plan = FetchPlan(c, statement, PlanRun::Analyse, PlanFormat::Json); });
        if (failure.isEmpty())
            QCOMPARE(QueryPlan::fromJson(plan.toUtf8()).nodes()[0].label, u"Update"_s);
        else
            QVERIFY2(message.startsWith(failure), qPrintable(message));
        // PQTRANS_INTRANS also rules out a transaction in the failed state, in which the server
        // would refuse the select that follows.
        QCOMPARE(PQtransactionStatus(c.handle()), PQTRANS_INTRANS);
        const StatementOutcome names = c.execute(u"select string_agg(name, ',' order by id) from t"_s);
        QCOMPARE(QString::fromUtf8(PQgetvalue(names.result.get(), 0, 0)), u"one,two,pending"_s);
        // Each row of the test inserts id 3 anew and expects only two rows before it, so the
        // insert must not be committed.
        c.transaction().rollbackRetaining();
    }

    // A session whose transaction had not begun is left out of any transaction again, failure or not;
    // one that had begun stays in it.
    void transactionStateAsItWas_data()
    {
        QTest::addColumn<bool>("begun");
        QTest::addColumn<QString>("statement");
        QTest::newRow("not begun") << false << u"select 1"_s;
        QTest::newRow("not begun, failing") << false << u"select 1/0"_s;
        QTest::newRow("begun") << true << u"select 1"_s;
        QTest::newRow("begun, failing") << true << u"select 1/0"_s;
    }
    void transactionStateAsItWas()
    {
        QFETCH(bool, begun);
        QFETCH(QString, statement);
        PgConnection c;
        db->connect(c);
        if (begun)
            c.execute(u"select 1"_s);
        failureOf([&] { FetchPlan(c, statement, PlanRun::Analyse, PlanFormat::Json); });
        // libpq's view of the connection and the program's own record must agree.
        QCOMPARE(PQtransactionStatus(c.handle()), begun ? PQTRANS_INTRANS : PQTRANS_IDLE);
        QCOMPARE(c.transaction().active(), begun);
        c.execute(u"select 1"_s);
        QCOMPARE(PQtransactionStatus(c.handle()), PQTRANS_INTRANS);
    }

    // The text form comes the same way, one line of the server's answer a line.
    void textForm()
    {
        PgConnection c;
        db->connect(c);
        const QStringList lines =
            FetchPlan(c, u"select * from t where id = 1"_s, PlanRun::Estimate, PlanFormat::Text).split(u'\n');
        QVERIFY2(lines.first().startsWith(u"Index Scan using t_pkey on public.t"_s), qPrintable(lines.first()));
        // VERBOSE gives the schema in the first line and this Output line. Its two blanks of
        // indentation must survive, since contains() compares whole lines.
        QVERIFY(lines.contains(u"  Output: id, name"_s));
    }
};

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(QueryPlanTest)
#include "tst_query_plan.moc"
