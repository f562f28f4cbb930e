// The password file: the entry line, its escapes, the merge with the user's other lines, and a
// write that leaves the file readable by its owner only.
#include "connection/PassFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The tests that write do so in a temporary folder of their own, so the password file of the user
// running them is left alone.
class PassFileTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void entryLine_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("line");
        // The second field is the port. It is written as *, which matches any port, since the
        // login given here carries none.
        QTest::newRow("plain") << "dbhost"
                               << "sales"
                               << "joe"
                               << "secret"
                               << "dbhost:*:sales:joe:secret";
        // The entry keeps an empty host as it is; turning it into "localhost" is checked
        // separately with PassFileHosts.
        QTest::newRow("empty host") << ""
                                    << "sales"
                                    << "joe"
                                    << "pw"
                                    << ":*:sales:joe:pw";
        // A colon separates fields and a backslash escapes, so both get a backslash in front.
        // Without the C++ escapes, the password a:b\c is written as a\:b\\c.
        QTest::newRow("escapes") << "h:1"
                                 << "d\\b"
                                 << "u"
                                 << "a:b\\c"
                                 << "h\\:1:*:d\\\\b:u:a\\:b\\\\c";
        QTest::newRow("blanks and =") << "h"
                                      << "d"
                                      << "u"
                                      << "a b=c"
                                      << "h:*:d:u:a b=c";
    }
    void entryLine()
    {
        QFETCH(QString, host);
        QFETCH(QString, database);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, line);
        QCOMPARE(PassFileEntry({host, database, user, password}), line);
    }

    void mergeKeepsOtherLinesByteForByte_data()
    {
        QTest::addColumn<QByteArray>("existing");
        QTest::addColumn<QByteArray>("merged");
        // The new entry is expected in front of the kept lines. libpq takes the first line that
        // matches, so behind a line such as *:*:*:*:fallback it would never be used.
        const QByteArray entry = "h:*:d:u:new\n";
        QTest::newRow("empty file") << QByteArray() << entry;
        // The last line has no line end and gains one; the CR LF of the comment line stays as it
        // was.
        QTest::newRow("others kept in order") << QByteArray("# mine\r\nother:5432:*:x:y\n*:*:*:*:fallback")
                                              << entry + "# mine\r\nother:5432:*:x:y\n*:*:*:*:fallback\n";
        // Only the line with * as its port is the same login. The one for port 5432 has another
        // port field and is kept.
        QTest::newRow("same login replaced")
            << QByteArray("a:*:b:c:d\nh:*:d:u:old\nh:5432:d:u:portspecific\n")
            << entry + "a:*:b:c:d\nh:5432:d:u:portspecific\n";
        QTest::newRow("escaped login recognised")
            << QByteArray("h\\:1:*:d:u:old\n") << QByteArray("h\\:1:*:d:u:new\n");
    }
    void mergeKeepsOtherLinesByteForByte()
    {
        QFETCH(QByteArray, existing);
        QFETCH(QByteArray, merged);
        // The host is not a column of its own: it is derived from the file text, as only the row
        // with the escaped login needs a host containing a colon.
        const bool escapedHost = existing.startsWith("h\\:1");
        const PassFileLogin login{escapedHost ? "h:1" : "h", "d", "u", "new"};
        QCOMPARE(MergePassFileEntry(existing, login), merged);
    }

    // As libpq looks the lines up (fe-connect.c, passwordFromFile): an empty host and its default socket
    // folder are "localhost", every entry of a list is looked up on its own.
    void hostsAsTheClientLibraryLooksThemUp_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("hostaddr");
        QTest::addColumn<QStringList>("hosts");
        QTest::newRow("name") << "dbhost"
                              << "" << QStringList{"dbhost"};
        QTest::newRow("empty: the socket") << ""
                                           << "" << QStringList{"localhost"};
        QTest::newRow("default socket folder") << "/var/run/postgresql"
                                               << "" << QStringList{"localhost"};
        QTest::newRow("another socket folder") << "/tmp/pg"
                                               << "" << QStringList{"/tmp/pg"};
        QTest::newRow("list") << "h1,h2"
                              << "" << QStringList{"h1", "h2"};
        QTest::newRow("list with an empty entry") << "h1,,h2"
                                                  << "" << QStringList{"h1", "localhost", "h2"};
        // The comma at the end adds an empty entry, which becomes "localhost" and so repeats the
        // third one. Four entries shrink to two, in the order of their first appearance.
        QTest::newRow("repeated host once") << "h1,h1,localhost,"
                                            << "" << QStringList{"h1", "localhost"};
        QTest::newRow("address without a name") << ""
                                                << "10.0.0.5" << QStringList{"10.0.0.5"};
        QTest::newRow("names before addresses") << "h1,"
                                                << "10.0.0.4,10.0.0.5" << QStringList{"h1", "10.0.0.5"};
    }
    void hostsAsTheClientLibraryLooksThemUp()
    {
        QFETCH(QString, host);
        QFETCH(QString, hostaddr);
        QFETCH(QStringList, hosts);
        QCOMPARE(PassFileHosts(host, hostaddr), hosts);
    }

    void writeGivesEachHostOfAListItsLine()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("pgpass"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // Both old logins stand in the reverse order of the host list and have another line
        // between them, so the result shows that new lines follow the list and not the old places.
        old.write("h2:*:db:me:old\nother:*:x:y:z\nh1:*:db:me:old\n");
        old.close();
        // The list ends in a comma, so a third line for "localhost" is expected. An empty failure
        // text means success.
        QCOMPARE(WritePassFile(path, {"h1,h2,", "db", "me", "pw"}).failureText(), QString());
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(),
                 QByteArray("h1:*:db:me:pw\nh2:*:db:me:pw\nlocalhost:*:db:me:pw\nother:*:x:y:z\n"));
    }

    void writeIsOwnerOnlyAndAtomic()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("pgpass"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("other:*:x:y:z\n");
        old.close();
        // Starts with a file that group and others can read, so the check below proves that
        // writing narrows the rights and does not merely keep them.
        QVERIFY(
            old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));

        QCOMPARE(WritePassFile(path, {"127.0.0.1", "db", "me", "pw"}).failureText(), QString());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("127.0.0.1:*:db:me:pw\nother:*:x:y:z\n"));
        // Qt reports the rights of the current user in separate bits beside those of the owner.
        // They are masked out, leaving owner, group and others to compare.
        QCOMPARE(file.permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"pgpass"}); // no temporary left
    }

    // The file is read line by line: a field with a line break would cut the login's line in two and
    // leave the rest of the password as a line of its own for good.
    void lineBreakInAFieldIsRefused_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("LF in the password") << "u"
                                            << "sec\nret";
        // A CR alone counts as a line break too, even as the last character.
        QTest::newRow("CR at the end of the password") << "u"
                                                       << "secret\r";
        QTest::newRow("LF in the user") << "u\nv"
                                        << "secret";
        // Joined from pieces because a plain C string would end at the NUL. It is refused with the
        // same message as a line break.
        QTest::newRow("NUL in the password") << "u" << QString(QStringLiteral("sec") + QChar(0) + "ret");
    }
    void lineBreakInAFieldIsRefused()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("pgpass"));
        QFile old(path);
        // 14 is the length of the line with its LF; a short write would spoil the comparison at
        // the end.
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("other:*:x:y:z\n") == 14);
        old.close();
        QCOMPARE(
            WritePassFile(path, {"h", "d", user, password}).failureText(),
            QStringLiteral("A line break in the host, database, user or password cannot be written to the "
                           "password file; the PostgreSQL tools will ask for the password."));
        QVERIFY(old.open(QIODevice::ReadOnly));
        // The refusal must come before anything is written: the old content is intact and no entry
        // was added.
        QCOMPARE(old.readAll(), QByteArray("other:*:x:y:z\n"));
    }

    // A line in another encoding is another login, even when both decode to the same text.
    void lineInAnotherEncodingIsKept()
    {
        // The byte F6 is ö in Latin-1 but not valid UTF-8, so decoding turns it into U+FFFD, the
        // very character in the login's user name. Comparing decoded text would take the two for
        // the same login and drop this line; as bytes, F6 and EF BF BD differ.
        const QByteArray latin1 = "h:*:d:j\xF6rg:old\n";
        QCOMPARE(MergePassFileEntry(latin1, {"h", "d", QStringLiteral("j\uFFFDrg"), "new"}),
                 QByteArray("h:*:d:j\xEF\xBF\xBDrg:new\n") + latin1);
    }

    void writeIntoMissingFolderFails()
    {
        QTemporaryDir folder;
        // Missing folders are not created; the system's own error text has to reach the caller.
        const QString failure =
            WritePassFile(folder.filePath(QStringLiteral("no/such/pgpass")), {"h", "d", "u", "p"})
                .failureText();
        QVERIFY(failure.contains(QStringLiteral("No such file or directory")));
        // The password is the single letter p, so it is looked for together with the line end that
        // closes an entry: the message must not quote the entry line.
        QVERIFY(!failure.contains(QStringLiteral("p\n")));
    }

    void pathFollowsTheClientLibrary()
    {
        qputenv("PGPASSFILE", "/x/y/pgpass");
        QCOMPARE(PassFilePath(), QStringLiteral("/x/y/pgpass"));
        // The variable belongs to the whole process and has to go before the default path can be
        // checked.
        qunsetenv("PGPASSFILE");
#ifndef Q_OS_WIN
        QCOMPARE(PassFilePath(), QDir::homePath() + QStringLiteral("/.pgpass"));
#endif
    }
};

QTEST_GUILESS_MAIN(PassFileTest)
#include "tst_pass_file.moc"
