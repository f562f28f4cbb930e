#include "db/ResultTableModel.h"

#include "db/PgQuery.h"

#include <libpq-fe.h>

ResultTableModel::ResultTableModel(PgQuery& query, QObject* parent)
    : QAbstractTableModel(parent), query_(query)
{
    connect(&query_, &PgQuery::rowsReset, this, &ResultTableModel::reset);
    reset();
}

void ResultTableModel::reset()
{
    beginResetModel();
    rows_ = query_.recordCount();
    columns_ = query_.fieldCount();
    endResetModel();
}

int ResultTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int ResultTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns_;
}

QVariant ResultTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_ || index.column() >= columns_)
        return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const PGresult* result = query_.result();
    const int row = query_.rowAt(index.row());
    if (PQgetisnull(result, row, index.column()))
        return {};
    return QString::fromUtf8(PQgetvalue(result, row, index.column()),
                             PQgetlength(result, row, index.column()));
}

QVariant ResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < columns_ ? query_.fieldName(section) : QVariant();
    return {};
}

Qt::ItemFlags ResultTableModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
