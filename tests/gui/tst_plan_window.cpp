// "Explain" (F7) and "Explain analyze" (Shift+F7) against the real server: what they act on, the plan
// window, the savepoint that takes back whatever the plan did (also when it fails, is cancelled or the
// server goes away), the server's text form on the clipboard, big plans and the partitioned, parallel
// plans of the sample database.
#include "WindowFixture.h"
#include "support/Ticker.h"

#include "common/ui/InputGuard.h"
#include "workbench/PlanStatement.h"
#include "workbench/QueryPlan.h"
#include "workbench/ui/PlanCommands.h"
#include "workbench/ui/PlanTreeModel.h"
#include "workbench/ui/PlanWindow.h"

#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>

using namespace Qt::StringLiterals;

namespace {

const QString kNote = u"The plan ran inside a savepoint; nothing it did was kept."_s;
const QString kCancelled = u"ERROR:  canceling statement due to user request"_s;
const QString kLost = u"The connection to the server was lost; uncommitted changes are discarded."_s;

// What the tree shows of every node, in the tree's order, a row of cells each.
QList<QStringList> TreeRows(const PlanWindow& window)
{
    QList<QStringList> rows;
    const PlanTreeModel& model = window.model();
    for (int node = 0; node < int(model.plan().nodes().size()); ++node) {
        QStringList cells;
        for (int column = 0; column < model.columnCount(); ++column)
            cells.append(model.indexOf(node, column).data().toString());
        rows.append(cells);
    }
    return rows;
}

int Col(PlanColumn column)
{
    return int(column);
}

} // namespace

class PlanWindowTest final : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<WindowFixture> f;

    TfrmMain& w() const { return *f->window; }
    SqlEditor* editor() const { return w().widgets().MemoSQL; }
    int pid() const { return PQbackendPID(f->database->DBConnection.handle()); }
    QMenu* queryMenu() const
    {
        for (QAction* action : w().menuBar()->actions())
            if (Caption(action) == u"Query"_s)
                return action->menu();
        return nullptr;
    }
    // Types the text into the editor and presses F7, or Shift+F7 for Explain analyze.
    void explain(const QString& sql, bool analyse)
    {
        f->user.clear();
        editor()->setText(sql);
        // The last plan window took the focus; the user comes back to the main window.
        QApplication::setActiveWindow(f->window.get());
        QTest::keyClick(editor(), Qt::Key_F7, analyse ? Qt::ShiftModifier : Qt::NoModifier);
    }
    PlanWindow* newest() const
    {
        const QList<PlanWindow*> open = w().plans().windows();
        return open.isEmpty() ? nullptr : open.last();
    }
    // The ids the window's own session sees, its pending work included.
    QString idsInSession()
    {
        const StatementOutcome outcome =
            f->database->DBConnection.execute(u"select coalesce(string_agg(id::text, ',' order by id), '') from t"_s);
        return QString::fromUtf8(PQgetvalue(outcome.result.get(), 0, 0));
    }
    QString activity(const QString& column, int backend)
    {
        db->exec(u"SELECT pg_stat_clear_snapshot()"_s);
        return db->value(u"SELECT %1 FROM pg_stat_activity WHERE pid = %2"_s.arg(column).arg(backend));
    }

private Q_SLOTS:
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>(u"planwindow"_s);
    }
    void cleanupTestCase() { db.reset(); }
    void init()
    {
        db->exec(u"DROP TABLE IF EXISTS t, c CASCADE; CREATE TABLE t(id int); INSERT INTO t VALUES (1), (2)"_s);
        f = std::make_unique<WindowFixture>();
        f->connectTo(*db);
    }
    void cleanup() { f.reset(); }

    void menuItems()
    {
        QMenu* menu = queryMenu();
        QVERIFY(menu);
        QStringList captions, keys;
        for (const QAction* action : menu->actions()) {
            captions << Caption(action);
            keys << action->shortcut().toString();
        }
        QCOMPARE(captions.mid(2), (QStringList{"Explain", "Explain analyze"}));
        QCOMPARE(keys.mid(2), (QStringList{"F7", "Shift+F7"}));
    }

    // The evidence: an analysed UPDATE changes nothing, the INSERT pending before stays pending, and
    // Commit keeps it. The window is titled by the statement's first line; copying its text form asks
    // the server the same way, which changes nothing either.
    void analysedUpdateKeepsNothing()
    {
        QCOMPARE(f->run(u"insert into t values (3)"_s), QStringList{"Insert query ok."});
        explain(u"update t set id = id + 100\n  where id < 3"_s, true);
        QCOMPARE(f->user.messages(), QStringList{});
        PlanWindow* window = newest();
        QVERIFY(window && window->isVisible());
        QVERIFY(!window->isModal());
        QCOMPARE(window->windowTitle(), u"update t set id = id + 100"_s);
        const QList<QStringList> rows = TreeRows(*window);
        QCOMPARE(rows[0][Col(PlanColumn::Node)], u"Update"_s);
        QCOMPARE(rows[0][Col(PlanColumn::Object)], u"public.t"_s);
        QCOMPARE(rows[1][Col(PlanColumn::Node)], u"Seq Scan"_s);
        QCOMPARE(rows[1][Col(PlanColumn::ActualRows)], u"2 × 1"_s);
        QVERIFY(window->summary()->text().contains(u"Execution time: "_s));
        QCOMPARE(f->paneLines(), QStringList{kNote});
        QCOMPARE(idsInSession(), u"1,2,3"_s);
        QCOMPARE(f->database->SQLTransaction1.pendingStatementCount(), 1);

        QTest::mouseClick(window->copyButton(), Qt::LeftButton);
        QVERIFY2(f->user.clipboard.startsWith(u"Update on public.t  (cost="_s), qPrintable(f->user.clipboard));
        QVERIFY(f->user.clipboard.contains(u"Execution Time: "_s));
        QCOMPARE(idsInSession(), u"1,2,3"_s);

        w().workbench().sbtnApplyClick();
        QCOMPARE(db->value(u"SELECT string_agg(id::text, ',' order by id) FROM t"_s), u"1,2,3"_s);
    }

    // The selection, else the statement at the caret (cut as psql cuts a script), else the whole text.
    void whatItActsOn_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("selection"); // line, index, line, index; or the caret alone
        QTest::addColumn<QString>("title");        // empty: a box instead
        QTest::addColumn<QString>("box");
        const QString script = u"select 1;\nselect 2, 3;\n\n-- the end\n"_s;
        QTest::newRow("selection") << script << QList<int>{1, 0, 1, 8} << u"select 2"_s << QString();
        QTest::newRow("caret in a statement") << script << QList<int>{1, 3} << u"select 2, 3;"_s << QString();
        QTest::newRow("caret right after a semicolon") << script << QList<int>{0, 9} << u"select 1;"_s << QString();
        QTest::newRow("caret in a comment: the whole text")
            << u"select 4\n-- the end\n"_s << QList<int>{1, 5} << u"select 4"_s << QString();
        // The whole text of two statements is refused by the server: one statement at most is sent.
        QTest::newRow("caret in a comment between statements")
            << script << QList<int>{3, 5} << QString() << QString();
        QTest::newRow("meta-command") << u"select 1;\n\\dt\n"_s << QList<int>{1, 1} << QString()
                                      << u"psql meta-commands such as \\dt are not SQL and are not sent."_s;
        QTest::newRow("nothing but blanks") << u"  \n "_s << QList<int>{0, 0} << QString() << u"Missing SQL text?"_s;
    }
    void whatItActsOn()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, selection);
        QFETCH(QString, title);
        QFETCH(QString, box);
        f->user.clear();
        editor()->setText(text);
        if (selection.size() == 4)
            editor()->setSelection(selection[0], selection[1], selection[2], selection[3]);
        else
            editor()->setCursorPosition(selection[0], selection[1]);
        QTest::keyClick(editor(), Qt::Key_F7);
        QCOMPARE(f->user.messages(), box.isEmpty() ? QStringList() : QStringList{box});
        QCOMPARE(w().plans().windows().isEmpty(), title.isEmpty());
        if (!title.isEmpty())
            QCOMPARE(newest()->windowTitle(), title);
    }

    // Each plan gets a window of its own; a plain Explain estimates only.
    void oneWindowEach()
    {
        explain(u"update t set id = 5"_s, false);
        QCOMPARE(TreeRows(*newest())[0][Col(PlanColumn::Node)], u"Update"_s);
        QCOMPARE(TreeRows(*newest())[0][Col(PlanColumn::ActualRows)], QString());
        QVERIFY(newest()->summary()->text().contains(u"Estimates only: the statement did not run."_s));
        explain(u"select * from t"_s, false);
        QCOMPARE(w().plans().windows().size(), 2);
        PlanWindow* first = w().plans().windows().first();
        first->close();
        QTRY_COMPARE(w().plans().windows().size(), 1);
        QCOMPARE(newest()->windowTitle(), u"select * from t"_s);
    }

    // The evidence: on a crafted query the node that took the time is marked and the estimates that
    // were far off are flagged with their factor. The two columns of c always agree, which the planner
    // cannot know: it takes the chance of both conditions as the product of each one's.
    void costliestAndMisestimates()
    {
        db->exec(u"CREATE TABLE c(a int, b int); INSERT INTO c SELECT g % 100, g % 100 FROM generate_series(1, 20000) g; "
                 u"ANALYZE c"_s);
        struct Case {
            QString sql, costliest, flagged, note;
        };
        const Case cases[] = {
            // The planner cannot know how many rows a series of a computed length gives: it takes 1,000.
            {u"select count(*) from (select pg_sleep(0.05) from generate_series(1, (random() * 0 + 4)::int)) s"_s, u"Function Scan"_s,
             u"Function Scan"_s, u"costliest; 250× fewer rows than estimated"_s},
            {u"select * from c c1 join c c2 on c1.a = c2.a where c1.a = 1 and c1.b = 1"_s, QString(), u"Seq Scan"_s,
             u"100× more rows than estimated"_s},
        };
        for (const Case& test : cases) {
            // Through the menu item this time.
            editor()->setText(test.sql);
            QAction* item = queryMenu()->findChild<QAction*>(u"mnuExplainAnalyze"_s);
            queryMenu()->popup(w().mapToGlobal(QPoint(20, 20)));
            QTest::mouseClick(queryMenu(), Qt::LeftButton, {}, queryMenu()->actionGeometry(item).center());
            QVERIFY(newest());
            const QList<QStringList> rows = TreeRows(*newest());
            const int costliest = newest()->model().plan().costliest();
            if (!test.costliest.isEmpty())
                QCOMPARE(rows[costliest][Col(PlanColumn::Node)], test.costliest);
            QVERIFY(rows[costliest][Col(PlanColumn::Flags)].startsWith(u"costliest"_s));
            int marked = 0;
            bool flagged = false;
            for (const QStringList& row : rows) {
                marked += row[Col(PlanColumn::Flags)].startsWith(u"costliest"_s);
                flagged = flagged ||
                          (row[Col(PlanColumn::Node)] == test.flagged && row[Col(PlanColumn::Flags)].contains(test.note));
            }
            QCOMPARE(marked, 1);
            QStringList shown;
            for (const QStringList& row : rows)
                shown << row.join(u'|');
            QVERIFY2(flagged, qPrintable(shown.join(u'\n')));
            const QFont font = newest()->model().indexOf(costliest).data(Qt::FontRole).value<QFont>();
            QVERIFY(font.bold());
            newest()->close();
        }
        // A join whose estimate is off by far more than 10x: the hash join of 200 rows with 200 rows.
        const QList<QStringList> rows = [&] {
            explain(cases[1].sql, true);
            return TreeRows(*newest());
        }();
        bool joinFlagged = false;
        for (const QStringList& row : rows)
            joinFlagged = joinFlagged || ((row[Col(PlanColumn::Node)].endsWith(u"Join"_s) ||
                                           row[Col(PlanColumn::Node)] == u"Nested Loop"_s) &&
                                          row[Col(PlanColumn::Flags)].contains(u"more rows than estimated"_s));
        QVERIFY(joinFlagged);
    }

    // A failing statement, one that cannot be explained, one with a parameter: the server's message,
    // no window, and the pending work as it was (a statement that may have run says it was undone).
    void failuresLeavePendingWork_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("analyse");
        QTest::addColumn<QStringList>("pane");
        QTest::newRow("failing during the run")
            << u"update t set id = 1 / (id - 2)"_s << true << QStringList{u"ERROR:  division by zero"_s, kNote};
        QTest::newRow("not explainable")
            << u"commit"_s << false
            << QStringList{u"ERROR:  syntax error at or near \"commit\""_s,
                           u"LINE 1: EXPLAIN (FORMAT JSON, VERBOSE, COSTS) commit"_s,
                           u"                                              ^"_s};
        QTest::newRow("parameter") << u"select * from t where id = $1"_s << false
                                   << QStringList{u"ERROR:  bind message supplies 0 parameters, but prepared "
                                                  u"statement \"\" requires 1"_s};
    }
    void failuresLeavePendingWork()
    {
        QFETCH(QString, sql);
        QFETCH(bool, analyse);
        QFETCH(QStringList, pane);
        f->run(u"insert into t values (3)"_s);
        explain(sql, analyse);
        QCOMPARE(f->user.messages(), QStringList{});
        QCOMPARE(f->paneLines(), pane);
        QCOMPARE(f->recordLabel(), u" Error..."_s);
        QCOMPARE(f->page(), 1);
        QVERIFY(w().plans().windows().isEmpty());
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(idsInSession(), u"1,2,3"_s);
        QCOMPARE(f->database->SQLTransaction1.pendingStatementCount(), 1);
    }

    // Escape cancels a long Explain analyze like any statement; the savepoint takes it back and the
    // pending INSERT survives. A server that goes away meanwhile takes the pending work with it, and
    // says so.
    void cancelledOrCutOff_data()
    {
        QTest::addColumn<bool>("terminate");
        QTest::addColumn<QStringList>("pane");
        QTest::newRow("Escape") << false << QStringList{kCancelled, kNote};
        QTest::newRow("connection lost")
            << true << QStringList{kLost, u"FATAL:  terminating connection due to administrator command"_s};
    }
    void cancelledOrCutOff()
    {
        QFETCH(bool, terminate);
        QFETCH(QStringList, pane);
        f->run(u"insert into t values (3)"_s);
        const int backend = pid();
        Ticker ticker([&] {
            if (!w().inputGuard().showingWait() || activity(u"state"_s, backend) != u"active"_s)
                return false;
            if (terminate)
                db->exec(u"SELECT pg_terminate_backend(%1)"_s.arg(backend));
            else
                QTest::keyClick(editor(), Qt::Key_Escape);
            return true;
        });
        explain(u"update t set id = 7 where id = (select 1 from pg_sleep(30))"_s, true);
        QVERIFY(ticker.done);
        QCOMPARE(f->paneLines(), pane);
        QVERIFY(w().plans().windows().isEmpty());
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(f->database->DBConnection.connected(), !terminate);
        if (terminate) {
            explain(u"select 1"_s, false);
            QCOMPARE(f->user.messages(), QStringList{"There is no connection..."});
            return;
        }
        QCOMPARE(idsInSession(), u"1,2,3"_s);
    }

    // A plan of 5,000 nodes opens and stays usable: a node far down shows its properties.
    void bigPlan()
    {
        QStringList parts;
        for (int i = 0; i < 5000; ++i)
            parts << u"select %1"_s.arg(i);
        explain(parts.join(u" union all "_s), false);
        PlanWindow* window = newest();
        QVERIFY(window);
        QCOMPARE(int(window->model().plan().nodes().size()), 5001);
        const QModelIndex last = window->model().indexOf(5000);
        window->tree()->setCurrentIndex(last);
        window->tree()->scrollTo(last);
        QCOMPARE(window->properties()->topLevelItem(0)->text(0), u"Async Capable"_s);
        bool output = false;
        for (int i = 0; i < window->properties()->topLevelItemCount(); ++i)
            output = output || (window->properties()->topLevelItem(i)->text(0) == u"Output"_s &&
                                window->properties()->topLevelItem(i)->text(1) == u"4999"_s);
        QVERIFY(output);
        // Nothing drawn outside the screen it opens on.
        const QRect room = window->screen()->availableGeometry();
        QVERIFY(window->width() <= room.width() && window->height() <= room.height());
    }

    // Properties that this program does not know (a newer server's) are kept and shown with the rest.
    void unknownProperties()
    {
        auto plan = std::make_shared<const QueryPlan>(QueryPlan::fromJson(
            R"([{"Plan": {"Node Type": "Teleport Scan", "Total Cost": 1.5, "Plan Rows": 3,
                "Wormhole": {"Radius": 2, "Stable": true}}, "Carbon Footprint": 0.5}])"));
        PlanWindow window(plan, u"select 1"_s, [] { return QString(); }, f->user);
        window.show();
        QTreeWidget* properties = window.properties();
        QStringList keys;
        for (int i = 0; i < properties->topLevelItemCount(); ++i)
            keys << properties->topLevelItem(i)->text(0);
        QCOMPARE(keys, (QStringList{"Node Type", "Plan Rows", "Total Cost", "Wormhole"}));
        QCOMPARE(properties->topLevelItem(3)->child(1)->text(1), u"true"_s);
        QCOMPARE(TreeRows(window)[0][Col(PlanColumn::Node)], u"Teleport Scan"_s);
        QVERIFY(window.summary()->text().contains(u"Carbon Footprint: 0.5"_s));
    }

    // The evidence: the sample database's partitioned payment table, read by parallel workers: the
    // Gather names its workers, the Parallel Append holds one scan for each partition.
    void parallelWorkersAndPartitions()
    {
        const QString folder = qEnvironmentVariable("TOVALIN_TESTDATA") + u"/pagila"_s;
        TestDatabase pagila(u"planpagila"_s);
        for (const char* file : {"pagila-schema.sql", "pagila-data.sql"}) {
            QProcess psql;
            psql.start(u"psql"_s, {"-q", "-v", "ON_ERROR_STOP=1", "-d", pagila.name(), "-f",
                                   folder + QLatin1Char('/') + QLatin1String(file)});
            QVERIFY(psql.waitForFinished(300000));
            QVERIFY2(psql.exitCode() == 0, psql.readAllStandardError().constData());
        }
        // A table this small is read by workers only when they cost nothing.
        pagila.exec(u"ALTER DATABASE %1 SET parallel_setup_cost = 0; ALTER DATABASE %1 SET parallel_tuple_cost = 0; "
                    u"ALTER DATABASE %1 SET min_parallel_table_scan_size = 0"_s.arg(pagila.name()));
        f->database->DBConnection.close();
        f->connectTo(pagila);
        explain(u"select count(*) from payment"_s, true);
        QVERIFY(newest());
        const PlanWindow& window = *newest();
        const QueryPlan& plan = window.model().plan();
        int gather = -1, append = -1;
        for (int i = 0; i < int(plan.nodes().size()); ++i) {
            if (plan.nodes()[i].label.startsWith(u"Gather (workers: 2 planned, "_s))
                gather = i;
            if (plan.nodes()[i].label == u"Parallel Append"_s)
                append = i;
        }
        QVERIFY(gather >= 0 && append > gather);
        QStringList partitions;
        for (int child : plan.nodes()[append].children) {
            QCOMPARE(plan.nodes()[child].label, u"Parallel Seq Scan"_s);
            partitions << plan.nodes()[child].object.section(u' ', 0, 0);
        }
        partitions.sort();
        QCOMPARE(partitions, (QStringList{"public.payment_p2022_01", "public.payment_p2022_02", "public.payment_p2022_03",
                                          "public.payment_p2022_04", "public.payment_p2022_05", "public.payment_p2022_06",
                                          "public.payment_p2022_07"}));
        f->database->DBConnection.close();
    }
};

TOVALIN_WINDOW_TEST_MAIN(PlanWindowTest)
#include "tst_plan_window.moc"
