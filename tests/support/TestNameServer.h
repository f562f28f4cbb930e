#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>

#include <atomic>
#include <thread>

// A name server on a local UDP port, on a thread of its own so that it answers whatever the test's
// thread is doing: for each name it knows, the IPv4 addresses given (after `delayMs`), for any other
// name "no such name". A silent one takes every question and never answers, as a name server behind a
// black hole. The program's lookups are pointed at it with SetLookupNameServerForTests.
class TestNameServer final {
public:
    struct Settings {
        QHash<QByteArray, QByteArrayList> addresses;
        int delayMs = 0;
        bool silent = false;
    };
    explicit TestNameServer(Settings settings);
    ~TestNameServer();
    TestNameServer(const TestNameServer&) = delete;
    TestNameServer& operator=(const TestNameServer&) = delete;

    quint16 port() const { return port_; }
    // Questions received so far (a lookup asks for IPv4 and IPv6 addresses: two per name).
    int questions() const { return questions_; }

private:
    void serve();
    QByteArray answer(const QByteArray& question) const;

    Settings settings_;
    int socket_ = -1;
    int wake_[2] = {-1, -1};
    quint16 port_ = 0;
    std::atomic<int> questions_{0};
    std::thread thread_;
};
