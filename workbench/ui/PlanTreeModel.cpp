/*
 * Presents the nodes of a query plan to Qt views as a tree whose single top row is node 0. An
 * index carries its node's position in the plan's node list as its internal id, so nodeAt and
 * indexOf convert between the two and the other methods start from that number. Cell text is made
 * by PlanColumnText when a view asks for it. The model signals no changes, so the plan must stay
 * as it was when the view was attached.
 */
#include "workbench/ui/PlanTreeModel.h"

#include <QFont>

namespace {
constexpr int kColumns = int(PlanColumn::Count);

bool Numeric(PlanColumn column)
{
    return column == PlanColumn::EstimatedRows || column == PlanColumn::ActualRows || column == PlanColumn::Total ||
           column == PlanColumn::Own || column == PlanColumn::Buffers;
}
} // namespace

PlanTreeModel::PlanTreeModel(std::shared_ptr<const QueryPlan> plan, QObject* parent)
    : QAbstractItemModel(parent), plan_(std::move(plan))
{
}

int PlanTreeModel::nodeAt(const QModelIndex& index) const
{
    return index.isValid() ? int(index.internalId()) : -1;
}

QModelIndex PlanTreeModel::indexOf(int node, int column) const
{
    if (node < 0 || node >= int(plan_->nodes().size()))
        return {};
    // The row comes from the node itself. It must match the node's place in its parent's children,
    // or parent() and index() would give different indexes for one node.
    return createIndex(plan_->nodes()[node].row, column, quintptr(node));
}

QModelIndex PlanTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= kColumns)
        return {};
    if (!parent.isValid())
        return row == 0 && !plan_->nodes().empty() ? createIndex(0, column, quintptr(0)) : QModelIndex();
    const std::vector<int>& children = plan_->nodes()[nodeAt(parent)].children;
    if (row >= int(children.size()))
        return {};
    return createIndex(row, column, quintptr(children[row]));
}

QModelIndex PlanTreeModel::parent(const QModelIndex& child) const
{
    const int node = nodeAt(child);
    if (node < 0)
        return {};
    // A negative parent number becomes an invalid index in indexOf, which is how Qt knows a
    // top-level item. The column defaults to 0, the one column that rowCount gives children.
    return indexOf(plan_->nodes()[node].parent);
}

int PlanTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return plan_->nodes().empty() ? 0 : 1;
    if (parent.column() != 0)
        return 0;
    return int(plan_->nodes()[nodeAt(parent)].children.size());
}

int PlanTreeModel::columnCount(const QModelIndex&) const
{
    return kColumns;
}

QVariant PlanTreeModel::data(const QModelIndex& index, int role) const
{
    const int node = nodeAt(index);
    if (node < 0)
        return {};
    const auto column = PlanColumn(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return PlanColumnText(*plan_, node, column);
    case Qt::ToolTipRole:
        return column == PlanColumn::Node || column == PlanColumn::Object || column == PlanColumn::Flags
                   ? QVariant(PlanColumnText(*plan_, node, column))
                   : QVariant();
    case Qt::TextAlignmentRole:
        return Numeric(column) ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case Qt::FontRole:
        // Marked in the font rather than in a colour of our own, so that it reads in every palette.
        if (node == plan_->costliest() || plan_->flagged(node)) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    default:
        return {};
    }
}

QVariant PlanTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumns)
        return {};
    return PlanColumnTitle(*plan_, PlanColumn(section));
}
