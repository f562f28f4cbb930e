#pragma once

#include "db/PgHandles.h"

#include <QString>

// Receives the rows of a row set while they arrive, one result at a time.
class RowSink {
public:
    virtual ~RowSink() = default;
    // A row set begins, with the columns of `description`; rows of an earlier set of the same text are
    // not the answer.
    virtual void begin(const PGresult* description) = 0;
    // One row in single-row mode; every row of the set when libpq did not take that mode.
    virtual void rows(const PGresult* result) = 0;
    // Everything that has arrived so far has been handed over; more is being waited for. True when
    // that made something new to show, which the window then gets to paint at once.
    virtual bool caughtUp() = 0;
};

// Reads every result of one text sent on a non-blocking connection through to its end, waiting for the
// server through the event loop. The last result is the answer and the first error wins; a COPY is
// always brought to its end, so that the connection never stays in a copy state. With a sink, the rows
// go to it as they arrive instead of piling up in libpq.
class ResultCollector final {
public:
    ResultCollector(PGconn* conn, RowSink* sink) : conn_(conn), sink_(sink) {}

    // Sends what libpq still holds of the text; false when the link broke.
    bool flush();
    // Collects until libpq has nothing more for the text; false when the link broke on the way (or the
    // server offered a replication stream, which is of no use here).
    bool collect();

    PgResultHandle answer;
    QString error;             // the first failure's text, as the server or libpq words it
    QString sqlState;          // and its SQLSTATE, when the server gave one
    int statementPosition = 0; // and where in the text, in characters from 1, when the server said

private:
    bool awaitInput();
    bool take(PGresult* raw);
    bool drainCopyOut();
    bool endCopyIn();

    PGconn* conn_;
    RowSink* sink_;
    bool inRowSet_ = false;
};

// libpq's text without the line break that it ends its messages with.
QString MessageText(const char* message);
