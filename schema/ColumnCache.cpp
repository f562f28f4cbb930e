/*
 * Answers requests for the column names of several tables from a cache, asking the server only for
 * what is not known yet. A repeated request gets the stored answer, and a moved schema stamp first
 * drops everything.
 */
#include "schema/ColumnCache.h"

#include "db/PgConnection.h"

#include <QSet>

quint64 ColumnCache::connectionStamp() const
{
    return connection_.schemaStamp();
}

const std::vector<QStringList>& ColumnCache::columnNamesOfEach(const QStringList& tables)
{
    if (tables.isEmpty()) {
        answer_.clear();
        askedTables_.clear();
        return answer_;
    }
    if (stale())
        forget();
    // Asked again for the same tables (every rebuild of the completion is), nothing has changed since.
    if (columns_ && tables == askedTables_)
        return answer_;
    // A name listed twice in the request is sent once.
    QStringList unknown;
    QSet<QString> seen;
    for (const QString& table : tables)
        if (!upperNames_.contains(table) && !seen.contains(table)) {
            seen.insert(table);
            unknown.append(table);
        }
    if (!columns_ || !unknown.isEmpty()) {
        // The columns of all tables are fetched only while none are held; later listings just
        // resolve new names.
        const bool columnsToo = !columns_;
        PgConnection::ColumnListing listing = connection_.listColumns(unknown, columnsToo);
        upperNames_.insert(listing.upperNames);
        if (columnsToo) {
            columns_ = std::move(listing.byUpperName);
            stamp_ = connectionStamp();
        }
    }
    std::vector<QStringList> columns(tables.size());
    for (qsizetype i = 0; i < tables.size(); ++i) {
        // A table without an entry keeps an empty list, so answer i still belongs to tables[i].
        const auto found = columns_->constFind(upperNames_.value(tables[i]));
        if (found != columns_->constEnd())
            columns[i] = *found;
    }
    askedTables_ = tables;
    answer_ = std::move(columns);
    return answer_;
}

void ColumnCache::forget()
{
    columns_.reset();
    upperNames_.clear();
    askedTables_.clear();
    answer_.clear();
}
