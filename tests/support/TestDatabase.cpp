/*
 * Gives a test program a database of its own on the test server. The constructor opens two
 * connections: the administrative one, on the postgres database, creates and finally drops the new
 * database, while the other one, inside it, runs the test's own statements and queries. Both must
 * be open before anything else works, so a server that cannot be used ends the program at once.
 * Single values and the server log are read through the same first-column query.
 */
#include "support/TestDatabase.h"

#include "db/DbError.h"

#include <QCoreApplication>
#include <QtGlobal>
#include <libpq-fe.h>

TestServer TestServer::fromEnvironment()
{
    TestServer server;
    server.host = qEnvironmentVariable("PGHOST", QStringLiteral("127.0.0.1"));
    server.user = qEnvironmentVariable("PGUSER", QStringLiteral("postgres"));
    server.password = qEnvironmentVariable("TOVALIN_TEST_PASSWORD");
    // The port is checked here but not stored, as the struct has no field for it.
    if (qEnvironmentVariableIsEmpty("PGPORT") || server.password.isEmpty())
        qFatal("No test server: run the tests through scripts/test.sh, which starts one (PGPORT and "
               "TOVALIN_TEST_PASSWORD are not set)");
    return server;
}

TestDatabase::TestDatabase(const QString& tag) : server_(TestServer::fromEnvironment())
{
    static int counter = 0;
    // The process id separates programs running side by side, the counter several databases within
    // one program: tag grid in process 812 gives tovalin_grid_812_1, then tovalin_grid_812_2.
    name_ =
        QStringLiteral("tovalin_%1_%2_%3").arg(tag).arg(QCoreApplication::applicationPid()).arg(++counter);
    admin_.setHostName(server_.host);
    admin_.setUserName(server_.user);
    admin_.setPassword(server_.password);
    admin_.setDatabaseName(QStringLiteral("postgres"));
    try {
        admin_.open();
        // PostgreSQL accepts an encoding that differs from the template's just with template0.
        // This must run before the second connection opens, which logs in to the new database.
        admin_.executeRaw(
            QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE template0 ENCODING 'UTF8'").arg(name_));
        own_.setHostName(server_.host);
        own_.setUserName(server_.user);
        own_.setPassword(server_.password);
        own_.setDatabaseName(name_);
        own_.open();
    } catch (const DbError& error) {
        qFatal("Test server unusable: %s", qPrintable(error.message()));
    }
}

TestDatabase::~TestDatabase()
{
    // A database cannot be dropped from a session inside it, so this one closes first; FORCE ends
    // sessions the test left open. An error is swallowed because an exception leaving a destructor
    // would terminate the program.
    own_.close();
    try {
        admin_.executeRaw(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(name_));
    } catch (const DbError&) {
    }
}

void TestDatabase::connect(PgConnection& connection) const
{
    connection.setHostName(server_.host);
    connection.setUserName(server_.user);
    connection.setPassword(server_.password);
    connection.setDatabaseName(name_);
    connection.open();
}

void TestDatabase::exec(const QString& sql)
{
    own_.executeRaw(sql);
}

QStringList TestDatabase::column(const QString& sql)
{
    const StatementOutcome outcome = own_.executeRaw(sql);
    QStringList values;
    // The result stays owned by the outcome, which therefore has to outlive the loop. A null
    // result gives an empty list, and an SQL NULL reads as an empty string.
    const PGresult* result = outcome.result.get();
    for (int row = 0; result && row < PQntuples(result); ++row)
        values.append(QString::fromUtf8(PQgetvalue(result, row, 0)));
    return values;
}

QString TestDatabase::value(const QString& sql)
{
    const QStringList values = column(sql);
    return values.isEmpty() ? QString() : values.first();
}

QString TestDatabase::serverLog(qint64 from)
{
    // Both %1 take the same offset: from 1000 in a log of 1500 bytes reads 500 bytes. If the
    // current log is shorter than the offset, greatest() makes the length 0, since the server
    // rejects a negative one. Hex carries bytes of any encoding through a text result.
    const QString hex = value(
        QStringLiteral(
            "SELECT encode(pg_read_binary_file(f, %1, greatest((pg_stat_file(f)).size - %1, 0)), 'hex') "
            "FROM pg_current_logfile() f")
            .arg(from));
    return QString::fromUtf8(QByteArray::fromHex(hex.toLatin1()));
}

qint64 TestDatabase::serverLogSize()
{
    return value(QStringLiteral("SELECT (pg_stat_file(pg_current_logfile())).size")).toLongLong();
}
