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
