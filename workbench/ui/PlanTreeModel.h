#pragma once

#include "workbench/QueryPlan.h"

#include <QAbstractItemModel>
#include <memory>

// The nodes of a plan as a tree for a view, read in place from the plan: nothing is copied per cell.
class PlanTreeModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit PlanTreeModel(std::shared_ptr<const QueryPlan> plan, QObject* parent = nullptr);

    const QueryPlan& plan() const { return *plan_; }
    // The node an index stands for, or -1.
    int nodeAt(const QModelIndex& index) const;
    QModelIndex indexOf(int node, int column = 0) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::shared_ptr<const QueryPlan> plan_;
};
