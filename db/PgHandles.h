#pragma once

#include <libpq-fe.h>
#include <memory>

// Owning handles for libpq objects: nothing outside these deleters calls PQfinish, PQclear or
// PQfreeCancel.
struct PgConnDeleter {
    void operator()(PGconn* conn) const { PQfinish(conn); }
};
struct PgResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
struct PgCancelDeleter {
    void operator()(PGcancel* cancel) const { PQfreeCancel(cancel); }
};

using PgConnHandle = std::unique_ptr<PGconn, PgConnDeleter>;
using PgCancelHandle = std::unique_ptr<PGcancel, PgCancelDeleter>;
// Shared, because a result stays readable by the grid while the query that produced it moves on.
using PgResultHandle = std::shared_ptr<PGresult>;

inline PgResultHandle AdoptResult(PGresult* result)
{
    return PgResultHandle(result, PgResultDeleter{});
}
