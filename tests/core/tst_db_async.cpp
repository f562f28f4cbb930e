// The access layer waits for the server without blocking: the event loop runs meanwhile, a statement
// can be cancelled, a second one is refused, a host that never answers times out with libpq's words,
// rows stream into the query while they arrive, and BEGIN waits for the first statement that needs it.
// Host names are looked up off the thread, so a name server that never answers is waited for no longer
// than the connect time-out, and Stop ends the wait.
#include "db/DbError.h"
#include "db/HostLookup.h"
#include "db/PgConnection.h"
#include "db/PgQuery.h"
#include "support/TestDatabase.h"
#include "support/ServerGate.h"
#include "support/TestNameServer.h"
#include "support/Ticker.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTimer>
#include <QtEndian>
#include <QtTest>

#include <map>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QString FailureOf(const std::function<void()>& work, bool* cancelled = nullptr)
{
    try {
        work();
    } catch (const DbError& error) {
        if (cancelled)
            *cancelled = error.cancelled();
        return error.message();
    }
    return {};
}

// A port on which the kernel completes every connection and nobody ever says a word.
class SilentListener final {
public:
    SilentListener() : socket_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(socket_, 4) != 0 ||
            getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            qFatal("cannot listen on a local port");
        port = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(socket_); }
    int socket() const { return socket_; }
    int port = 0;

private:
    int socket_;
};

// A server that starts a session as PostgreSQL does and then falls silent, as a suspended server does:
// it answers neither the statement nor the request to cancel it. It runs on the test's own thread,
// served by the event loop that the access layer runs while it waits.
class SuspendedServer final {
public:
    SuspendedServer()
    {
        port = listener_.port;
        accepting_ = std::make_unique<QSocketNotifier>(listener_.socket(), QSocketNotifier::Read);
        QObject::connect(accepting_.get(), &QSocketNotifier::activated, [this] { accept(); });
    }
    ~SuspendedServer()
    {
        for (auto& [socket, client] : clients_)
            ::close(socket);
    }
    int port = 0;
    int cancelRequests = 0;

private:
    struct Client {
        std::unique_ptr<QSocketNotifier> reading;
        QByteArray received;
        bool silent = false;
    };
    static quint32 Int32(const QByteArray& bytes, int at)
    {
        return qFromBigEndian<quint32>(bytes.constData() + at);
    }
    static QByteArray Message(char type, const QByteArray& body)
    {
        QByteArray message(1, type);
        const quint32 length = qToBigEndian(quint32(body.size() + 4));
        message.append(reinterpret_cast<const char*>(&length), 4);
        return message + body;
    }
    static QByteArray Int32Bytes(quint32 value)
    {
        const quint32 big = qToBigEndian(value);
        return QByteArray(reinterpret_cast<const char*>(&big), 4);
    }

    void accept()
    {
        const int socket = ::accept(listener_.socket(), nullptr, nullptr);
        if (socket < 0)
            return;
        Client& client = clients_[socket];
        client.reading = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
        QObject::connect(client.reading.get(), &QSocketNotifier::activated, [this, socket] { read(socket); });
    }
    void read(int socket)
    {
        Client& client = clients_[socket];
        char buffer[4096];
        const ssize_t got = ::read(socket, buffer, sizeof buffer);
        if (got <= 0) {
            client.reading->setEnabled(false);
            return;
        }
        client.received.append(buffer, got);
        // Before the session starts, every packet is a length and a code.
        while (!client.silent && client.received.size() >= 8 &&
               client.received.size() >= int(Int32(client.received, 0))) {
            const quint32 length = Int32(client.received, 0), code = Int32(client.received, 4);
            client.received.remove(0, int(length));
            if (code == 80877103 || code == 80877104) { // SSL or GSS encryption: not here
                ::write(socket, "N", 1);
            } else if (code == 80877102) { // a request to cancel: taken, never answered
                ++cancelRequests;
                client.silent = true;
            } else { // the start of a session: trusted, ready, and silent from now on
                const QByteArray answer = Message('R', Int32Bytes(0)) +
                                          Message('K', Int32Bytes(4242) + Int32Bytes(7)) +
                                          Message('Z', QByteArray("I"));
                ::write(socket, answer.constData(), size_t(answer.size()));
                client.silent = true;
            }
        }
    }

    SilentListener listener_;
    std::unique_ptr<QSocketNotifier> accepting_;
    std::map<int, Client> clients_;
};

} // namespace

class DbAsyncTest final : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> db;

    QString stateOf(const PgConnection& c)
    {
        return db->value(
            u"SELECT state FROM pg_stat_activity WHERE pid = %1"_s.arg(PQbackendPID(c.handle())));
    }
    // The statement of `c` has reached the server and is running there, so that a cancel finds it.
    bool runningOnServer(const PgConnection& c) { return stateOf(c) == u"active"_s; }

private Q_SLOTS:
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>(u"dbasync"_s);
        db->exec(u"CREATE TABLE t(id int)"_s);
    }
    void cleanupTestCase() { db.reset(); }

    void eventsRunWhileTheServerWorks()
    {
        PgConnection c;
        db->connect(c);
        ServerGate gate(*db);
        Ticker ticker([&] {
            if (ticker.ticks < 10)
                return false;
            gate.open();
            return true;
        });
        c.execute(u"SELECT "_s + gate.wait());
        QVERIFY2(ticker.ticks >= 10, qPrintable(QString::number(ticker.ticks)));
    }

    // A cancel ends the statement with the server's text and says it was asked for; the server's own
    // statement timeout gives the same SQLSTATE but was not the user's cancel.
    void cancelEndsTheStatement_data()
    {
        QTest::addColumn<bool>("byTheUser");
        QTest::addColumn<QString>("message");
        QTest::newRow("cancel") << true << u"ERROR:  canceling statement due to user request"_s;
        QTest::newRow("statement timeout")
            << false << u"ERROR:  canceling statement due to statement timeout"_s;
    }
    void cancelEndsTheStatement()
    {
        QFETCH(bool, byTheUser);
        QFETCH(QString, message);
        PgConnection c;
        db->connect(c);
        QVERIFY(!c.cancel()); // nothing runs
        if (!byTheUser)
            c.execute(u"SET statement_timeout = 200"_s);
        Ticker ticker([&] { return byTheUser && runningOnServer(c) && c.cancel(); });
        bool cancelled = !byTheUser;
        QCOMPARE(FailureOf([&] { c.execute(u"SELECT pg_sleep(30)"_s); }, &cancelled), message);
        QCOMPARE(cancelled, byTheUser);
        QVERIFY(!c.busy());
        c.transaction().rollbackRetaining();
        QCOMPARE(c.execute(u"SELECT 1"_s).commandTag, u"SELECT 1"_s);
    }

    // Whatever asks for a statement while one runs (a timer, say) is refused at once, and closing
    // waits for the running one; the running statement ends normally.
    void secondStatementIsRefused()
    {
        PgConnection c;
        db->connect(c);
        QString refused;
        ServerGate gate(*db);
        Ticker ticker([&] {
            refused = FailureOf([&] { c.execute(u"INSERT INTO t VALUES (1)"_s); });
            gate.open();
            c.close();
            return true;
        });
        QCOMPARE(c.execute(u"SELECT g FROM generate_series(1, 2) g, "_s + gate.wait() + u" w"_s).commandTag,
                 u"SELECT 2"_s);
        QCOMPARE(refused, u"Another statement is still running on this connection."_s);
        QVERIFY(c.connected());
        QCOMPARE(c.transaction().commitRetaining(), PgTransaction::CommitResult::Committed);
        QCOMPARE(db->value(u"SELECT count(*) FROM t"_s), u"0"_s);
    }

    // A host that accepts the connection and never answers: libpq's own words after the timeout
    // (PGCONNECT_TIMEOUT here, 10 s by default), and the event loop ran all along.
    void hostThatNeverAnswersTimesOut()
    {
        const SilentListener silent;
        // The program sets no port: libpq's default, here from the environment, applies.
        const QByteArray port = qgetenv("PGPORT");
        qputenv("PGPORT", QByteArray::number(silent.port));
        qputenv("PGCONNECT_TIMEOUT", "2");
        PgConnection c;
        c.setHostName(u"127.0.0.1"_s);
        c.setDatabaseName(u"nobody_answers"_s);
        Ticker ticker([] { return false; });
        const QString failure = FailureOf([&] { c.open(); });
        qputenv("PGPORT", port);
        qunsetenv("PGCONNECT_TIMEOUT");
        QCOMPARE(failure, u"connection to server at \"127.0.0.1\", port %1 failed: timeout expired"_s.arg(
                              silent.port));
        QVERIFY(!c.connected());
        QVERIFY(ticker.ticks > 100);
    }

    // A server that stops answering in the middle of a statement (suspended, say): the first cancel
    // waits for the server to take it, the second gives the session up, and the event loop ran all
    // along.
    void suspendedServerIsGivenUpOnTheSecondCancel()
    {
        SuspendedServer server;
        const QByteArray port = qgetenv("PGPORT");
        qputenv("PGPORT", QByteArray::number(server.port));
        PgConnection c;
        c.setHostName(u"127.0.0.1"_s);
        c.setDatabaseName(u"suspended"_s);
        c.setUserName(u"nobody"_s);
        c.open();
        qputenv("PGPORT", port);
        QVERIFY(c.connected());
        bool asked = false;
        Ticker ticker([&] {
            if (!asked) {
                asked = c.cancel();
                return false;
            }
            return server.cancelRequests == 1 && c.cancel();
        });
        const QString failure = FailureOf([&] { c.execute(u"SELECT 1"_s); });
        QCOMPARE(failure, u"The connection to the server was lost; uncommitted changes are discarded.\n"
                          u"The server did not take the request to cancel; the session was given up."_s);
        QVERIFY(ticker.done);
        QVERIFY(!c.connected());
        QVERIFY(!c.busy());
    }

    // A host name is looked up off the thread: the event loop runs while the name server takes its
    // time, and libpq gets the address beside the name. A name with several addresses is tried
    // address by address, as libpq does (nobody listens on 127.0.0.2).
    void hostNamesAreLookedUpWhileEventsRun()
    {
        const TestNameServer names(
            {.addresses = {{"db.tovalin.test", {"127.0.0.2", "127.0.0.1"}}}, .delayMs = 400, .silent = false});
        SetLookupNameServerForTests("127.0.0.1", names.port(), 30);
        const auto reset = qScopeGuard([] { SetLookupNameServerForTests({}, 0, 0); });
        PgConnection c;
        c.setHostName(u"db.tovalin.test"_s);
        c.setDatabaseName(db->name());
        c.setUserName(db->server().user);
        c.setPassword(db->server().password);
        Ticker ticker([] { return false; });
        c.open();
        QVERIFY(c.connected());
        QVERIFY2(ticker.ticks > 40, qPrintable(QString::number(ticker.ticks)));
        QVERIFY(names.questions() > 0);
        QCOMPARE(QByteArray(PQhost(c.handle())), "db.tovalin.test");
        QCOMPARE(QByteArray(PQhostaddr(c.handle())), "127.0.0.1");
        // What the password file and the messages go by: the lists as they were before the lookup.
        QCOMPARE(c.optionInForce("host"), u"db.tovalin.test"_s);
        QCOMPARE(c.optionInForce("hostaddr"), QString());
        QCOMPARE(c.execute(u"SELECT 1"_s).commandTag, u"SELECT 1"_s);
    }

    // A name server that never answers: the lookup ends at the connect time-out, or at once on Stop
    // (cancel()), and the window's events ran all along.
    void unansweredLookupEndsAtTheTimeoutOrOnStop_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::addColumn<QString>("failure");
        QTest::newRow("time-out") << false
                                  << u"could not translate host name \"db.tovalin.test\" to address: timeout expired"_s;
        QTest::newRow("stop") << true << u"The connection attempt was stopped."_s;
    }
    void unansweredLookupEndsAtTheTimeoutOrOnStop()
    {
        QFETCH(bool, stop);
        QFETCH(QString, failure);
        const TestNameServer names({.addresses = {}, .delayMs = 0, .silent = true});
        SetLookupNameServerForTests("127.0.0.1", names.port(), 30);
        qputenv("PGCONNECT_TIMEOUT", "2");
        const auto reset = qScopeGuard([] {
            SetLookupNameServerForTests({}, 0, 0);
            qunsetenv("PGCONNECT_TIMEOUT");
        });
        PgConnection c;
        c.setHostName(u"db.tovalin.test"_s);
        c.setDatabaseName(db->name());
        bool stopped = false;
        Ticker ticker([&] {
            if (stop && names.questions() > 0 && !stopped)
                stopped = c.cancel();
            return stopped;
        });
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(FailureOf([&] { c.open(); }), failure);
        const qint64 took = timer.elapsed();
        QVERIFY(!c.connected());
        QVERIFY(!c.busy());
        QVERIFY2(took < (stop ? 1500 : 8000), qPrintable(QString::number(took)));
        if (!stop)
            QVERIFY2(took >= 1900 && ticker.ticks > 100, qPrintable(QString::number(ticker.ticks)));
        // Nothing is left that would cancel the next statement or attempt.
        QVERIFY(!c.cancel());
        db->connect(c);
        QCOMPARE(c.execute(u"SELECT 1"_s).commandTag, u"SELECT 1"_s);
    }

    // A name without an address is told in libpq's own words; in a list, the next host is tried.
    void unknownNameIsToldAsLibpqTellsIt()
    {
        const TestNameServer names({.addresses = {{"db.tovalin.test", {"127.0.0.1"}}}, .delayMs = 0, .silent = false});
        SetLookupNameServerForTests("127.0.0.1", names.port(), 30);
        const auto reset = qScopeGuard([] { SetLookupNameServerForTests({}, 0, 0); });
        // libpq's own lookup, on this thread, where the test's name server is asked too.
        const QByteArray dbName = db->name().toUtf8();
        const char* keywords[] = {"host", "dbname", nullptr};
        const char* values[] = {"nowhere.tovalin.test", dbName.constData(), nullptr};
        PGconn* direct = PQconnectdbParams(keywords, values, 0);
        const QString libpqWords = QString::fromUtf8(PQerrorMessage(direct)).trimmed();
        PQfinish(direct);
        QVERIFY2(libpqWords.startsWith(u"could not translate host name \"nowhere.tovalin.test\""_s),
                 qPrintable(libpqWords));

        PgConnection c;
        c.setHostName(u"nowhere.tovalin.test"_s);
        c.setDatabaseName(db->name());
        QCOMPARE(FailureOf([&] { c.open(); }), libpqWords);

        c.setHostName(u"nowhere.tovalin.test,db.tovalin.test"_s);
        c.setUserName(db->server().user);
        c.setPassword(db->server().password);
        c.open();
        QVERIFY(c.connected());
        QCOMPARE(c.optionInForce("host"), u"nowhere.tovalin.test,db.tovalin.test"_s);
    }

    void connectionCarriesTimeoutAndKeepalives()
    {
        PgConnection c;
        db->connect(c);
        QHash<QString, QString> options;
        PQconninfoOption* info = PQconninfo(c.handle());
        for (const PQconninfoOption* option = info; option->keyword; ++option)
            options.insert(QString::fromLatin1(option->keyword), QString::fromUtf8(option->val));
        PQconninfoFree(info);
        QCOMPARE(options.value(u"connect_timeout"_s), u"10"_s);
        QCOMPARE(options.value(u"keepalives"_s), u"1"_s);
        QCOMPARE(options.value(u"keepalives_idle"_s), u"30"_s);
        QCOMPARE(options.value(u"keepalives_interval"_s), u"10"_s);
        QCOMPARE(options.value(u"keepalives_count"_s), u"3"_s);
    }

    // The session is idle (not idle in a transaction) until a statement needs the transaction, and
    // again right after a commit or rollback.
    void beginWaitsForTheFirstStatement_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("state");
        QTest::newRow("connected") << u"connect"_s << u"idle"_s;
        QTest::newRow("a statement ran") << u"run"_s << u"idle in transaction"_s;
        QTest::newRow("committed") << u"commit"_s << u"idle"_s;
        QTest::newRow("rolled back") << u"rollback"_s << u"idle"_s;
        QTest::newRow("committed twice") << u"commit twice"_s << u"idle"_s;
    }
    void beginWaitsForTheFirstStatement()
    {
        QFETCH(QString, step);
        QFETCH(QString, state);
        PgConnection c;
        db->connect(c);
        if (step != u"connect"_s)
            c.execute(u"INSERT INTO t VALUES (2)"_s);
        if (step.startsWith(u"commit"_s))
            QCOMPARE(c.transaction().commitRetaining(), PgTransaction::CommitResult::Committed);
        if (step == u"commit twice"_s)
            QCOMPARE(c.transaction().commitRetaining(), PgTransaction::CommitResult::Committed);
        if (step == u"rollback"_s)
            c.transaction().rollbackRetaining();
        QCOMPARE(c.transaction().active(), step != u"connect"_s);
        QCOMPARE(stateOf(c), state);
        c.transaction().rollbackRetaining();
        db->exec(u"DELETE FROM t"_s);
    }

    // Rows reach the query (and a bound grid) while the server is still producing them; the result
    // is complete only at the end. A text whose last statement returns no rows drops them again.
    void rowsStreamIn_data()
    {
        QTest::addColumn<QString>("tail");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("returnedRows");
        QTest::newRow("rows") << QString() << 2000 << true;
        QTest::newRow("then a command") << u"; DO $$ BEGIN END $$"_s << 0 << false;
    }
    void rowsStreamIn()
    {
        QFETCH(QString, tail);
        QFETCH(int, rows);
        QFETCH(bool, returnedRows);
        PgConnection c;
        db->connect(c);
        PgQuery q(c);
        int seenBeforeTheEnd = 0, resets = 0, abandoned = 0;
        ServerGate gate(*db);
        connect(&q, &PgQuery::rowsArrived, this, [&](int arrived) {
            if (q.streaming())
                seenBeforeTheEnd = arrived;
            if (arrived > 1900)
                gate.open();
        });
        connect(&q, &PgQuery::rowsReset, this, [&] { ++resets; });
        connect(&q, &PgQuery::streamAbandoned, this, [&] { ++abandoned; });
        // 1999 rows of 200 bytes go out at once (all but what the server still holds in its 8 KiB send
        // buffer), the last one only once the test has seen them.
        q.setSql(u"SELECT g, repeat('x', 200) AS pad, CASE WHEN g = 2000 THEN "_s + gate.wait() +
                 u" END FROM generate_series(1, 2000) g"_s + tail);
        q.open();
        QVERIFY2(seenBeforeTheEnd > 1900 && seenBeforeTheEnd < 2000,
                 qPrintable(QString::number(seenBeforeTheEnd)));
        QCOMPARE(q.recordCount(), rows);
        QCOMPARE(q.returnedRows(), returnedRows);
        QCOMPARE(abandoned, returnedRows ? 0 : 1);
        QCOMPARE(resets, 1);
        QVERIFY(!q.streaming());
        if (returnedRows) {
            q.last();
            QCOMPARE(q.asString(0), u"2000"_s);
            QCOMPARE(q.asString(1), QString(200, u'x'));
        }
    }
};

QTEST_GUILESS_MAIN(DbAsyncTest)
#include "tst_db_async.moc"
