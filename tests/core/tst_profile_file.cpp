// The saved-connections file: its section names, the exact text a save writes, what a save keeps of
// a file edited by hand, lenient reading, failures that leave the old file alone, and the locator.
#include "connection/ProfileFile.h"

#include "support/Files.h"
#include <QDir>
#include <QFile>

#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

#ifdef Q_OS_WIN
const QByteArray kBreak = "\r\n";
#else
const QByteArray kBreak = "\n";
#endif

// Test texts are written with "\n"; added lines carry the platform's break.
QByteArray Native(QByteArray text)
{
    // The text must hold bare "\n" only: on Windows a "\r\n" passed in would come out as "\r\r\n".
    return text.replace("\n", kBreak);
}

QByteArray Content(const QString& path)
{
    return FileBytes(path);
}

// QVERIFY returns from this helper only. A failed write is recorded as a test failure, but the
// calling test runs on.
void Put(const QString& path, const QByteArray& content)
{
    QVERIFY(PutFile(path, content));
}

} // namespace

// Some tests drive ProfileDocument on bytes in memory, which pins parsing and editing without a
// disk; the others go through SaveProfile() and ReadProfileFile(). Those that write files make a
// temporary folder of their own, so no test depends on what another left behind.
class ProfileFileTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sectionName_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("name");
        QTest::newRow("lower") << "sales"
                               << "dbhost"
                               << "SALES -h dbhost";
        QTest::newRow("mixed db, host as typed") << "Sales"
                                                 << "DbHost"
                                                 << "SALES -h DbHost";
        // The é stays small although it has a capital form: the name must not depend on Unicode
        // case rules.
        QTest::newRow("only a..z change") << "my_db-1é"
                                          << "h"
                                          << "MY_DB-1é -h h";
        // Empty fields still give a usable name, the bare " -h " with both its blanks;
        // saveReadsBack() saves and finds a section under it.
        QTest::newRow("empty fields") << ""
                                      << ""
                                      << " -h ";
    }
    void sectionName()
    {
        QFETCH(QString, database);
        QFETCH(QString, host);
        QFETCH(QString, name);
        QCOMPARE(ProfileSectionName(database, host), name);
    }

    // The form of a fresh file, the empty line between sections, and the same section found again
    // whatever the case of the database.
    void savesWriteTheExactText()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("new/sub/sarnuk.cfg")); // folders missing
        // An empty failureText() means success. Comparing the text rather than a bool puts the
        // reason into the test log when a save fails.
        QCOMPARE(SaveProfile(path, {"joe", "sales", "dbhost"}).failureText(), QString());
        QCOMPARE(Content(path), Native("[SALES -h dbhost]\nmy_user=joe\nmy_db=sales\nmy_host=dbhost\n"));

        QCOMPARE(SaveProfile(path, {"ann", "sales", "otherhost"}).failureText(), QString());
        // "Sales" gives the name SALES -h dbhost again, so the first section is rewritten where it
        // stands, ahead of the one for otherhost, and no third one appears. my_db takes the new
        // spelling.
        QCOMPARE(SaveProfile(path, {"bob", "Sales", "dbhost"}).failureText(), QString());
        QCOMPARE(Content(path),
                 Native("[SALES -h dbhost]\nmy_user=bob\nmy_db=Sales\nmy_host=dbhost\n"
                        "\n"
                        "[SALES -h otherhost]\nmy_user=ann\nmy_db=sales\nmy_host=otherhost\n"));
        QCOMPARE(QDir(folder.filePath(QStringLiteral("new/sub"))).entryList(QDir::Files),
                 QStringList{"sarnuk.cfg"}); // no temporary file left beside it
    }

    // A hand-edited file: only the lines of the keys set change; everything else stays byte for byte.
    void saveKeepsTheRestOfTheFile_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        const ConnectionProfile p{"joe", "sales", "dbhost"};
        // The header keeps its own spelling, and a key line is replaced whole: "MY_USER = old"
        // becomes "my_user=joe", losing its blanks and capitals. The note between header and keys
        // stays in place.
        QTest::newRow("section of another case, keys with blanks, comments")
            << QByteArray("; mine\n[sales -h DBHOST]\n# note\nMY_USER = old\nmy_db=x\n  my_host=y\n\n[B -h "
                          "c]\nmy_user=u\n")
            << QByteArray("; mine\n[sales -h DBHOST]\n# note\nmy_user=joe\nmy_db=sales\nmy_host=dbhost\n\n[B "
                          "-h c]\nmy_user=u\n");
        // Only my_user exists, so my_db and my_host are put straight after it. Placed after the
        // blank line they would separate "; next" from the section it introduces.
        QTest::newRow("missing keys go after the last key, before blank lines")
            << QByteArray("[SALES -h dbhost]\nmy_user=old\n\n; next\n[B -h c]\n")
            << QByteArray(
                   "[SALES -h dbhost]\nmy_user=joe\nmy_db=sales\nmy_host=dbhost\n\n; next\n[B -h c]\n");
        // Added lines take the break the file already uses. The unterminated last line gets its CR
        // LF first, then comes the empty line, then the new section.
        QTest::newRow("CRLF file, last line unterminated")
            << QByteArray("[A -h b]\r\nmy_user=u")
            << QByteArray("[A -h b]\r\nmy_user=u\r\n\r\n[SALES -h "
                          "dbhost]\r\nmy_user=joe\r\nmy_db=sales\r\nmy_host=dbhost\r\n");
        // The lone CR counts as the start of a break and is completed to one CR LF; adding a full
        // break after it would leave "\r\r\n".
        QTest::newRow("CRLF file whose last LF was cut off")
            << QByteArray("[A -h b]\r\nmy_user=u\r")
            << QByteArray("[A -h b]\r\nmy_user=u\r\n\r\n[SALES -h "
                          "dbhost]\r\nmy_user=joe\r\nmy_db=sales\r\nmy_host=dbhost\r\n");
        QTest::newRow("blank line at the end is not doubled")
            << QByteArray("[A -h b]\nmy_user=u\n\n")
            << QByteArray(
                   "[A -h b]\nmy_user=u\n\n[SALES -h dbhost]\nmy_user=joe\nmy_db=sales\nmy_host=dbhost\n");
        // C9 and E9 are not valid UTF-8 here. Decoding and encoding the whole file on a save would
        // change them, so untouched lines must be written back from their bytes.
        QTest::newRow("Latin-1 section kept as bytes")
            << QByteArray("[CAF\xC9 -h h]\nmy_db=caf\xE9\n")
            << QByteArray("[CAF\xC9 -h h]\nmy_db=caf\xE9\n\n[SALES -h "
                          "dbhost]\nmy_user=joe\nmy_db=sales\nmy_host=dbhost\n");
        // The search for my_user must stay inside the section: the one in [A -h b] is not a match.
        // The missing key goes after my_host, the last key there, so the order of keys is not
        // fixed.
        QTest::newRow("key of the same name in a later section untouched")
            << QByteArray(
                   "[A -h b]\nmy_user=keep\n[SALES -h dbhost]\nmy_db=sales\nmy_host=dbhost\n[C -h d]\n")
            << QByteArray("[A -h b]\nmy_user=keep\n[SALES -h "
                          "dbhost]\nmy_db=sales\nmy_host=dbhost\nmy_user=joe\n[C -h d]\n");
    }
    void saveKeepsTheRestOfTheFile()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        // No file is involved, so the expected bytes hold on each platform and do not pass through
        // Native().
        ProfileDocument document(before);
        document.setProfile({"joe", "sales", "dbhost"});
        QCOMPARE(document.toBytes(), after);
    }

    void reading_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("sections");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QStringList>("profile"); // user, database, host
        // The lookup "a -H Z" finds "A -h z": the whole name is compared without case, the -h
        // included. Key names are matched the same way, while the value "Sales" keeps its
        // capitals.
        QTest::newRow("file order, any case")
            << QByteArray("[Z -h a]\nmy_user=z\n\n[A -h z]\nMy_User=joe\nMY_DB=Sales\nmy_host=dbhost\n")
            << QStringList{"Z -h a", "A -h z"} << "a -H Z" << QStringList{"joe", "Sales", "dbhost"};
        QTest::newRow("missing keys read empty") << QByteArray("[A -h b]\nmy_db=a\n") << QStringList{"A -h b"}
                                                 << "A -h b" << QStringList{"", "a", ""};
        // An unknown section is not an error; the caller gets a profile of empty fields, the same
        // as for a section without keys.
        QTest::newRow("missing section reads empty")
            << QByteArray("[A -h b]\nmy_db=a\n") << QStringList{"A -h b"} << "nothing"
            << QStringList{"", "", ""};
        // The value is everything after the first "=", so " a b=c " keeps its blanks and its
        // second "=", and only the CR of the line break goes. A key before the first header
        // belongs to no section, and my_host without "=" reads as empty.
        QTest::newRow("values as typed, comments and stray keys ignored")
            << QByteArray("my_user=stray\n[A -h b]\n;my_user=no\nmy_user= a b=c \r\nmy_host\n")
            << QStringList{"A -h b"} << "A -h b" << QStringList{" a b=c ", "", ""};
        QTest::newRow("a CR that ends the file ends the value")
            << QByteArray("[A -h b]\r\nmy_user=u\r") << QStringList{"A -h b"} << "A -h b"
            << QStringList{"u", "", ""};
        // The later section is neither listed nor merged: its my_user=second must not replace the
        // first one.
        QTest::newRow("a second section of the same name counts as the first")
            << QByteArray("[A -h b]\nmy_user=first\n[a -h B]\nmy_user=second\n") << QStringList{"A -h b"}
            << "A -h b" << QStringList{"first", "", ""};
        // Sigma and final sigma, the Kelvin sign and K, a letter beyond 16 bits and its small form fold
        // alike; sharp s and SS do not.
        QTest::newRow("letter case outside ASCII as the comparison folds it")
            << QStringLiteral(
                   "[\u03a3\u038a\u03a3\u03a5\u03a6\u039f\u03a3 -h h]\n[\u03c3\u03af\u03c3\u03c5\u03c6"
                   "\u03bf\u03c2 -h h]\n[\u00df -h h]\n[SS -h h]\n[K -h h]\n[\u212a -h h]\n"
                   "[\U00010400 -h h]\n[\U00010428 -h h]\nmy_user=u\n")
                   .toUtf8()
            << QStringList{QStringLiteral("\u03a3\u038a\u03a3\u03a5\u03a6\u039f\u03a3 -h h"),
                           QStringLiteral("\u00df -h h"), "SS -h h", "K -h h",
                           QStringLiteral("\U00010400 -h h")}
            << QStringLiteral("\U00010428 -h H") << QStringList{"", "", ""};
        // The encoding is chosen line by line: the first section is UTF-8, the second Latin-1. The
        // mark must be dropped before parsing, or the first line would not begin with "[".
        QTest::newRow("byte order mark, UTF-8 and Latin-1 lines")
            << QByteArray(
                   "\xEF\xBB\xBF[CAF\xC3\x89 -h h]\nmy_user=J\xC3\xB6rg\n[M\xDC -h x]\nmy_user=M\xFC\n")
            << QStringList{"CAFÉ -h h", "MÜ -h x"} << "mÜ -h X" << QStringList{"Mü", "", ""};
    }
    void reading()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, sections);
        QFETCH(QString, section);
        QFETCH(QStringList, profile);
        const ProfileDocument document(text);
        QCOMPARE(document.sectionNames(), sections);
        const ConnectionProfile read = document.profile(section);
        // The extra parentheses are for the preprocessor, which would otherwise split the braced
        // list at its commas into more macro arguments.
        QCOMPARE((QStringList{read.user, read.database, read.host}), profile);
    }

    // Whatever was typed reads back as typed, under the section name it was saved as.
    void saveReadsBack_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("host");
        QTest::newRow("blanks and =") << " joe "
                                      << "my db"
                                      << "h=1 ";
        // The header written is "[;DB# -h h]]". It reads back only if the last bracket closes the
        // name and a ";" or "#" starts a comment just at the beginning of a line.
        QTest::newRow("brackets and comment signs") << "[x]"
                                                    << ";db#"
                                                    << "h]";
        QTest::newRow("non-ASCII") << "Jörg"
                                   << "ÄÖÜ"
                                   << "höst";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void saveReadsBack()
    {
        QFETCH(QString, user);
        QFETCH(QString, database);
        QFETCH(QString, host);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("sarnuk.cfg"));
        // Another profile goes in first, so the values under test are added to an existing file
        // and must leave its section intact.
        QCOMPARE(SaveProfile(path, {"other", "o", "h"}).failureText(), QString());
        QCOMPARE(SaveProfile(path, {user, database, host}).failureText(), QString());
        const Outcome<ProfileDocument> read = ReadProfileFile(path);
        QCOMPARE(read.failureText(), QString());
        const QString section = ProfileSectionName(database, host);
        QCOMPARE(read->sectionNames(), (QStringList{"O -h h", section}));
        const ConnectionProfile back = read->profile(section);
        QCOMPARE((QStringList{back.user, back.database, back.host}), (QStringList{user, database, host}));
    }

    void failedSaveLeavesTheOldFile_data()
    {
        QTest::addColumn<QString>("where");
        // "blocker" is a plain file, so the folder the save would need cannot be created under
        // that name.
        QTest::newRow("folder blocked by a file") << "blocker/sarnuk.cfg";
        QTest::newRow("path is a folder") << "folder";
        QTest::newRow("empty path") << "";
    }
    void failedSaveLeavesTheOldFile()
    {
        QFETCH(QString, where);
        QTemporaryDir folder;
        Put(folder.filePath(QStringLiteral("blocker")), "old");
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("folder")));
        // An empty path has to reach SaveProfile() as it is; filePath() would turn it into a path
        // of the temporary folder.
        const QString path = where.isEmpty() ? QString() : folder.filePath(where);
        QVERIFY(!SaveProfile(path, {"joe", "sales", "dbhost"}));
        QCOMPARE(Content(folder.filePath(QStringLiteral("blocker"))), QByteArray("old"));
        // The listing also shows that a failed save leaves no temporary file and no half-made
        // folder behind.
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 (QStringList{"blocker", "folder"}));
    }

    void lineBreakInAFieldIsRefused()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("sarnuk.cfg"));
        // Written out, this user would end the my_user line and begin a section [X -h y], which
        // would then take the my_db and my_host lines.
        QVERIFY(!SaveProfile(path, {"joe\n[X -h y]", "sales", "dbhost"}));
        // The refusal comes before anything is created, so not even an empty file appears.
        QVERIFY(!QFile::exists(path));
    }

    // A write that fails half-way (here: the file-size limit) must not cost the user their profiles.
    void writeFailingMidwayKeepsTheOldFile()
    {
#ifdef Q_OS_LINUX
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("sarnuk.cfg"));
        // The old text is 9 + 8 + 200 + 1 = 218 bytes and fits the limit of 256 set below. The new
        // section adds 58, and 276 bytes do not fit, so the write breaks off part of the way.
        const QByteArray old = "[A -h b]\nmy_user=" + QByteArray(200, 'u') + "\n";
        Put(path, old);
        rlimit saved{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
        // By default this signal ends the process. Ignored, it lets the write fail with an error
        // that SaveProfile() can report.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Only the soft limit is lowered; the hard one stays, so the process may raise it again
        // without special rights.
        small.rlim_cur = 256;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
        const QString failure = SaveProfile(path, {"joe", "sales", "dbhost"}).failureText();
        // Limit and handler belong to the whole process, so they are put back before the checks: a
        // failing check returns at once and would leave the later tests under the small limit.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
        QVERIFY2(failure.contains(QStringLiteral("File too large")), qPrintable(failure));
        QCOMPARE(Content(path), old);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"sarnuk.cfg"});
#else
        // Other platforms fail here rather than skip, so the missing coverage shows in the
        // results.
        QFAIL("needs the Linux file-size limit");
#endif
    }

    void unreadableFileIsReported()
    {
#ifdef Q_OS_LINUX
        // Opens like a file but every read fails, even for root, whom permissions do not stop.
        const QString path = QStringLiteral("/proc/self/mem");
        const Outcome<ProfileDocument> read = ReadProfileFile(path);
        QVERIFY(read.failureText().contains(path));
        QVERIFY(!read); // no document, not an empty one
        // A save must first know what the file holds. Taking an unreadable file for an empty one
        // would replace the saved profiles with the new one alone.
        QVERIFY(!SaveProfile(path, {"joe", "sales", "dbhost"}));
#else
        QFAIL("needs a file that cannot be read, such as Linux's /proc/self/mem");
#endif
    }

    void locatorFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("first");
        QTest::newRow("one line") << QByteArray("/p/sarnuk.cfg\n") << "/p/sarnuk.cfg";
        QTest::newRow("second line ignored") << QByteArray("/p/a.cfg\r\n/q/b.cfg\r\n") << "/p/a.cfg";
        // The bytes are decoded as UTF-8, and backslashes are plain characters, not escapes.
        QTest::newRow("no line break")
            << QByteArray("C:\\Users\\\xC3\xA9/sarnuk.cfg") << "C:\\Users\\é/sarnuk.cfg";
        QTest::newRow("empty") << QByteArray() << "";
    }
    void locatorFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, first);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("cfg_file.cfg"));
        // A missing file and an empty one both read as an empty path, so a caller cannot tell the
        // two apart by the result.
        QCOMPARE(ReadLocatorFile(path), QString()); // missing
        Put(path, content);
        QCOMPARE(ReadLocatorFile(path), first);
    }

    void locatorIsReplacedByOneLine()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("cfg_file.cfg"));
        // Two old lines, so that a write which changed only the first one would show.
        Put(path, "/old/one.cfg\n/old/two.cfg\n");
        QCOMPARE(WriteLocatorFile(QStringLiteral("/new/é/sarnuk.cfg"), path).failureText(), QString());
        QCOMPARE(Content(path), "/new/\xC3\xA9/sarnuk.cfg" + kBreak);
        // Unlike SaveProfile(), which makes the folders it lacks, this call fails when the folder
        // does not exist.
        QVERIFY(
            !WriteLocatorFile(QStringLiteral("/x"), folder.filePath(QStringLiteral("no/such/cfg_file.cfg"))));
    }
};

QTEST_GUILESS_MAIN(ProfileFileTest)
#include "tst_profile_file.moc"
