// The plan window: from the server's JSON answer in hand to the window on the screen with its tree
// painted, for analysed plans of 100, 1,000 and 5,000 nodes (a tree of hash joins over scans, each node
// with the properties a PostgreSQL 15 server writes for EXPLAIN (ANALYZE, VERBOSE, BUFFERS)). The
// goals: 1,000 nodes within 50 ms, and a cost that grows in step with the plan.
//   scripts/bench-one.sh bench_window_plan [runs]
#include "BenchSupport.h"
#include "common/Interaction.h"
#include "support/ScriptedInteraction.h"
#include "workbench/QueryPlan.h"
#include "workbench/ui/PlanWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// One node and, for a join, the `count` - 1 nodes under it, split between its two sides.
void AppendNode(QByteArray& json, int count, int& serial, const char* relationship)
{
    const int id = serial++;
    const QByteArray n = QByteArray::number(id);
    const bool join = count > 1;
    json += R"({"Node Type": ")";
    json += join ? "Hash Join" : "Seq Scan";
    json += R"(", "Parent Relationship": ")";
    json += relationship;
    json += R"(", "Parallel Aware": false, "Async Capable": false, "Startup Cost": 0.00, "Total Cost": )";
    json += QByteArray::number(count * 12.5, 'f', 2);
    json +=
        R"(, "Plan Rows": )" + QByteArray::number(100 + id % 900) +
        R"(, "Plan Width": 36, "Actual Startup Time": 0.012, "Actual Total Time": )" +
        QByteArray::number(count * 0.25, 'f', 3) + R"(, "Actual Rows": )" +
        QByteArray::number(50 + id % 5000) + R"(, "Actual Loops": 1, "Output": ["t)" + n + R"(.id", "t)" + n +
        R"(.name", "t)" + n + R"(.created"], "Shared Hit Blocks": )" + QByteArray::number(id * 3) +
        R"(, "Shared Read Blocks": 2, "Shared Dirtied Blocks": 0, "Shared Written Blocks": 0, )"
        R"("Local Hit Blocks": 0, "Local Read Blocks": 0, "Temp Read Blocks": 0, "Temp Written Blocks": 0)";
    if (!join) {
        json += R"(, "Relation Name": "table_)" + n + R"(", "Schema": "public", "Alias": "t)" + n +
                R"(", "Filter": "t)" + n + R"(.id > 10", "Rows Removed by Filter": 10})";
        return;
    }
    json += R"(, "Join Type": "Inner", "Inner Unique": false, "Hash Cond": "a.id = b.id", "Plans": [)";
    const int left = (count - 1 + 1) / 2, right = count - 1 - left;
    AppendNode(json, left, serial, "Outer");
    if (right > 0) {
        json += ',';
        AppendNode(json, right, serial, "Inner");
    }
    json += "]}";
}

QByteArray Plan(int nodes)
{
    QByteArray json = R"([{"Plan": )";
    int serial = 0;
    AppendNode(json, nodes, serial, "Outer");
    json += R"(, "Planning": {"Shared Hit Blocks": 12, "Shared Read Blocks": 0}, "Planning Time": 1.25, )"
            R"("Triggers": [], "Execution Time": 250.5}])";
    return json;
}

// Counts the paints of the tree, so that "shown" means drawn.
class PaintWatch final : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    ScriptedInteraction user;
    std::printf("%8s %12s %10s %10s %12s %14s\n", "nodes", "JSON bytes", "read ms", "window ms", "median ms",
                "us per node");
    for (int nodes : {100, 1000, 5000}) {
        const QByteArray json = Plan(nodes);
        std::vector<double> times, reads;
        for (int run = 0; run < runs + 1; ++run) {
            QElapsedTimer timer;
            timer.start();
            auto plan = std::make_shared<const QueryPlan>(QueryPlan::fromJson(json));
            const double read = double(timer.nsecsElapsed()) / 1e6;
            auto* window = new PlanWindow(
                plan, QStringLiteral("select ..."), [] { return QString(); }, user);
            PaintWatch watch;
            window->tree()->viewport()->installEventFilter(&watch);
            window->show();
            while (!watch.painted)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            if (run > 0) { // the first run warms the caches of Qt's style and fonts
                times.push_back(ms);
                reads.push_back(read);
            }
            if (int(plan->nodes().size()) != nodes)
                return 1;
            window->tree()->viewport()->removeEventFilter(&watch);
            delete window;
        }
        const double median = Median(times), read = Median(reads);
        std::printf("%8d %12lld %10.2f %10.2f %12.2f %14.2f\n", nodes, qlonglong(json.size()), read,
                    median - read, median, median * 1000.0 / nodes);
    }
    return 0;
}
