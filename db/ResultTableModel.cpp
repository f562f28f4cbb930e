/*
 * Serves a query's rows to a Qt view while keeping only two counts of its own: the rows and
 * columns the view was last told about. Signals from the query either reset the model or extend it
 * at the end. Each cell read is checked against those counts, then against the store, and only
 * then mapped to a stored row.
 */
#include "db/ResultTableModel.h"

#include "db/PgQuery.h"

#include <string_view>

namespace {

// The first `characters` code points of a UTF-8 value and an ellipsis, or the whole value when it is
// no longer; only the bytes shown are decoded.
QString Shown(std::string_view value, int characters)
{
    // Bytes of the form 10xxxxxx continue a code point and aren't counted. The cut falls on the
    // first byte of the code point past the limit, so no character is split: with a limit of 2,
    // "aéb" (61 c3 a9 62) stops at offset 3 and shows "aé" with the ellipsis.
    std::size_t end = 0;
    for (int counted = 0; end < value.size(); ++end) {
        const auto byte = static_cast<unsigned char>(value[end]);
        if ((byte & 0xc0) != 0x80 && counted++ == characters)
            return QString::fromUtf8(value.data(), qsizetype(end)) + QChar(0x2026);
    }
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

} // namespace

ResultTableModel::ResultTableModel(PgQuery& query, QObject* parent)
    : QAbstractTableModel(parent), query_(query)
{
    connect(&query_, &PgQuery::rowsReset, this, &ResultTableModel::reset);
    connect(&query_, &PgQuery::streamStarted, this, &ResultTableModel::reset);
    connect(&query_, &PgQuery::streamAbandoned, this, &ResultTableModel::reset);
    connect(&query_, &PgQuery::rowsArrived, this, &ResultTableModel::rowsArrived);
    // Picks up the counts of a result the query may already hold, since no signal will announce
    // it.
    reset();
}

void ResultTableModel::reset()
{
    beginResetModel();
    rows_ = query_.recordCount();
    columns_ = query_.fieldCount();
    endResetModel();
}

void ResultTableModel::rowsArrived(int rows)
{
    // `rows` is the new total, not an increment: going from 100 to 150 inserts rows 100 to 149. A
    // repeated or smaller total would make an invalid insert range.
    if (rows <= rows_)
        return;
    beginInsertRows(QModelIndex(), rows_, rows - 1);
    rows_ = rows;
    endInsertRows();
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
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != WholeValueRole)
        return {};
    // The store may hold fewer rows than the grid was last told, for the moment between a result being
    // dropped and the grid hearing of it.
    const RowStore* rows = query_.rows();
    if (!rows || index.row() >= rows->rowCount() || index.column() >= rows->columnCount())
        return {};
    // The grid's row is a position in the current order; the store needs the row's own index.
    const int row = query_.rowAt(index.row());
    if (rows->isNull(row, index.column()))
        return {};
    const std::string_view value = rows->value(row, index.column());
    if (role == WholeValueRole)
        return QString::fromUtf8(value.data(), qsizetype(value.size()));
    return Shown(value, ShownCharacters);
}

QVariant ResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < columns_ && section < query_.fieldCount() ? query_.fieldName(section) : QVariant();
    return {};
}

Qt::ItemFlags ResultTableModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
