// The files the program writes: replaced through a temporary file of its own, or made anew under a
// fixed name, never through a symbolic link planted where they go, and with the mode they must have.
#include "common/ReplaceFile.h"

#include "support/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Gives the permission bits with setuid, setgid and sticky, without the file type. stat() follows
// a link, and a failure gives 0, which is none of the modes expected below.
mode_t ModeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : mode_t(0);
}

enum class Writer { Replace, ReplacePieceByPiece, Anew };

// Lets one test body drive the three ways of writing. The mode reaches only the two that replace;
// CreateFileAnew() is given none.
Outcome<> Write(Writer writer, const QString& path, const QByteArray& content,
                NewFileMode mode = NewFileMode::Default)
{
    switch (writer) {
    case Writer::Replace:
        return ReplaceFileContent(path, content, mode);
    case Writer::ReplacePieceByPiece: {
        ReplacingFile file(path, mode);
        // A failed open() is handed back at once, before the device is used.
        if (Outcome<> opened = file.open(); !opened)
            return opened;
        // Two writes show that the pieces end up joined in order: the first 3 bytes, "#!/" in the
        // link test, and then what follows them. Content of 3 bytes or less makes the second write
        // empty.
        file.device().write(content.left(3));
        file.device().write(content.mid(3));
        return file.commit();
    }
    case Writer::Anew:
        return CreateFileAnew(path, content);
    }
    return Failed(QString());
}

} // namespace

// The macro specialises a template of the global namespace, so it stands outside the unnamed one.
// It lets Writer be the type of a test column.
Q_DECLARE_METATYPE(Writer)

class ReplaceFileTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The modes expected below depend on it: a new file asked for with 0666 gets 0666 & ~022 =
    // 0644, whatever mask the test was started with.
    void initTestCase() { ::umask(022); }

    // A link at the name is replaced by the file; what it pointed to, existing or not, stays as it was.
    void plantedLinksAreReplacedNotFollowed_data()
    {
        QTest::addColumn<Writer>("writer");
        QTest::addColumn<bool>("dangling");
        QTest::newRow("replaced, link to a file") << Writer::Replace << false;
        QTest::newRow("replaced, dangling link") << Writer::Replace << true;
        QTest::newRow("written in pieces, link to a file") << Writer::ReplacePieceByPiece << false;
        QTest::newRow("made anew, link to a file") << Writer::Anew << false;
        QTest::newRow("made anew, dangling link") << Writer::Anew << true;
    }
    void plantedLinksAreReplacedNotFollowed()
    {
        QFETCH(Writer, writer);
        QFETCH(bool, dangling);
        QTemporaryDir folder;
        const QString victim = folder.filePath(QStringLiteral("victim"));
        if (!dangling)
            QVERIFY(PutFile(victim, "precious\n"));
        const QString path = folder.filePath(QStringLiteral("tmp.bat"));
        // The link stands at the name to be written and points to victim, which need not exist.
        QVERIFY(QFile::link(victim, path));
        QCOMPARE(Write(writer, path, "#!/bin/sh\nrun\n").failureText(), QString());
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(FileBytes(path), QByteArray("#!/bin/sh\nrun\n"));
        // Writing through a dangling link would have created its target, so here the target must
        // still be missing.
        if (dangling)
            QVERIFY(!QFileInfo::exists(victim));
        else
            QCOMPARE(FileBytes(victim), QByteArray("precious\n"));
        // Hidden and system entries are counted too, so a leftover under a dotted name would show.
        // The written file alone makes 1, with the victim 2.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(),
                 dangling ? 1 : 2); // no temporary left behind
    }

    void modes_data()
    {
        QTest::addColumn<NewFileMode>("mode");
        QTest::addColumn<int>("existing"); // 0: no file there yet
        QTest::addColumn<int>("expected");
        QTest::newRow("new file: the umask's") << NewFileMode::Default << 0 << 0644;
        QTest::newRow("replaced file keeps its mode") << NewFileMode::Default << 0640 << 0640;
        QTest::newRow("new private file") << NewFileMode::PrivateIfNew << 0 << 0600;
        QTest::newRow("replaced private file keeps its mode") << NewFileMode::PrivateIfNew << 0640 << 0640;
        // OwnerOnly narrows an existing 0644 to 0600, where PrivateIfNew leaves the mode of a file
        // already there.
        QTest::newRow("owner only, also over a readable file") << NewFileMode::OwnerOnly << 0644 << 0600;
    }
    void modes()
    {
        QFETCH(NewFileMode, mode);
        QFETCH(int, existing);
        QFETCH(int, expected);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("export.csv"));
        if (existing) {
            QVERIFY(PutFile(path, "old\n"));
            // Set by chmod(), which the umask does not touch. 0640 is neither the default nor the
            // private mode, so finding it again proves that it was kept.
            QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(existing)) == 0);
        }
        QCOMPARE(ReplaceFileContent(path, "new\n", mode).failureText(), QString());
        QCOMPARE(int(ModeOf(path)), expected);
        QCOMPARE(FileBytes(path), QByteArray("new\n"));
    }

    // A backup's temporary file: a new name each time, private, and moved into place with the mode
    // of the file it replaces.
    void uniqueFilesMovedIntoPlace()
    {
        QTemporaryDir folder;
        const QString chosen = folder.filePath(QStringLiteral("sales.sql"));
        const Outcome<QString> first = CreateUniqueFile(chosen + QLatin1Char('.'), QStringLiteral(".part"));
        const Outcome<QString> second = CreateUniqueFile(chosen + QLatin1Char('.'), QStringLiteral(".part"));
        QVERIFY(first && second);
        QVERIFY(*first != *second);
        QVERIFY(first->startsWith(chosen + QLatin1Char('.')) && first->endsWith(QLatin1String(".part")));
        // 12 more characters: the dot, 6 in the middle that tell the files apart, and the 5 of
        // ".part".
        QCOMPARE(first->size(), chosen.size() + 12);
        QCOMPARE(int(ModeOf(*first)), 0600);
        QVERIFY(PutFile(*first, "dump\n"));
        QCOMPARE(MoveIntoPlace(*first, chosen, NewFileMode::PrivateIfNew).failureText(), QString());
        QCOMPARE(int(ModeOf(chosen)), 0600);
        QVERIFY(::chmod(QFile::encodeName(chosen).constData(), 0640) == 0);
        // The second file was never written to. It takes the 0640 of the file it replaces, and the
        // empty content at the end shows that "dump" is gone.
        QCOMPARE(MoveIntoPlace(*second, chosen, NewFileMode::PrivateIfNew).failureText(), QString());
        QCOMPARE(int(ModeOf(chosen)), 0640);
        QCOMPARE(FileBytes(chosen), QByteArray());
    }

    void missingFolderFails_data()
    {
        QTest::addColumn<Writer>("writer");
        QTest::newRow("replaced") << Writer::Replace;
        QTest::newRow("made anew") << Writer::Anew;
    }
    void missingFolderFails()
    {
        QFETCH(Writer, writer);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("no/such/file"));
        const QString failure = Write(writer, path, "x").failureText();
        QVERIFY2(failure.startsWith(QLatin1String("No such file or directory: ")) && failure.endsWith(path),
                 qPrintable(failure));
    }
};

QTEST_GUILESS_MAIN(ReplaceFileTest)
#include "tst_replace_file.moc"
