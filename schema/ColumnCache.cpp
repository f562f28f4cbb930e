#include "schema/ColumnCache.h"

#include "db/PgConnection.h"

quint64 ColumnCache::connectionStamp() const
{
    return connection_.schemaStamp();
}

std::vector<QStringList> ColumnCache::columnNamesOfEach(const QStringList& tables)
{
    std::vector<QStringList> columns(tables.size());
    if (tables.isEmpty())
        return columns;
    if (stale())
        forget();
    QStringList unknown;
    for (const QString& table : tables)
        if (!upperNames_.contains(table) && !unknown.contains(table))
            unknown.append(table);
    if (!columns_ || !unknown.isEmpty()) {
        const bool columnsToo = !columns_;
        PgConnection::ColumnListing listing = connection_.listColumns(unknown, columnsToo);
        upperNames_.insert(listing.upperNames);
        if (columnsToo) {
            columns_ = std::move(listing.byUpperName);
            stamp_ = connectionStamp();
        }
    }
    for (qsizetype i = 0; i < tables.size(); ++i) {
        const auto found = columns_->constFind(upperNames_.value(tables[i]));
        if (found != columns_->constEnd())
            columns[i] = *found;
    }
    return columns;
}

void ColumnCache::forget()
{
    columns_.reset();
    upperNames_.clear();
}
