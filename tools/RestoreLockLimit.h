#pragma once

#include <QString>

// pg_restore begins every session with "SET lock_timeout = 0", after PGOPTIONS has been applied, so a
// restore waiting for a lock that another session holds would wait without end. The program keeps the
// tools' time limit for it: while a restore runs, the statement of a restore session that has waited
// longer than this for a lock is cancelled, as lock_timeout would end it, and the restore's single
// transaction rolls back.
inline constexpr int RestoreLockWaitSeconds = 10;

// The application name a restore runs under (PGAPPNAME), one of its own for each run, by which its
// sessions are found.
QString RestoreApplicationName();

// Cancels the statements of that application's sessions that have waited longer than `seconds` for a
// lock, and answers how many it cancelled (one column, one row). Needs pg_locks.waitstart (PostgreSQL
// 14 and later).
QString LongLockWaitsCancelled(const QString& applicationName, int seconds);
