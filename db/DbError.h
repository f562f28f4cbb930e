#pragma once

#include "common/Outcome.h"

#include <QString>
#include <stdexcept>

// A failure of the database or of the client library. The message is the server's or libpq's text,
// unchanged but for the trailing line break libpq adds, because callers show it to the user as it is.
class DbError final : public std::runtime_error {
public:
    explicit DbError(const QString& message, bool cancelled = false, int statementPosition = 0,
                     const QString& sqlState = {})
        : std::runtime_error(message.toStdString()), failure_{message, sqlState, cancelled},
          statementPosition_(statementPosition)
    {
    }
    const QString& message() const { return failure_.text; }
    // The statement was cancelled at the user's request.
    bool cancelled() const { return failure_.cancelled; }
    // The server's SQLSTATE; empty when the failure is the client library's own.
    const QString& sqlState() const { return failure_.sqlState; }
    const Failure& failure() const { return failure_; }
    // Where in the statement text the server found the error, in characters from 1; 0 when it named none.
    int statementPosition() const { return statementPosition_; }

private:
    Failure failure_;
    int statementPosition_;
};

// The message carried by any exception that reaches a handler, as the user is shown it.
inline QString ErrorText(const std::exception& error)
{
    if (auto* db = dynamic_cast<const DbError*>(&error))
        return db->message();
    return QString::fromUtf8(error.what());
}
