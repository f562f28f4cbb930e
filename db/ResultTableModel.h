#pragma once

#include <QAbstractTableModel>

class PgQuery;

// The grid's view of a query: every cell is read in place from the query's row store when the grid asks
// for it, in the query's current order, so a million-row result costs no copy at all. Rows show as
// they arrive. A long value is shown (and its tooltip) as its first few thousand characters and an
// ellipsis, so that painting a screen of megabyte values stays quick; WholeValueRole gives all of it.
class ResultTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int WholeValueRole = Qt::UserRole + 1;
    // Characters of a value that the grid paints.
    static constexpr int ShownCharacters = 3000;

    explicit ResultTableModel(PgQuery& query, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    PgQuery& query() const { return query_; }

private:
    void reset();
    void rowsArrived(int rows);
    PgQuery& query_;
    int rows_ = 0;
    int columns_ = 0;
};
