#pragma once

#include <QString>
#include <stdexcept>

// A failure of the database or of the client library. The message is the server's or libpq's text,
// unchanged but for the trailing line break libpq adds, because callers show it to the user as it is.
class DbError final : public std::runtime_error {
public:
    explicit DbError(const QString& message, bool cancelled = false, int statementPosition = 0)
        : std::runtime_error(message.toStdString()), text_(message), cancelled_(cancelled),
          statementPosition_(statementPosition)
    {
    }
    const QString& message() const { return text_; }
    // The statement was cancelled at the user's request.
    bool cancelled() const { return cancelled_; }
    // Where in the statement text the server found the error, in characters from 1; 0 when it named none.
    int statementPosition() const { return statementPosition_; }

private:
    QString text_;
    bool cancelled_;
    int statementPosition_;
};

// The message carried by any exception that reaches a handler, as the user is shown it.
inline QString ErrorText(const std::exception& error)
{
    if (auto* db = dynamic_cast<const DbError*>(&error))
        return db->message();
    return QString::fromUtf8(error.what());
}
