#pragma once

#include "schema/RenderedType.h"

#include <QString>

class TDMdb;
class PgQuery;

// Runs one catalog text on the auxiliary query of the database module, as one statement at most
// (PgQuery::openSingle). The lookup runs under a savepoint of the shared transaction: when it fails,
// the server forgets only the lookup, so the lookups after it still work and the user's uncommitted
// work survives. Raises the failure.
void RunCatalogQuery(TDMdb& database, const QString& catalogText);

// Positions 1 to 5 of the current row of the domains query or the table columns query.
ColumnTypeRow ColumnTypeRowOf(const PgQuery& query);
