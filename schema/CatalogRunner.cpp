/*
 * Runs catalog texts and leaves their rows on the shared auxiliary query, so each lookup replaces
 * the rows of the one before. RunCatalogQuery() sends a single text, while CatalogLookups takes
 * the answers of a pipeline one by one.
 */
#include "schema/CatalogRunner.h"

#include "db/UDMdb.h"

void RunCatalogQuery(TDMdb& database, const QString& catalogText)
{
    PgQuery& query = database.SQLAny;
    query.close();
    query.clearSql();
    query.setSql(catalogText);
    database.DBConnection.runInSavepoint([&] { query.openSingle(); });
}

namespace {
std::vector<QString> TextsOf(const std::vector<Lookup>& lookups)
{
    std::vector<QString> texts;
    texts.reserve(lookups.size());
    for (const Lookup& lookup : lookups)
        texts.push_back(lookup.text);
    return texts;
}
} // namespace

// texts_ is declared before pipeline_, so the texts are copied before the lookups are moved away.
CatalogLookups::CatalogLookups(TDMdb& database, std::vector<Lookup> lookups)
    : database_(database), texts_(TextsOf(lookups)), pipeline_(database.DBConnection, std::move(lookups))
{
}

void CatalogLookups::next()
{
    PgQuery& query = database_.SQLAny;
    query.close();
    query.clearSql();
    // The index moves on before the pipeline can throw, so a failed lookup still uses up its text.
    const std::size_t at = next_++;
    const PgResultHandle result = pipeline_.next();
    query.openFrom(texts_[at], result.get());
}

ColumnTypeRow ColumnTypeRowOf(const PgQuery& query)
{
    ColumnTypeRow row;
    row.name = query.asString(0);
    row.dataType = query.asString(1);
    if (!query.isNull(2))
        row.maxLength = query.asString(2);
    if (!query.isNull(3))
        row.precision = query.asInteger(3);
    if (!query.isNull(4))
        row.scale = query.asInteger(4);
    return row;
}
