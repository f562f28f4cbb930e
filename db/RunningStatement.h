#pragma once

#include "db/CancelRequest.h"
#include "db/PgConnection.h"

// Marks the connection busy for one exchange with the server (or the connection attempt), and tells
// the watch when the wait begins and ends.
class RunningStatement final {
public:
    RunningStatement(PgConnection& connection, bool statement)
        : connection_(connection), statement_(statement)
    {
        if (statement_) {
            connection_.busy_ = true;
            connection_.cancelRequested_ = connection_.abandoned_ = false;
        }
        if (connection_.watch_.started)
            connection_.watch_.started();
    }
    ~RunningStatement()
    {
        if (statement_) {
            connection_.busy_ = false;
            connection_.cancelling_.reset();
        }
        if (connection_.watch_.finished)
            connection_.watch_.finished();
    }
    RunningStatement(const RunningStatement&) = delete;
    RunningStatement& operator=(const RunningStatement&) = delete;

private:
    PgConnection& connection_;
    bool statement_;
};
