#pragma once

#include "support/TestDatabase.h"

#include <QString>

// Makes a statement take as long as the test needs, not a fixed time that a busy machine outlasts:
// the statement's `wait()` part blocks on an advisory lock that the test's own session holds until
// `open()`. Only a shared lock is taken and given back at once, so nothing stays held afterwards.
class ServerGate final {
public:
    explicit ServerGate(TestDatabase& database, int key = 4242) : database_(database), key_(key)
    {
        database_.exec(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(key_));
    }
    ~ServerGate() { open(); }
    ServerGate(const ServerGate&) = delete;
    ServerGate& operator=(const ServerGate&) = delete;

    // An expression that waits for the gate, then yields 1.
    QString wait() const
    {
        return QStringLiteral("(SELECT pg_advisory_unlock_shared(%1)::int FROM pg_advisory_lock_shared(%1))")
            .arg(key_);
    }
    void open()
    {
        if (opened_)
            return;
        opened_ = true;
        database_.exec(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(key_));
    }

private:
    TestDatabase& database_;
    int key_;
    bool opened_ = false;
};
