#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <vector>

// One node of a plan, with what the tree shows of it worked out once.
struct PlanNode {
    int parent = -1;          // index of the parent node, -1 for the top
    int row = 0;              // its place among the parent's children
    std::vector<int> children;
    // Everything the server said of the node but its children, properties this program does not
    // know included (a newer server's).
    QJsonObject properties;

    QString label;  // "Parallel Seq Scan", "InitPlan 1 (returns $0): Aggregate"...
    QString object; // the relation, index, CTE, function or alias it works on
    QString joinType;
    double estimatedRows = 0; // per loop
    double totalCost = 0;
    double ownCost = 0; // its total cost less that of its children
    // Measured (Explain analyze): the node ran at least once.
    bool executed = false;
    bool neverExecuted = false;
    double actualRows = 0; // per loop, as the server averages it
    double loops = 0;
    double totalTime = 0; // milliseconds over all loops, its children's included
    double ownTime = 0;   // less the children's; never below 0 (parallel workers overlap in time)
    bool hasBuffers = false;
    qint64 sharedHit = 0, sharedRead = 0;
    // How far the actual rows are from the estimate: at least 1; 0 when not measured.
    double misestimate = 0;
    bool underestimated = false; // more rows came than the planner thought
};

// The plan of one statement as the server's EXPLAIN (FORMAT JSON) gives it: its nodes in the order of
// the tree (each node before its children), the costliest of them, and what the server says of the
// statement as a whole.
class QueryPlan final {
public:
    // Raises DbError in plain words when the text is no plan (or nested deeper than Qt's JSON reader
    // goes: 1,024 levels, about 500 nodes one inside the other).
    static QueryPlan fromJson(const QByteArray& json);

    // A measured ratio of actual to estimated rows from this on is flagged.
    static constexpr double kMisestimateFlag = 10.0;

    const std::vector<PlanNode>& nodes() const { return nodes_; }
    // Measured by Explain analyze: times and actual rows instead of costs.
    bool analysed() const { return analysed_; }
    // The node with the largest own time (own cost when not analysed); -1 for an empty plan.
    int costliest() const { return costliest_; }
    bool flagged(int node) const { return nodes_[node].misestimate >= kMisestimateFlag; }
    // Planning and execution time, triggers, JIT, and every other property of the statement as a
    // whole, one line each.
    const QStringList& summary() const { return summary_; }

private:
    std::vector<PlanNode> nodes_;
    QStringList summary_;
    int costliest_ = -1;
    bool analysed_ = false;
};

// The columns of the plan's tree.
enum class PlanColumn { Node, Object, Join, EstimatedRows, ActualRows, Total, Own, Buffers, Flags, Count };

QString PlanColumnTitle(const QueryPlan& plan, PlanColumn column);
QString PlanColumnText(const QueryPlan& plan, int node, PlanColumn column);

// A property's value as the properties pane shows it: numbers without needless decimals, lists of plain
// values joined by commas; objects and lists of objects are shown by their parts, so they give "".
QString PlanValueText(const QJsonValue& value);
