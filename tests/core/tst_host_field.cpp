// The connection dialog's host field: a port typed after the host, IPv6 addresses with and without
// brackets, and what is passed on as typed.
#include "connection/HostField.h"

#include <QtTest>

class HostFieldTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void split_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::newRow("empty") << "" << "" << "";
        QTest::newRow("name") << "db.example.org" << "db.example.org" << "";
        QTest::newRow("name and port") << "db.example.org:5433" << "db.example.org" << "5433";
        QTest::newRow("address and port") << "127.0.0.1:6000" << "127.0.0.1" << "6000";
        QTest::newRow("bare IPv6") << "::1" << "::1" << "";
        QTest::newRow("bare IPv6 ending in digits") << "fe80::1:5433" << "fe80::1:5433" << "";
        QTest::newRow("bracketed IPv6 and port") << "[::1]:5433" << "::1" << "5433";
        QTest::newRow("bracketed IPv6 alone") << "[fe80::1]" << "fe80::1" << "";
        // What libpq makes of these it says itself ("invalid integer value", "could not translate").
        QTest::newRow("port not a number") << "db:abc" << "db" << "abc";
        QTest::newRow("empty port") << "db:" << "db" << "";
        QTest::newRow("unclosed bracket") << "[::1:5433" << "[::1:5433" << "";
        QTest::newRow("bracket followed by junk") << "[::1]x" << "[::1]x" << "";
        QTest::newRow("socket folder") << "/run/postgresql" << "/run/postgresql" << "";
        QTest::newRow("host list") << "a:5432,b:5433" << "a:5432,b:5433" << "";
    }
    void split()
    {
        QFETCH(QString, field);
        QFETCH(QString, host);
        QFETCH(QString, port);
        const HostAndPort parts = SplitHostField(field);
        QCOMPARE(parts.host, host);
        QCOMPARE(parts.port, port);
    }
};

QTEST_GUILESS_MAIN(HostFieldTest)
#include "tst_host_field.moc"
