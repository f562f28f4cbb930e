#pragma once

#include "db/DbError.h"
#include "db/PgHandles.h"
#include "db/RunningStatement.h"

#include <QString>
#include <cstddef>
#include <optional>
#include <vector>

class PgConnection;

// One text of the program's own that a pipeline sends, with or without a savepoint around it.
struct Lookup {
    QString text;
    bool inSavepoint = true;
};

// Runs lookups as PgConnection::runInSavepoint() and executeSingle() would one after another (the same
// texts in the same order, each savepoint begun and released around its own lookup), but sends them
// ahead in libpq's pipeline mode, so that a whole list costs one round trip instead of three per lookup.
// The answers are taken one by one, in order, as they arrive.
//
// A failing lookup makes the server skip the rest of the pipeline. That failure is raised as the
// one-by-one form raises it, after the same ROLLBACK TO SAVEPOINT and RELEASE; only when the lookup
// after it is asked for are the remaining lookups sent again, so a caller that stops asking sends
// nothing more.
//
// While lookups are on their way the connection counts as busy: another statement is refused, and the
// watch hears that the server is working (so the cancel is offered).
class LookupPipeline final {
public:
    LookupPipeline(PgConnection& connection, std::vector<Lookup> lookups);
    ~LookupPipeline();
    LookupPipeline(const LookupPipeline&) = delete;
    LookupPipeline& operator=(const LookupPipeline&) = delete;

    // Sends the lookups now instead of at the first next(), so that the server works while the caller
    // does something else. A failure to send is raised by the next() that follows.
    void sendAhead();
    // The answer of the next lookup; raises its failure as DbError.
    PgResultHandle next();
    bool atEnd() const { return taken_ >= lookups_.size(); }

private:
    enum class Step { Savepoint, Text, Release };
    struct Sent {
        std::size_t lookup;
        Step step;
    };
    struct Failure {
        QString text, sqlState;
        Step step;
    };
    void send();
    PGresult* awaitResult();
    // Reads up to the end of the pipeline and leaves pipeline mode.
    void finish();
    void keepFatalWords(const PGresult* result);
    [[noreturn]] void lose(const QString& reason);

    PgConnection& connection_;
    std::vector<Lookup> lookups_;
    std::vector<PgResultHandle> answers_;
    std::vector<Sent> sent_;
    std::size_t read_ = 0;  // sent steps whose results are in
    std::size_t taken_ = 0; // lookups handed to the caller
    bool inPipeline_ = false;
    QString lastWords_; // the server's last notice, while in pipeline mode
    PQnoticeProcessor previousNotices_ = nullptr;
    std::optional<RunningStatement> running_;
    std::optional<DbError> sendFailure_;
};
