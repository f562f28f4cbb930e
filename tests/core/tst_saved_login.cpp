// A login recorded beforehand, as scripts/run.sh does for the demo database: the locator file, the
// profile's exact text, the password line, what is kept of files that were there, and a failure.
#include "connection/ProfileFile.h"
#include "connection/SavedLogin.h"

#include "support/Files.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Runs RecordLogin against a scratch folder and compares the files it leaves byte for byte. The
// locator, cfg_file.cfg, leads to the profiles file, which receives a section for the login, while
// the password goes to the file named by PGPASSFILE. The tests share the two paths set up before
// them, and init empties both places, so each test lays down its own starting files.
const PassFileLogin kDemo{QStringLiteral("127.0.0.1"), QStringLiteral("demo"), QStringLiteral("postgres"),
                          QStringLiteral("s3cr:t")};
const QByteArray kDemoSection = "[DEMO -h 127.0.0.1]\nmy_user=postgres\nmy_db=demo\nmy_host=127.0.0.1\n";
// A colon separates the fields of a password file, so the one inside the password s3cr:t is
// written with a backslash before it. The asterisk stands for any port.
const QByteArray kDemoPassLine = "127.0.0.1:*:demo:postgres:s3cr\\:t\n";
} // namespace

class SavedLoginTest final : public QObject {
    Q_OBJECT
    QTemporaryDir scratch;
    QString work, passFile;

private Q_SLOTS:
    void initTestCase()
    {
        // Never the test server's own password file.
        passFile = scratch.filePath(QStringLiteral("pgpass"));
        // The variable holds for the whole process, so it has to be set before the first
        // RecordLogin call.
        qputenv("PGPASSFILE", QFile::encodeName(passFile));
    }
    // Qt Test calls this before each data row too, so the second row never sees the first one's
    // files. The work folder is removed and not made again: a test that needs it beforehand
    // creates it.
    void init()
    {
        work = scratch.filePath(QStringLiteral("work"));
        QDir(work).removeRecursively();
        QFile::remove(passFile);
    }

    void freshFolderGetsLocatorProfileAndPasswordLine()
    {
        const Outcome<RecordedLogin> recorded = RecordLogin(work, kDemo);
        QCOMPARE(recorded.failureText(), QString());
        const QString profiles = work + QStringLiteral("/sarnuk.cfg");
        QCOMPARE(recorded->profileFile, profiles);
        QCOMPARE(recorded->section, QStringLiteral("DEMO -h 127.0.0.1"));
        QCOMPARE(recorded->passFile, passFile);
        QCOMPARE(FileBytes(work + QStringLiteral("/cfg_file.cfg")), profiles.toUtf8() + "\n");
        QCOMPARE(FileBytes(profiles), kDemoSection);
        QCOMPARE(FileBytes(passFile), kDemoPassLine);
        // Masking out the owner's read and write bits must leave nothing, so any group, other or
        // execute bit fails. On Unix, libpq ignores a password file that group or others can
        // access.
        QCOMPARE(QFile(passFile).permissions() &
                     ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                 QFile::Permissions());
        // The dialog reads it back as it would any saved connection.
        const Outcome<ProfileDocument> read = ReadProfileFile(profiles);
        QCOMPARE(read.failureText(), QString());
        QCOMPARE(read->sectionNames(), QStringList{"DEMO -h 127.0.0.1"});
        QCOMPARE(read->profile(recorded->section).user, QStringLiteral("postgres"));

        // Recording it again (every start of the run script) changes nothing.
        QCOMPARE(RecordLogin(work, kDemo).failureText(), QString());
        QCOMPARE(FileBytes(profiles), kDemoSection);
        QCOMPARE(FileBytes(passFile), kDemoPassLine);
    }

    void existingFilesKeepTheirOtherEntries_data()
    {
        QTest::addColumn<QByteArray>("locator");
        QTest::addColumn<bool>("ownFile");
        QTest::newRow("locator names a file elsewhere")
            << QByteArray("elsewhere/mine.cfg\nignored\n") << true;
        QTest::newRow("empty locator") << QByteArray("\n") << false;
    }
    void existingFilesKeepTheirOtherEntries()
    {
        QFETCH(QByteArray, locator);
        QFETCH(bool, ownFile);
        QVERIFY(QDir().mkpath(work + QStringLiteral("/elsewhere")));
        const QString mine = work + QStringLiteral("/elsewhere/mine.cfg");
        const QString named = ownFile ? mine : work + QStringLiteral("/sarnuk.cfg");
        // The scratch path is known only at run time, so the row's relative name is made absolute
        // here; the empty locator has nothing to replace.
        locator.replace("elsewhere/", (work + QStringLiteral("/elsewhere/")).toUtf8());
        QVERIFY(PutFile(work + QStringLiteral("/cfg_file.cfg"), locator));
        const QByteArray sales = "; kept\n[SALES -h dbhost]\nmy_user=ann\nmy_db=sales\nmy_host=dbhost\n";
        QVERIFY(PutFile(named, sales));
        QVERIFY(PutFile(passFile, "dbhost:*:sales:ann:pw\n"));

        const Outcome<RecordedLogin> recorded = RecordLogin(work, kDemo);
        QCOMPARE(recorded.failureText(), QString());
        QCOMPARE(recorded->profileFile, named);
        QCOMPARE(FileBytes(named), sales + "\n" + kDemoSection);
        // The new line goes in front of the old one. The order matters because libpq takes the
        // first line that matches.
        QCOMPARE(FileBytes(passFile), kDemoPassLine + "dbhost:*:sales:ann:pw\n");
        if (!ownFile) // an empty locator is replaced by one naming the file it made
            QCOMPARE(FileBytes(work + QStringLiteral("/cfg_file.cfg")), named.toUtf8() + "\n");
        else
            QCOMPARE(FileBytes(work + QStringLiteral("/cfg_file.cfg")), locator);
    }

    void unwritableProfilesFileLeavesThePasswordFileAlone()
    {
        QVERIFY(QDir().mkpath(work));
        // /dev/null is a device, so no folder can be made there, whatever rights the test runs
        // with.
        QVERIFY(PutFile(work + QStringLiteral("/cfg_file.cfg"), "/dev/null/sarnuk.cfg\n"));
        const Outcome<RecordedLogin> recorded = RecordLogin(work, kDemo);
        QCOMPARE(recorded.failureText(), QStringLiteral("Cannot create the folder /dev/null"));
        QVERIFY(!QFile::exists(passFile));
    }
};

QTEST_GUILESS_MAIN(SavedLoginTest)
#include "tst_saved_login.moc"
