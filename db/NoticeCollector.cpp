#include "db/NoticeCollector.h"

#include "db/PgConnection.h"
#include "db/ResultCollector.h"

NoticeCollector::NoticeCollector(PgConnection& connection)
    : connection_(connection), conn_(connection.handle())
{
    if (conn_)
        previous_ = PQsetNoticeProcessor(conn_, Keep, this);
}

NoticeCollector::~NoticeCollector()
{
    // The connection may have been dropped meanwhile, and its handle with it; a new one has its own.
    // libpq does not tell a processor's argument, and the connection's own needs none.
    if (conn_ && previous_ && connection_.handle() == conn_)
        PQsetNoticeProcessor(conn_, previous_, nullptr);
}

void NoticeCollector::Keep(void* collector, const char* message)
{
    auto* self = static_cast<NoticeCollector*>(collector);
    // A server that ends the session says why this way too; the failure that finds the link gone tells
    // the user.
    if (qstrncmp(message, "FATAL", 5) == 0 || qstrncmp(message, "PANIC", 5) == 0)
        return;
    if (self->texts_.size() < kKept)
        self->texts_.append(MessageText(message));
    else
        ++self->more_;
}
