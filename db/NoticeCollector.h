#pragma once

#include "db/PgHandles.h"

#include <QStringList>

class PgConnection;

// The notices and warnings that the server sends while one run is under way (RAISE NOTICE, RAISE
// WARNING, a TRUNCATE that cascades...), kept in the order they came, each as libpq words it: the
// first kKept, then only how many more came. Outside a run the connection drops them.
class NoticeCollector final {
public:
    static constexpr qsizetype kKept = 1000;

    explicit NoticeCollector(PgConnection& connection);
    ~NoticeCollector();
    NoticeCollector(const NoticeCollector&) = delete;
    NoticeCollector& operator=(const NoticeCollector&) = delete;

    const QStringList& texts() const { return texts_; }
    qsizetype more() const { return more_; }

private:
    static void Keep(void* collector, const char* message);

    PgConnection& connection_;
    PGconn* conn_;
    PQnoticeProcessor previous_ = nullptr;
    QStringList texts_;
    qsizetype more_ = 0;
};
