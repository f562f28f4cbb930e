#include "db/LookupsOnly.h"

#include "db/DbError.h"
#include "db/PgConnection.h"

namespace {
bool InTransaction(const PgConnection& connection)
{
    return connection.connected() && PQtransactionStatus(connection.handle()) != PQTRANS_IDLE;
}
} // namespace

LookupsOnly::LookupsOnly(PgConnection& connection)
    : connection_(connection), inTransactionBefore_(InTransaction(connection))
{
}

LookupsOnly::~LookupsOnly()
{
    PgTransaction& transaction = connection_.transaction();
    if (inTransactionBefore_ || !InTransaction(connection_) || connection_.busy() ||
        transaction.pendingStatementCount() > 0)
        return;
    try {
        transaction.rollbackRetaining();
    } catch (const DbError&) {
        // A connection lost here is told by the next command; the lookups' own failure, if any, is
        // the one being reported.
    }
}
