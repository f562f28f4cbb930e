#include "db/ResultCollector.h"

#include "db/SocketWait.h"

#include <cstdlib>

namespace {
const char kCopyRefused[] = "COPY FROM STDIN is not supported here: this program sends no data to the server";
} // namespace

QString MessageText(const char* message)
{
    QString text = QString::fromUtf8(message ? message : "");
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

bool ResultCollector::flush()
{
    for (;;) {
        const int pending = PQflush(conn_);
        if (pending == 0)
            return true;
        if (pending < 0)
            return false;
        // The server may answer before it has read everything; reading meanwhile keeps both sides moving.
        if (WaitForSocket(PQsocket(conn_), SocketWaitFor::ReadOrWrite) == SocketReady::Readable &&
            !PQconsumeInput(conn_))
            return false;
    }
}

bool ResultCollector::awaitInput()
{
    const int socket = PQsocket(conn_);
    if (socket < 0)
        return false;
    const bool news = sink_ && sink_->caughtUp();
    if (!SocketReadable(socket))
        WaitForSocket(socket, SocketWaitFor::Read);
    else if (news)
        LetEventsRun();
    else
        LetEventsRunNowAndThen();
    return PQconsumeInput(conn_) == 1;
}

bool ResultCollector::collect()
{
    for (;;) {
        // PQgetResult never blocks here: it is only asked once libpq has parsed a whole answer.
        while (!PQisBusy(conn_)) {
            PGresult* raw = PQgetResult(conn_);
            if (!raw)
                return PQstatus(conn_) != CONNECTION_BAD;
            if (!take(raw))
                return false;
        }
        if (PQstatus(conn_) == CONNECTION_BAD || !awaitInput())
            return false;
    }
}

bool ResultCollector::take(PGresult* raw)
{
    PgResultHandle result = AdoptResult(raw);
    switch (PQresultStatus(raw)) {
    case PGRES_SINGLE_TUPLE:
        if (!inRowSet_)
            sink_->begin(raw);
        inRowSet_ = true;
        sink_->rows(raw);
        return true;
    case PGRES_TUPLES_OK:
        // In single-row mode this closes the set with no rows of its own; otherwise it holds them all.
        if (sink_) {
            if (!inRowSet_)
                sink_->begin(raw);
            if (PQntuples(raw) > 0)
                sink_->rows(raw);
        }
        inRowSet_ = false;
        answer = std::move(result);
        return true;
    case PGRES_COPY_IN:
        return endCopyIn();
    case PGRES_COPY_OUT:
        return drainCopyOut();
    case PGRES_COPY_BOTH:
        // Only replication connections enter this state; such a connection is of no use here.
        return false;
    case PGRES_BAD_RESPONSE:
    case PGRES_NONFATAL_ERROR:
    case PGRES_FATAL_ERROR:
        if (error.isEmpty()) {
            error = MessageText(PQresultErrorMessage(raw));
            sqlState = QString::fromLatin1(PQresultErrorField(raw, PG_DIAG_SQLSTATE));
            if (const char* position = PQresultErrorField(raw, PG_DIAG_STATEMENT_POSITION))
                statementPosition = std::atoi(position);
        }
        inRowSet_ = false;
        return true;
    default:
        answer = std::move(result);
        return true;
    }
}

// libpq ends a COPY begun by the extended protocol with the Sync that protocol needs, so both
// protocols end here.
bool ResultCollector::endCopyIn()
{
    for (;;) {
        const int queued = PQputCopyEnd(conn_, kCopyRefused);
        if (queued < 0)
            return false;
        // Nothing queued: libpq's buffer is full, and sending makes room.
        if (!flush())
            return false;
        if (queued > 0)
            return true;
    }
}

bool ResultCollector::drainCopyOut()
{
    for (;;) {
        char* buffer = nullptr;
        const int got = PQgetCopyData(conn_, &buffer, 1);
        if (got > 0) {
            PQfreemem(buffer);
            continue;
        }
        if (got < 0) // -1: the copy is done, -2: it failed; PQgetResult tells which
            return true;
        if (!awaitInput())
            return false;
    }
}
