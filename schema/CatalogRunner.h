#pragma once

#include "db/LookupPipeline.h"
#include "schema/RenderedType.h"

#include <QString>

class TDMdb;
class PgQuery;

// Runs one catalog text on the auxiliary query of the database module, as one statement at most
// (PgQuery::openSingle). The lookup runs under a savepoint of the shared transaction: when it fails,
// the server forgets only the lookup, so the lookups after it still work and the user's uncommitted
// work survives. Raises the failure.
void RunCatalogQuery(TDMdb& database, const QString& catalogText);

// The lookups of one step of a refresh, sent to the server together (see LookupPipeline) and taken one
// by one in the order given. Each raises its failure as RunCatalogQuery() does, after the same savepoint
// handling.
class CatalogLookups final {
public:
    CatalogLookups(TDMdb& database, std::vector<Lookup> lookups);
    // Sends every lookup now (LookupPipeline::sendAhead()).
    void sendAhead() { pipeline_.sendAhead(); }
    // The next catalog text's rows, left on the auxiliary query as RunCatalogQuery() leaves them.
    void next();
    // The next lookup's answer as it came.
    PgResultHandle nextResult()
    {
        ++next_;
        return pipeline_.next();
    }

private:
    TDMdb& database_;
    std::vector<QString> texts_;
    std::size_t next_ = 0;
    LookupPipeline pipeline_;
};

// Positions 1 to 5 of the current row of the domains query or the table columns query.
ColumnTypeRow ColumnTypeRowOf(const PgQuery& query);
