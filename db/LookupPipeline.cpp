#include "db/LookupPipeline.h"

#include "db/DbError.h"
#include "db/PgConnection.h"
#include "db/ResultCollector.h"
#include "db/RunningStatement.h"
#include "db/SocketWait.h"

namespace {
const char kSavepoint[] = "SAVEPOINT tovalin_lookup";
const char kRelease[] = "RELEASE SAVEPOINT tovalin_lookup";
const char kRollbackTo[] = "ROLLBACK TO SAVEPOINT tovalin_lookup";
const char kQueryCanceled[] = "57014";

// Between two answers of a pipeline libpq reads what the server sends while it awaits no command, and
// hands an error found there to the notice processor: that is where the reason of a server that ends
// the session arrives.
void KeepLastWords(void* pipeline, const char* message)
{
    *static_cast<QString*>(pipeline) = MessageText(message);
}
} // namespace

LookupPipeline::LookupPipeline(PgConnection& connection, std::vector<Lookup> lookups)
    : connection_(connection), lookups_(std::move(lookups)), answers_(lookups_.size())
{
}

LookupPipeline::~LookupPipeline()
{
    // Left before its end (the caller raised something of its own): the rest is read and dropped, so
    // that the connection leaves pipeline mode.
    if (inPipeline_) {
        try {
            finish();
        } catch (const DbError&) {
            // The connection is gone; nothing is left to read.
        }
    }
}

void LookupPipeline::send()
{
    connection_.requireIdle();
    connection_.beginWhenInactive();
    PGconn* conn = connection_.handle();
    lastWords_.clear();
    previousNotices_ = PQsetNoticeProcessor(conn, KeepLastWords, &lastWords_);
    // Something to read while no command is out: a server about to end the session says why first.
    // Read now, those words would be lost with the link once the pipeline is on its way.
    if (SocketReadable(PQsocket(conn)) &&
        (!PQconsumeInput(conn) || (PQisBusy(conn), lastWords_.startsWith(QLatin1String("FATAL")))))
        lose(MessageText(PQerrorMessage(conn)));
    if (!PQenterPipelineMode(conn)) {
        PQsetNoticeProcessor(conn, previousNotices_, nullptr);
        throw DbError(MessageText(PQerrorMessage(conn)));
    }
    inPipeline_ = true;
    running_.emplace(connection_, true);
    sent_.clear();
    read_ = 0;
    auto queue = [&](const QByteArray& text, std::size_t lookup, Step step) {
        if (!PQsendQueryParams(conn, text.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0))
            lose(MessageText(PQerrorMessage(conn)));
        sent_.push_back({lookup, step});
    };
    for (std::size_t i = taken_; i < lookups_.size(); ++i) {
        if (lookups_[i].inSavepoint)
            queue(kSavepoint, i, Step::Savepoint);
        queue(lookups_[i].text.toUtf8(), i, Step::Text);
        if (lookups_[i].inSavepoint)
            queue(kRelease, i, Step::Release);
        // The server holds its answers back until a flush or the end; asking for one after each lookup
        // lets every answer come as soon as it is ready.
        PQsendFlushRequest(conn);
    }
    if (!PQpipelineSync(conn))
        lose(MessageText(PQerrorMessage(conn)));
    // A link that broke meanwhile is noticed while reading, where the server's own last words (a FATAL
    // message that arrived before it closed the link) are taken first.
    ResultCollector sender(conn, nullptr);
    sender.flush();
}

PGresult* LookupPipeline::awaitResult()
{
    PGconn* conn = connection_.handle();
    for (;;) {
        if (!PQisBusy(conn))
            return PQgetResult(conn);
        const int socket = PQsocket(conn);
        if (PQstatus(conn) == CONNECTION_BAD || socket < 0)
            lose(MessageText(PQerrorMessage(conn)));
        if (SocketReadable(socket))
            LetEventsRunNowAndThen();
        else
            WaitForSocket(socket, SocketWaitFor::Read);
        if (!PQconsumeInput(conn))
            lose(MessageText(PQerrorMessage(conn)));
    }
}

void LookupPipeline::lose(const QString& reason)
{
    const QString why = lastWords_.startsWith(QLatin1String("FATAL")) ? lastWords_ : reason;
    inPipeline_ = false;
    if (PGconn* conn = connection_.handle())
        PQsetNoticeProcessor(conn, previousNotices_, nullptr);
    running_.reset();
    connection_.loseConnection(why);
}

void LookupPipeline::keepFatalWords(const PGresult* result)
{
    // The server's reason for ending the session, should the link turn out to be gone when the rest of
    // the pipeline is read; it may come as the answer to any step, a skipped one too.
    if (const QString text = MessageText(PQresultErrorMessage(result)); text.startsWith(QLatin1String("FATAL")))
        lastWords_ = text;
}

void LookupPipeline::finish()
{
    PGconn* conn = connection_.handle();
    // The steps still unread were skipped by the server; each ends with the null result of libpq.
    for (; read_ < sent_.size(); ++read_)
        while (PGresult* raw = awaitResult()) {
            keepFatalWords(raw);
            AdoptResult(raw);
        }
    for (;;) {
        PGresult* raw = awaitResult();
        if (!raw)
            continue;
        keepFatalWords(raw);
        const bool sync = PQresultStatus(raw) == PGRES_PIPELINE_SYNC;
        PQclear(raw);
        if (sync)
            break;
    }
    if (!PQexitPipelineMode(conn))
        lose(MessageText(PQerrorMessage(conn)));
    PQsetNoticeProcessor(conn, previousNotices_, nullptr);
    inPipeline_ = false;
    connection_.afterStatement();
    running_.reset();
}

void LookupPipeline::sendAhead()
{
    if (inPipeline_ || atEnd())
        return;
    try {
        send();
    } catch (const DbError& error) {
        sendFailure_ = error;
    }
}

PgResultHandle LookupPipeline::next()
{
    if (atEnd())
        return {};
    if (sendFailure_) {
        const DbError failure = *sendFailure_;
        sendFailure_.reset();
        throw failure;
    }
    if (!inPipeline_)
        send();
    const std::size_t lookup = taken_;
    const bool cancelRequested = connection_.cancelRequested();
    std::optional<Failure> failure;
    while (read_ < sent_.size() && sent_[read_].lookup == lookup) {
        const Step step = sent_[read_].step;
        PgResultHandle answer;
        while (PGresult* raw = awaitResult()) {
            PgResultHandle result = AdoptResult(raw);
            switch (PQresultStatus(raw)) {
            case PGRES_FATAL_ERROR:
            case PGRES_NONFATAL_ERROR:
            case PGRES_BAD_RESPONSE:
                keepFatalWords(raw);
                if (PQstatus(connection_.handle()) == CONNECTION_BAD)
                    lose(MessageText(PQresultErrorMessage(raw)));
                if (!failure)
                    failure = Failure{MessageText(PQresultErrorMessage(raw)),
                                      QString::fromLatin1(PQresultErrorField(raw, PG_DIAG_SQLSTATE)), step};
                break;
            default:
                answer = std::move(result);
                break;
            }
        }
        ++read_;
        if (step == Step::Text)
            answers_[lookup] = std::move(answer);
        if (failure)
            break;
    }
    taken_ = lookup + 1;
    if (failure || read_ == sent_.size())
        finish();
    if (!failure)
        return std::move(answers_[lookup]);

    const bool cancelled = (cancelRequested || connection_.cancelRequested()) &&
                           failure->sqlState == QLatin1String(kQueryCanceled);
    if (failure->step == Step::Text && lookups_[lookup].inSavepoint && connection_.connected() &&
        connection_.transaction().active()) {
        try {
            connection_.executeRaw(QString::fromLatin1(kRollbackTo));
            connection_.executeRaw(QString::fromLatin1(kRelease));
        } catch (const DbError&) {
            // The original failure is the one worth reporting.
        }
    }
    throw DbError(failure->text, cancelled, 0, failure->sqlState);
}
