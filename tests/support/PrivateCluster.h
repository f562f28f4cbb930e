#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A PostgreSQL cluster of one test's own, run through scripts/pg-cluster.sh: for faults that would
// disturb the other tests (a server that stops at once) and for a server log that holds nobody else's
// statements. Initialised and started on construction, stopped and removed on destruction.
class PrivateCluster final {
public:
    // `serverOptions`: extra server options, as "-c name=value ...".
    explicit PrivateCluster(const QString& serverOptions = {});
    ~PrivateCluster();
    PrivateCluster(const PrivateCluster&) = delete;
    PrivateCluster& operator=(const PrivateCluster&) = delete;

    // Again after a stop or a crash, on the same port; recovers after a crash. Nothing when running.
    void start();
    void stop();
    // Stops at once (immediate mode): the sessions are cut, nothing is checkpointed.
    void crash();

    const QString& host() const { return host_; }
    const QString& port() const { return port_; }
    const QString& user() const { return user_; }
    const QString& password() const { return password_; }
    // The server's log file (log_statement and the like go there).
    QString logPath() const;
    // The password file that lets the superuser in, as the tools read it.
    QString passFile() const;
    QByteArray log() const;

private:
    void run(const QString& command);

    QTemporaryDir dir_;
    QString options_;
    QString host_, port_, user_, password_;
    bool running_ = false;
};

// While it lives, libpq (PGPORT, and PGPASSFILE for the tools the program starts) and
// TestServer::fromEnvironment() (TOVALIN_TEST_PASSWORD) point at the cluster; connections opened
// meanwhile stay with it afterwards. The program has no port of its own: its connections take libpq's.
class ClusterScope final {
public:
    explicit ClusterScope(const PrivateCluster& cluster);
    ~ClusterScope();
    ClusterScope(const ClusterScope&) = delete;
    ClusterScope& operator=(const ClusterScope&) = delete;

private:
    QByteArray port_, password_, passFile_;
};
