#pragma once

#include <QAbstractTableModel>

class PgQuery;

// The grid's view of a query: every cell is read from the libpq result when the grid asks for it,
// in the query's current order, so a million-row result costs no copy at all.
class ResultTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ResultTableModel(PgQuery& query, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    PgQuery& query() const { return query_; }

private:
    void reset();
    PgQuery& query_;
    int rows_ = 0;
    int columns_ = 0;
};
