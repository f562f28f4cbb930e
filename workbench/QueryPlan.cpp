/*
 * Turns the JSON of a PostgreSQL EXPLAIN into a flat list of plan nodes and the texts that show
 * them. fromJson walks the plan tree, names and measures each node, then in a second pass
 * subtracts the children's totals from their parents to find own time, own cost and the costliest
 * node. Nodes refer to each other by their index in that list, parents before children.
 * PlanColumnTitle and PlanColumnText read the finished plan, and both switch between time and cost
 * on whether it was analysed. A reply that can't be parsed, or that holds no plan, raises DbError.
 */
#include "workbench/QueryPlan.h"

#include "db/DbError.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A key that is absent, or whose value is no string, gives an empty text, so callers test for
// emptiness instead of for the key.
QString Text(const QJsonObject& node, QLatin1StringView key)
{
    return node.value(key).toString();
}

// The name the server's own text form gives a node, which is what people know from psql.
QString NodeLabel(const QJsonObject& node)
{
    QString type = Text(node, "Node Type"_L1);
    const QString strategy = Text(node, "Strategy"_L1);
    // A plan from an INSERT, UPDATE or the like shows the operation itself. An aggregate whose
    // strategy is none of the three below keeps the bare name "Aggregate".
    if (type == "ModifyTable"_L1 && node.contains("Operation"_L1)) {
        type = Text(node, "Operation"_L1);
    } else if (type == "Aggregate"_L1) {
        if (strategy == "Sorted"_L1)
            type = QStringLiteral("GroupAggregate");
        else if (strategy == "Hashed"_L1)
            type = QStringLiteral("HashAggregate");
        else if (strategy == "Mixed"_L1)
            type = QStringLiteral("MixedAggregate");
    } else if (type == "SetOp"_L1) {
        if (strategy == "Hashed"_L1)
            type = QStringLiteral("HashSetOp");
        // Appended after the hash form is chosen, giving for example "HashSetOp Except".
        if (node.contains("Command"_L1))
            type += QLatin1Char(' ') + Text(node, "Command"_L1);
    }
    // The prefixes go on from the inside out: partial mode, then Parallel, then Async. A hashed
    // aggregate in mode Finalize reads "Finalize HashAggregate"; mode Simple is the ordinary case
    // and isn't shown.
    const QString partial = Text(node, "Partial Mode"_L1);
    if (!partial.isEmpty() && partial != "Simple"_L1)
        type = partial + QLatin1Char(' ') + type;
    if (node.value("Parallel Aware"_L1).toBool())
        type = QStringLiteral("Parallel ") + type;
    if (node.value("Async Capable"_L1).toBool())
        type = QStringLiteral("Async ") + type;
    if (Text(node, "Scan Direction"_L1) == "Backward"_L1)
        type += QStringLiteral(" Backward");
    // A Gather reads "Gather (workers: 2 planned, 1 launched)". The launched count exists only
    // once the statement has run, so the bracket is closed separately.
    if (node.contains("Workers Planned"_L1)) {
        type += QStringLiteral(" (workers: %1 planned").arg(node.value("Workers Planned"_L1).toInt());
        if (node.contains("Workers Launched"_L1))
            type += QStringLiteral(", %1 launched").arg(node.value("Workers Launched"_L1).toInt());
        type += QLatin1Char(')');
    }
    // The subplan name goes in front of everything else, since it tells how the parent uses this
    // branch, as in "InitPlan 1: Aggregate".
    const QString subplan = Text(node, "Subplan Name"_L1);
    return subplan.isEmpty() ? type : subplan + QStringLiteral(": ") + type;
}

// An alias equal to the name adds nothing and is dropped. The comparison sees the name as it is
// passed in, with whatever schema or prefix the caller has put before it.
QString WithAlias(const QString& name, const QString& alias)
{
    return alias.isEmpty() || alias == name ? name : name + QLatin1Char(' ') + alias;
}

QString Qualified(const QJsonObject& node, const QString& name)
{
    const QString schema = Text(node, "Schema"_L1);
    return schema.isEmpty() ? name : schema + QLatin1Char('.') + name;
}

// What the node works on, from the first of the keys below that it has. Several of them can't be
// told apart by the name alone, hence the words "function", "CTE" and "tuplestore" in front.
QString NodeObject(const QJsonObject& node)
{
    const QString alias = Text(node, "Alias"_L1);
    QString object;
    if (node.contains("Relation Name"_L1)) {
        const QString relation = Text(node, "Relation Name"_L1);
        // The alias is compared with the bare relation name here, because WithAlias would compare
        // it with "public.orders" and so print "public.orders orders". A real alias gives
        // "public.orders o".
        object = WithAlias(Qualified(node, relation), alias == relation ? QString() : alias);
    } else if (node.contains("Function Name"_L1)) {
        object = WithAlias(QStringLiteral("function ") + Qualified(node, Text(node, "Function Name"_L1)),
                           alias == Text(node, "Function Name"_L1) ? QString() : alias);
    } else if (node.contains("CTE Name"_L1)) {
        object = WithAlias(QStringLiteral("CTE ") + Text(node, "CTE Name"_L1),
                           alias == Text(node, "CTE Name"_L1) ? QString() : alias);
    } else if (node.contains("Tuplestore Name"_L1)) {
        object = WithAlias(QStringLiteral("tuplestore ") + Text(node, "Tuplestore Name"_L1), alias);
    } else if (node.contains("Table Function Name"_L1)) {
        object = WithAlias(Text(node, "Table Function Name"_L1), alias);
    } else {
        // Nodes such as a subquery scan have only an alias; joins and sorts usually have none, and
        // the cell stays empty.
        object = alias;
    }
    // An index scan reads "orders_pkey on public.orders o". A bitmap index scan names no relation,
    // so the index stands alone.
    if (node.contains("Index Name"_L1)) {
        const QString index = Text(node, "Index Name"_L1);
        object = object.isEmpty() ? index : index + QStringLiteral(" on ") + object;
    }
    return object;
}

QString Number(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// Flattens an object or list into one line: "Shared Hit Blocks 12, Shared Read Blocks 0".
QString OneLine(const QJsonValue& value)
{
    // Recurses into nested values and puts an inner object or list in brackets: {"Functions": 4,
    // "Options": {"Inlining": false}} becomes "Functions 4, Options (Inlining false)". QJsonObject
    // iterates in key order, not in the order the server sent.
    if (value.isObject()) {
        QStringList parts;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QJsonValue inner = it.value();
            parts.append(inner.isObject() || inner.isArray() ? it.key() + QStringLiteral(" (") + OneLine(inner) +
                                                                   QLatin1Char(')')
                                                             : it.key() + QLatin1Char(' ') + PlanValueText(inner));
        }
        return parts.join(QStringLiteral(", "));
    }
    if (value.isArray()) {
        QStringList parts;
        for (const QJsonValue& item : value.toArray())
            parts.append(OneLine(item));
        return parts.join(QStringLiteral("; "));
    }
    return PlanValueText(value);
}

QString Milliseconds(const QJsonValue& value)
{
    return Number(value.toDouble(), 3) + QStringLiteral(" ms");
}

// The lines about the statement as a whole: times first, then triggers, JIT and whatever else the
// server reported beside the plan.
QStringList Summary(const QJsonObject& statement, bool analysed)
{
    QStringList lines;
    if (statement.contains("Planning Time"_L1))
        lines.append(QStringLiteral("Planning time: ") + Milliseconds(statement.value("Planning Time"_L1)));
    if (statement.contains("Execution Time"_L1))
        lines.append(QStringLiteral("Execution time: ") + Milliseconds(statement.value("Execution Time"_L1)));
    if (!analysed)
        lines.append(QStringLiteral("Estimates only: the statement did not run."));
    for (const QJsonValue& item : statement.value("Triggers"_L1).toArray()) {
        const QJsonObject trigger = item.toObject();
        QString line = QStringLiteral("Trigger ") + Text(trigger, "Trigger Name"_L1);
        if (trigger.contains("Constraint Name"_L1))
            line += QStringLiteral(" for constraint ") + Text(trigger, "Constraint Name"_L1);
        if (trigger.contains("Relation"_L1))
            line += QStringLiteral(" on ") + Text(trigger, "Relation"_L1);
        line += QStringLiteral(": ") + Milliseconds(trigger.value("Time"_L1)) +
                QStringLiteral(", %1 calls").arg(PlanValueText(trigger.value("Calls"_L1)));
        lines.append(line);
    }
    if (statement.contains("JIT"_L1))
        lines.append(QStringLiteral("JIT: ") + OneLine(statement.value("JIT"_L1)));
    for (auto it = statement.begin(); it != statement.end(); ++it) {
        // These keys have lines of their own above, or are the node tree itself. Any other
        // top-level key is still listed, so that a server reporting something new loses nothing.
        static const QLatin1StringView known[] = {"Plan"_L1, "Planning Time"_L1, "Execution Time"_L1,
                                                  "Triggers"_L1, "JIT"_L1};
        if (std::find(std::begin(known), std::end(known), it.key()) == std::end(known))
            lines.append(it.key() + QStringLiteral(": ") + OneLine(it.value()));
    }
    return lines;
}

// Fills the node's figures from its properties, which must be set before the call. Own time and
// own cost are not set here, as they need the children's totals.
void Measure(PlanNode& node)
{
    const QJsonObject& p = node.properties;
    node.estimatedRows = p.value("Plan Rows"_L1).toDouble();
    node.totalCost = p.value("Total Cost"_L1).toDouble();
    // The server writes this key only for an analysed plan. Present but 0 means that the node was
    // planned and never reached, which differs from a plan that wasn't run at all.
    if (p.contains("Actual Loops"_L1)) {
        node.loops = p.value("Actual Loops"_L1).toDouble();
        node.executed = node.loops > 0;
        node.neverExecuted = !node.executed;
        node.actualRows = p.value("Actual Rows"_L1).toDouble();
        // The server gives the time as an average per loop. Multiplied out, 0.02 ms over 500 loops
        // is 10 ms, which can be set against the other nodes' totals.
        node.totalTime = p.value("Actual Total Time"_L1).toDouble() * node.loops;
    }
    if (p.contains("Shared Hit Blocks"_L1) || p.contains("Shared Read Blocks"_L1)) {
        node.hasBuffers = true;
        // Read as a double because QJsonValue::toInt gives its default for a number outside the
        // int range, and block counts can exceed that.
        node.sharedHit = qint64(p.value("Shared Hit Blocks"_L1).toDouble());
        node.sharedRead = qint64(p.value("Shared Read Blocks"_L1).toDouble());
    }
    if (node.executed && p.contains("Plan Rows"_L1)) {
        // Both per loop; a row count of 0 counts as 1, so that 0 against 1 is no misestimate.
        const double actual = std::max(node.actualRows, 1.0), estimate = std::max(node.estimatedRows, 1.0);
        // The ratio is at least 1 either way, and the flag keeps the direction: 10 rows estimated
        // and 500 found is 50 with underestimated set; 200 estimated and none found is 200 without
        // it.
        node.underestimated = actual > estimate;
        node.misestimate = node.underestimated ? actual / estimate : estimate / actual;
    }
}

} // namespace

QueryPlan QueryPlan::fromJson(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw DbError(QStringLiteral("The server's plan could not be read: %1 (at character %2).")
                          .arg(error.errorString())
                          .arg(error.offset));
    // Anything but an array, or an empty one, ends up as an empty object here and is refused by
    // the next check. Only the first statement is read.
    const QJsonObject statement = document.array().at(0).toObject();
    if (!statement.value("Plan"_L1).isObject())
        throw DbError(QStringLiteral("The server's answer holds no plan."));

    QueryPlan plan;
    // Each node before its children, the children in the server's order; a stack of our own, since a
    // plan may be far deeper than a call stack should go.
    struct Pending {
        QJsonObject node;
        int parent;
    };
    std::vector<Pending> pending{{statement.value("Plan"_L1).toObject(), -1}};
    while (!pending.empty()) {
        Pending next = std::move(pending.back());
        pending.pop_back();
        // The index is taken before the node is added, so it is the new node's own place.
        const int index = int(plan.nodes_.size());
        PlanNode& node = plan.nodes_.emplace_back();
        node.parent = next.parent;
        if (next.parent >= 0) {
            std::vector<int>& siblings = plan.nodes_[next.parent].children;
            node.row = int(siblings.size());
            siblings.push_back(index);
        }
        // Taking the children out leaves the properties with this node's values only, without a
        // copy of the whole subtree in every ancestor.
        const QJsonArray children = next.node.take("Plans"_L1).toArray();
        node.properties = std::move(next.node);
        node.label = NodeLabel(node.properties);
        node.object = NodeObject(node.properties);
        node.joinType = Text(node.properties, "Join Type"_L1);
        Measure(node);
        plan.analysed_ = plan.analysed_ || node.properties.contains("Actual Loops"_L1);
        // Pushed last to first, so that the first child is popped first. For A with children B and
        // D, where B has child C, the list becomes A, B, C, D.
        for (qsizetype i = children.size(); i-- > 0;)
            if (children.at(i).isObject())
                pending.push_back({children.at(i).toObject(), index});
    }

    // Starting below 0 lets the first node win even with a figure of 0, so byCost is always set.
    // On a tie the earlier node stays.
    double mostTime = -1, mostCost = -1;
    int byTime = -1, byCost = -1;
    for (int i = 0; i < int(plan.nodes_.size()); ++i) {
        PlanNode& node = plan.nodes_[i];
        double childTime = 0, childCost = 0;
        for (int child : node.children) {
            childTime += plan.nodes_[child].totalTime;
            childCost += plan.nodes_[child].totalCost;
        }
        // A node's total includes its children's: 12 ms with children of 5 and 4 leaves 3.
        // Children can add up to more than the parent, as under a Limit that stops early, so the
        // result is held at 0.
        node.ownTime = std::max(0.0, node.totalTime - childTime);
        node.ownCost = std::max(0.0, node.totalCost - childCost);
        if (node.executed && node.ownTime > mostTime) {
            mostTime = node.ownTime;
            byTime = i;
        }
        if (node.ownCost > mostCost) {
            mostCost = node.ownCost;
            byCost = i;
        }
    }
    // A plan analysed without timing has no times, so mostTime stays at 0 and the choice falls
    // back to cost.
    plan.costliest_ = plan.analysed_ && mostTime > 0 ? byTime : byCost;
    plan.summary_ = Summary(statement, plan.analysed_);
    return plan;
}

QString PlanColumnTitle(const QueryPlan& plan, PlanColumn column)
{
    const bool measured = plan.analysed();
    switch (column) {
    case PlanColumn::Node:
        return QStringLiteral("Node");
    case PlanColumn::Object:
        return QStringLiteral("Object");
    case PlanColumn::Join:
        return QStringLiteral("Join");
    case PlanColumn::EstimatedRows:
        return QStringLiteral("Estimated rows");
    case PlanColumn::ActualRows:
        return QStringLiteral("Actual rows × loops");
    case PlanColumn::Total:
        return measured ? QStringLiteral("Total time (ms)") : QStringLiteral("Total cost");
    case PlanColumn::Own:
        return measured ? QStringLiteral("Own time (ms)") : QStringLiteral("Own cost");
    case PlanColumn::Buffers:
        return QStringLiteral("Shared hit / read");
    case PlanColumn::Flags:
        return QStringLiteral("Notes");
    case PlanColumn::Count:
        break;
    }
    return QString();
}

// The index must be that of a node in the plan; it isn't checked here. An empty text means that
// the node has no such figure.
QString PlanColumnText(const QueryPlan& plan, int index, PlanColumn column)
{
    const PlanNode& node = plan.nodes()[index];
    const bool measured = plan.analysed();
    switch (column) {
    case PlanColumn::Node:
        return node.label;
    case PlanColumn::Object:
        return node.object;
    case PlanColumn::Join:
        return node.joinType;
    case PlanColumn::EstimatedRows:
        return PlanValueText(node.estimatedRows);
    case PlanColumn::ActualRows:
        // Tested before executed, which is false both for a node never reached and for a plan that
        // wasn't run; only the first gets words.
        if (node.neverExecuted)
            return QStringLiteral("never executed");
        return node.executed ? PlanValueText(node.actualRows) + QStringLiteral(" × ") + PlanValueText(node.loops)
                             : QString();
    case PlanColumn::Total:
        // In an analysed plan a node that did not run stays blank, since a cost under a heading of
        // milliseconds would mislead.
        if (measured)
            return node.executed ? Number(node.totalTime, 3) : QString();
        return Number(node.totalCost, 2);
    case PlanColumn::Own:
        if (measured)
            return node.executed ? Number(node.ownTime, 3) : QString();
        return Number(node.ownCost, 2);
    case PlanColumn::Buffers:
        return node.hasBuffers ? QStringLiteral("%1 / %2").arg(node.sharedHit).arg(node.sharedRead) : QString();
    case PlanColumn::Flags: {
        QStringList notes;
        if (index == plan.costliest())
            notes.append(QStringLiteral("costliest"));
        if (plan.flagged(index))
            notes.append(QStringLiteral("%1× %2 rows than estimated")
                             .arg(Number(node.misestimate, 0),
                                  node.underestimated ? QStringLiteral("more") : QStringLiteral("fewer")));
        return notes.join(QStringLiteral("; "));
    }
    case PlanColumn::Count:
        break;
    }
    return QString();
}

QString PlanValueText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Whole numbers are printed as integers, because QString::number on a double would turn
        // 1234567 into 1.23457e+06. The bound keeps the cast well inside qint64.
        if (std::floor(number) == number && std::fabs(number) < 1e15)
            return QString::number(qint64(number));
        // Three decimals at most, with closing zeros removed: 2.5 is first "2.500", then "2.5".
        QString text = QString::number(number, 'f', 3);
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        return text;
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        QStringList items;
        for (const QJsonValue& item : value.toArray()) {
            // One nested item makes the whole array's text empty, whatever came before it. OneLine
            // is the function that writes out nested values.
            if (item.isObject() || item.isArray())
                return QString();
            items.append(PlanValueText(item));
        }
        return items.join(QStringLiteral(", "));
    }
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Object:
    case QJsonValue::Undefined:
        break;
    }
    return QString();
}
