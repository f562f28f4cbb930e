/*
 * Builds the name by which a restore's sessions can be told apart in pg_stat_activity, and the
 * query that cancels those of them stuck waiting for a lock.
 */
#include "tools/RestoreLockLimit.h"

#include "db/SqlLiteral.h"

#include <QCoreApplication>
#include <atomic>

QString RestoreApplicationName()
{
    // The process id separates programs running at the same time, the counter the runs within one;
    // the first run gets 1.
    static std::atomic<int> runs{0};
    return QStringLiteral("pg_restore (tovalin %1.%2)").arg(QCoreApplication::applicationPid()).arg(++runs);
}

QString LongLockWaitsCancelled(const QString& applicationName, int seconds)
{
    // clock_timestamp(), not now(): the time of the question, whatever transaction it runs in.
    return QStringLiteral("SELECT count(pg_catalog.pg_cancel_backend(l.pid)) FROM pg_catalog.pg_locks l "
                          "JOIN pg_catalog.pg_stat_activity a ON a.pid = l.pid "
                          "WHERE NOT l.granted AND a.application_name = %1 "
                          "AND l.waitstart < pg_catalog.clock_timestamp() - pg_catalog.make_interval(secs => %2)")
        .arg(QuotedLiteral(applicationName))
        .arg(seconds);
}
