// The standing table of the files a user picks, for each operation that takes one: loading a query,
// saving it, exporting the rows, saving a connection profile. The file is in another encoding, holds
// NUL bytes, is UTF-16, is 300 MB, is a folder, a pipe, unreadable, vanishes before it is used, or sits
// on a full disk. For each: what the user is told, that nothing hangs, and what the file (or the editor)
// holds afterwards, byte for byte: nothing the user had is lost.
#include "WindowFixture.h"

#include "connection/ui/UConnection.h"
#include "support/Files.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

enum class Operation { Load, Save, Export, Profile };
enum class Kind { NotUtf8, NulBytes, Utf16, Huge, Folder, Pipe, Unreadable, Vanishing, FullDisk };

const QByteArray kOld = "old\r\n";
const QByteArray kNotUtf8 = "SELECT 'caf\xE9'\r\n";
const QByteArray kNul("SELECT 1\0\r\n", 11);
const QByteArray kUtf16("\xFF\xFES\0E\0L\0E\0C\0T\0 \0001\0\r\0\n\0", 22);
const QByteArray kQuery = "SELECT 1 FROM dual\r\n";
const QByteArray kExport = "n\r\n1\r\n";
#ifdef Q_OS_WIN
const QByteArray kBreak = "\r\n";
#else
const QByteArray kBreak = "\n";
#endif
const QByteArray kProfile = "[SALES -h dbhost]" + kBreak + "my_user=joe" + kBreak + "my_db=sales" + kBreak +
                            "my_host=dbhost" + kBreak;

// What the file holds afterwards, when it is no plain file.
const QByteArray kIsFolder = "<folder>", kIsPipe = "<pipe>", kMissing = "<missing>";

QByteArray StateOf(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return kIsFolder;
    if (info.exists() && !info.isFile())
        return kIsPipe;
    if (!info.exists())
        return kMissing;
    if (info.size() > 1024 * 1024)
        return "<" + QByteArray::number(info.size()) + " bytes>";
    QFile file(path);
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool Root()
{
#ifdef Q_OS_UNIX
    return ::geteuid() == 0;
#else
    return false;
#endif
}

} // namespace

Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(Kind)

class PickedFilesTest final : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> db;
    QString previousFolder;
    std::unique_ptr<QTemporaryDir> work;
    QString mounted;

    QString at(const QString& name) const { return work->filePath(name); }

    // Prepares the file of the row at `path`, which sits in a folder of its own.
    void prepare(Kind kind, Operation operation, const QString& path)
    {
        const QString folder = QFileInfo(path).absolutePath();
        QVERIFY(QDir().mkpath(folder));
        switch (kind) {
        case Kind::NotUtf8:
            QVERIFY(PutFile(path, kNotUtf8));
            break;
        case Kind::NulBytes:
            QVERIFY(PutFile(path, kNul));
            break;
        case Kind::Utf16:
            QVERIFY(PutFile(path, kUtf16));
            break;
        case Kind::Huge: {
            // Sparse: the size is what is tested, not the writing of the bytes.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(qint64(300) * 1024 * 1024));
            break;
        }
        case Kind::Folder:
            QVERIFY(QDir().mkpath(path));
            QVERIFY(PutFile(path + QStringLiteral("/inside"), kOld));
            break;
        case Kind::Pipe:
#ifdef Q_OS_UNIX
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
#endif
            break;
        case Kind::Unreadable:
            QVERIFY(PutFile(path, kOld));
            QVERIFY(QFile(path).setPermissions({}));
            // Root reads anything: the row runs with the rights of nobody (below), who may still
            // write into the folder as its owner could.
            QVERIFY(QFile(folder).setPermissions(QFile::Permissions(0x7777)));
            QVERIFY(QFile(work->path()).setPermissions(QFile::Permissions(0x7777))); // the locator file
            break;
        case Kind::Vanishing:
            // Chosen in the dialog, gone when it is used: the file, or for a write its folder.
            if (operation == Operation::Load)
                QVERIFY(PutFile(path, kOld));
            QVERIFY(operation == Operation::Load ? QFile::remove(path) : QDir(folder).removeRecursively());
            break;
        case Kind::FullDisk:
#ifdef Q_OS_LINUX
            if (Root()) {
                // A small file system of its own, filled up but for the old file.
                QVERIFY(::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64k") == 0);
                mounted = folder;
                QVERIFY(PutFile(path, kOld));
                QFile filler(folder + QStringLiteral("/filler"));
                QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
                while (filler.write(QByteArray(4096, 'f')) > 0) {
                }
            } else {
                QVERIFY(PutFile(path, kOld));
            }
#endif
            break;
        }
    }

    // Runs the operation as the user would, with `path` chosen in its dialog; returns the boxes.
    QStringList perform(WindowFixture& f, Operation operation, const QString& path)
    {
        f.user.clear();
        switch (operation) {
        case Operation::Load:
            f.user.fileAnswers.push_back(path);
            f.window->queryFiles().sbtnOpenQueryClick();
            break;
        case Operation::Save:
            f.user.fileAnswers.push_back(path);
            f.window->queryFiles().sbtnSaveQueryClick();
            break;
        case Operation::Export:
            f.user.fileAnswers.push_back(path);
            f.window->results().sbtnExportClick();
            break;
        case Operation::Profile:
            f.user.folderAnswers.push_back(QFileInfo(path).absolutePath());
            f.user.onModal = [](QDialog& dialog) {
                auto& d = static_cast<TFrmConnection&>(dialog);
                d.EditUser()->setText(QStringLiteral("joe"));
                d.EditPassword()->setText(QStringLiteral("secret"));
                d.EditDatabase()->setText(QStringLiteral("sales"));
                d.EditHost()->setText(QStringLiteral("dbhost"));
                d.BtnSave()->click();
                return int(QDialog::Rejected);
            };
            f.window->connection().mnuNewConnectionClick();
            break;
        }
        return f.user.messages();
    }

private Q_SLOTS:
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>(QStringLiteral("pickedfiles"));
    }
    void cleanupTestCase()
    {
        db.reset();
    }
    // The locator file of the profiles lives in the working folder: each row has a folder of its own.
    void init()
    {
        previousFolder = QDir::currentPath();
        work = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir::setCurrent(work->path()));
    }
    void cleanup()
    {
#ifdef Q_OS_LINUX
        if (!mounted.isEmpty())
            ::umount(QFile::encodeName(mounted).constData());
        mounted.clear();
#endif
        QDir::setCurrent(previousFolder);
        work.reset();
    }

    void pickedFile_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QStringList>("boxes"); // {path} stands for the file's path
        QTest::addColumn<QByteArray>("after");  // what the file holds; for a load, the editor's text

        const QString noSpaceReason =
            Root() ? QStringLiteral("No space left on device") : QStringLiteral("File too large");
        const QString noSpace = noSpaceReason + QStringLiteral(": {path}");
        const QString pipe = QStringLiteral("No such device or address: {path}");
        const QString denied = QStringLiteral("Permission denied: {path}");
        const QByteArray editor = "kept editor text";

        auto row = [](const char* operation, const char* kind, Operation o, Kind k) {
            return std::ref(QTest::addRow("%s, %s", operation, kind) << o << k);
        };
        // Loading: the editor gets the text, or keeps its own with a box that says why.
        row("load", "not UTF-8", Operation::Load, Kind::NotUtf8).get()
            << QStringList{} << QByteArray("SELECT 'caf\xC3\xA9'");
        row("load", "NUL bytes", Operation::Load, Kind::NulBytes).get()
            << QStringList{"The file holds a NUL byte and is not a text file."} << editor;
        row("load", "UTF-16", Operation::Load, Kind::Utf16).get()
            << QStringList{"The file holds a NUL byte and is not a text file."} << editor;
        row("load", "300 MB", Operation::Load, Kind::Huge).get()
            << QStringList{"The file is larger than 256 MB, too large to load."} << editor;
        row("load", "a folder", Operation::Load, Kind::Folder).get()
            << QStringList{"The chosen name is a folder, not a file."} << editor;
        row("load", "a pipe", Operation::Load, Kind::Pipe).get()
            << QStringList{"The chosen name is not a regular file."} << editor;
        row("load", "unreadable", Operation::Load, Kind::Unreadable).get()
            << QStringList{"Permission denied"} << editor;
        row("load", "vanishing", Operation::Load, Kind::Vanishing).get()
            << QStringList{"No such file or directory"} << editor;

        // Saving and exporting replace whatever file it was, through a temporary file, or leave it.
        const bool save = true, exporting = false;
        for (const bool saving : {save, exporting}) {
            const char* name = saving ? "save" : "export";
            const Operation operation = saving ? Operation::Save : Operation::Export;
            const QByteArray written = saving ? kQuery : kExport;
            // A failed write tells the device's own words; the export's hold no path.
            auto failure = [saving](const QString& reason) {
                return QStringList{saving ? reason + QStringLiteral(": {path}") : reason};
            };
            auto named = [](const QString& reason) {
                return QStringList{reason + QStringLiteral(": {path}")};
            };
            row(name, "not UTF-8", operation, Kind::NotUtf8).get() << QStringList{"Success!"} << written;
            row(name, "NUL bytes", operation, Kind::NulBytes).get() << QStringList{"Success!"} << written;
            row(name, "UTF-16", operation, Kind::Utf16).get() << QStringList{"Success!"} << written;
            row(name, "300 MB", operation, Kind::Huge).get() << QStringList{"Success!"} << written;
            row(name, "a folder", operation, Kind::Folder).get()
                << named(QStringLiteral("Filename refers to a directory")) << kIsFolder;
            row(name, "a pipe", operation, Kind::Pipe).get() << QStringList{pipe} << kIsPipe;
            row(name, "unreadable", operation, Kind::Unreadable).get() << QStringList{"Success!"} << written;
            row(name, "vanishing", operation, Kind::Vanishing).get()
                << named(QStringLiteral("No such file or directory")) << kMissing;
            row(name, "full disk", operation, Kind::FullDisk).get() << failure(noSpaceReason) << kOld;
        }

        // A profile is added to the file it finds, which is kept as it is when it cannot be read as a
        // profile file.
        const QString profile = QStringLiteral("Success, now try to connect...");
        // Lines are added with the file's own line break.
        QByteArray crlfProfile = kProfile;
        crlfProfile.replace(kBreak, "\r\n");
        row("profile", "not UTF-8", Operation::Profile, Kind::NotUtf8).get()
            << QStringList{profile} << kNotUtf8 + "\r\n" + crlfProfile;
        row("profile", "NUL bytes", Operation::Profile, Kind::NulBytes).get()
            << QStringList{"Not a text file (it holds a NUL byte): {path}"} << kNul;
        row("profile", "UTF-16", Operation::Profile, Kind::Utf16).get()
            << QStringList{"Not a text file (it holds a NUL byte): {path}"} << kUtf16;
        row("profile", "300 MB", Operation::Profile, Kind::Huge).get()
            << QStringList{"Too large for a profile file (over 16 MB): {path}"}
            << QByteArray("<314572800 bytes>");
        row("profile", "a folder", Operation::Profile, Kind::Folder).get()
            << QStringList{"file to open is a directory: {path}"} << kIsFolder;
        row("profile", "a pipe", Operation::Profile, Kind::Pipe).get()
            << QStringList{"Not a regular file: {path}"} << kIsPipe;
        row("profile", "unreadable", Operation::Profile, Kind::Unreadable).get()
            << QStringList{denied} << kOld;
        // The folder is made again.
        row("profile", "vanishing", Operation::Profile, Kind::Vanishing).get()
            << QStringList{profile} << kProfile;
        row("profile", "full disk", Operation::Profile, Kind::FullDisk).get() << QStringList{noSpace} << kOld;
    }
    void pickedFile()
    {
        QFETCH(Operation, operation);
        QFETCH(Kind, kind);
        QFETCH(QStringList, boxes);
        QFETCH(QByteArray, after);
        WindowFixture f;
        const QString path = at(operation == Operation::Profile ? QStringLiteral("picked/sarnuk.cfg")
                                                                : QStringLiteral("picked/file"));
        if (operation == Operation::Export) {
            f.connectTo(*db);
            f.run(kind == Kind::FullDisk
                      ? QStringLiteral("select repeat('x', 1000) as n from generate_series(1, 200)")
                      : QStringLiteral("select 1 as n"));
        }
        f.window->widgets().MemoSQL->setText(
            operation == Operation::Save && kind == Kind::FullDisk ? QString(200000, QLatin1Char('x'))
            : operation == Operation::Save                         ? QStringLiteral("SELECT 1 FROM dual")
                                                                   : QStringLiteral("kept editor text"));
        prepare(kind, operation, path);

        QStringList shown;
#ifdef Q_OS_LINUX
        rlimit savedLimit{};
        auto previousHandler = SIG_DFL;
        if (kind == Kind::FullDisk && !Root()) {
            QVERIFY(getrlimit(RLIMIT_FSIZE, &savedLimit) == 0);
            previousHandler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit small = savedLimit;
            small.rlim_cur = 1024;
            QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
        }
        const int previousFsuid = kind == Kind::Unreadable && Root() ? ::setfsuid(65534) : -1;
        shown = perform(f, operation, path);
        if (previousFsuid >= 0)
            ::setfsuid(uid_t(previousFsuid));
        if (kind == Kind::FullDisk && !Root()) {
            setrlimit(RLIMIT_FSIZE, &savedLimit);
            std::signal(SIGXFSZ, previousHandler);
        }
#else
        shown = perform(f, operation, path);
#endif
        // The system's words for a failed load end without the path; ours name it.
        for (QString& box : boxes)
            box.replace(QStringLiteral("{path}"), QDir::toNativeSeparators(path));
        QCOMPARE(shown, boxes);
        QVERIFY(!f.anyBoxWithWaitCursor());
        if (operation == Operation::Load)
            QCOMPARE(f.window->widgets().MemoSQL->text().toUtf8(), after);
        else
            QCOMPARE(StateOf(path), after);
        // No temporary file is left beside it.
        const QStringList left =
            QDir(QFileInfo(path).absolutePath())
                .entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& name : left)
            QVERIFY2(name == QFileInfo(path).fileName() || name == QLatin1String("filler"), qPrintable(name));
    }
};

TOVALIN_WINDOW_TEST_MAIN(PickedFilesTest)
#include "tst_picked_files.moc"
