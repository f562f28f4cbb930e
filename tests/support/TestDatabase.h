#pragma once

#include "db/PgConnection.h"

#include <QString>
#include <QStringList>
#include <memory>

// The throwaway server that the test command starts, as libpq's environment names it, with the
// password in TOVALIN_TEST_PASSWORD. A test that needs it and does not find it fails.
struct TestServer {
    QString host, user, password;
    static TestServer fromEnvironment();
};

// A database of its own on the test server for one test program, dropped again at the end, so that
// tests can run side by side.
class TestDatabase final {
public:
    explicit TestDatabase(const QString& tag);
    ~TestDatabase();

    const QString& name() const { return name_; }
    const TestServer& server() const { return server_; }

    // Sets the server, user, password and this database on `connection` and opens it.
    void connect(PgConnection& connection) const;
    // Runs a text on a second connection of our own, outside any transaction (autocommit).
    void exec(const QString& sql);
    // The first column of a query's rows, on that second connection.
    QStringList column(const QString& sql);
    QString value(const QString& sql);
    // The server's current log file from byte `from` on (a size taken earlier with serverLogSize(), so
    // that a backend's process id that an earlier session of the same cluster had cannot bring in that
    // session's lines). It is read as bytes: the log holds other tests' statements too, some in bytes
    // that are not UTF-8, which the server refuses to return as text.
    QString serverLog(qint64 from = 0);
    qint64 serverLogSize();

private:
    TestServer server_;
    QString name_;
    PgConnection admin_;
    PgConnection own_;
};
