/*
 * Checks how query text travels between the editor's lines and a file on disk, first as plain byte
 * conversion, then through real saves and loads. One table of byte samples serves both the
 * whole-file conversion and the one done in pieces, so the two must agree. The disk tests share
 * one temporary folder and keep apart by file name. They cover the round trip, the refusals with
 * their messages, and saves that fail and must leave the target as it was. The last test changes a
 * file between the reader's two passes, which needs a fixed order: open, change, read the pieces,
 * then ask for the verdict.
 */
#include "workbench/QueryFile.h"
#include "workbench/QueryFileText.h"

#include "support/Unprivileged.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// The marker keeps a failed open from looking like an empty file in a comparison.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

// The editor's text for its lines, as SqlEditor::setLines() joins them.
QByteArray EditorForm(const QStringList& lines)
{
    // Joining puts breaks only between lines, so {"a", ""} would give "a\r\n", which reads back as
    // the single line a. The second break added below keeps the empty last line, and likewise
    // tells {""} from no lines at all.
    QString text = lines.join(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        text += QStringLiteral("\r\n");
    return text.toUtf8();
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestQueryFile final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fileBytes_data();
    void fileBytes();
    void fileLines_data();
    void fileLines();
    void editorTextInPieces_data() { fileLines_data(); }
    void editorTextInPieces();
    void roundTrip();
    void realScripts();
    void enoughToSave_data();
    void enoughToSave();
    void saveReplacesWithoutAddingExtension();
    void saveFailureKeepsTarget();
    void saveIntoLockedFolderKeepsTarget();
    void loadRefusals_data();
    void loadRefusals();
    void loadUnreadableGivesSystemMessage();
    void changedBetweenThePasses_data();
    void changedBetweenThePasses();

private:
    // Shared by the tests of this class, so each needs file names of its own; "missing.sql" in
    // particular must never be created by another test.
    QTemporaryDir m_dir;
};

void TestQueryFile::fileBytes_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("bytes");

    // No lines and one empty line are different texts: zero bytes against a single CR LF. Each
    // line is terminated, the last included, so the number of breaks gives the number of lines.
    QTest::newRow("empty editor") << QStringList() << QByteArray();
    QTest::newRow("one empty line") << QStringList{""} << QByteArray("\r\n");
    QTest::newRow("last line terminated too") << QStringList{"a", "b"} << QByteArray("a\r\nb\r\n");
    QTest::newRow("UTF-8 without mark") << QStringList{"é€"} << QByteArray("\xC3\xA9\xE2\x82\xAC\r\n");
}

void TestQueryFile::fileBytes()
{
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, bytes);
    QCOMPARE(QueryFileBytes(lines), bytes);
}

void TestQueryFile::fileLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("empty file") << QByteArray() << QStringList();
    QTest::newRow("one line break") << QByteArray("\r\n") << QStringList{""};
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
    QTest::newRow("LF") << QByteArray("a\nb\n") << QStringList{"a", "b"};
    QTest::newRow("CR") << QByteArray("a\rb\r") << QStringList{"a", "b"};
    QTest::newRow("no final break") << QByteArray("a\r\nb") << QStringList{"a", "b"};
    // Cut as a CRLF, LF, b CR, CR, c: the second and the fourth break each end an empty line.
    QTest::newRow("mixed breaks") << QByteArray("a\r\n\nb\r\rc") << QStringList{"a", "", "b", "", "c"};
    // Only CR followed by LF forms a pair. In the other order each character ends a line of its
    // own.
    QTest::newRow("LF then CR is two breaks") << QByteArray("\n\r") << QStringList{"", ""};
    QTest::newRow("CR then CR LF is two breaks") << QByteArray("\r\r\n") << QStringList{"", ""};
    QTest::newRow("trailing empty lines") << QByteArray("a\r\n\r\n\r\n") << QStringList{"a", "", ""};
    QTest::newRow("mark dropped") << QByteArray("\xEF\xBB\xBFSELECT 1\r\n") << QStringList{"SELECT 1"};
    QTest::newRow("mark only") << QByteArray("\xEF\xBB\xBF") << QStringList();
    // Just the first mark is dropped; a second one is kept as the character U+FEFF.
    QTest::newRow("second mark is text")
        << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx") << QStringList{QString(QChar(0xFEFF)) + "x"};
    QTest::newRow("four-byte UTF-8") << QByteArray("\xF0\x9F\x98\x80") << QStringList{"😀"};
    // A lone E9 is not valid UTF-8, so the file is read as Windows-1252, where 80 is the euro sign
    // and 9F is U+0178. Latin-1 would give control characters for both.
    QTest::newRow("Windows-1252 letters")
        << QByteArray("caf\xE9 \x80\x9F\r\n") << QStringList{"café €" + QString(QChar(0x178))};
    // These five bytes have no character in Windows-1252; each maps to the code point of the same
    // number, so no byte is lost or replaced.
    QTest::newRow("Windows-1252 unassigned bytes")
        << QByteArray("\x81\x8D\x8F\x90\x9D")
        << QStringList{QString(QChar(0x81)) + QChar(0x8D) + QChar(0x8F) + QChar(0x90) + QChar(0x9D)};
    QTest::newRow("cut-off sequence at end") << QByteArray("caf\xC3") << QStringList{"caf\u00C3"};
    QTest::newRow("overlong encoding") << QByteArray("\xC0\xAF") << QStringList{"\u00C0\u00AF"};
    // ED A0 80 would decode to the surrogate U+D800, which UTF-8 forbids. The decoder must reject
    // it and fall back, giving three separate characters.
    QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << QStringList{"\u00ED\u00A0\u20AC"};
    // The first line alone would be a valid é, but the E9 in the second makes the whole file
    // Windows-1252, so C3 A9 becomes two characters. The choice cannot be made before the last
    // byte is seen.
    QTest::newRow("one bad byte decides the whole file")
        << QByteArray("\xC3\xA9\r\n\xE9") << QStringList{"\u00C3\u00A9", "\u00E9"};
}

void TestQueryFile::fileLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QCOMPARE(QueryFileLines(bytes), lines);
}

// Read in pieces, the file gives the editor exactly the text of its lines, wherever the pieces cut a
// byte-order mark, a UTF-8 sequence or a CR LF pair.
void TestQueryFile::editorTextInPieces()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    // Every piece size from one byte up to the whole file is tried, which puts a cut at each
    // position. The lower bound of 1 lets the empty file run once, with no pieces.
    for (qsizetype size = 1; size <= qMax<qsizetype>(1, bytes.size()); ++size) {
        TextPieces pieces;
        for (qsizetype at = 0; at < bytes.size(); at += size)
            pieces.push_back(bytes.mid(at, size));
        ToEditorText(pieces);
        QByteArray text;
        for (const QByteArray& piece : pieces) {
            // No empty piece may be left over, for instance where a mark made up a whole piece:
            // the loop over nextPiece() further down takes an empty piece for the end.
            QVERIFY(!piece.isEmpty());
            text += piece;
        }
        QVERIFY2(text == EditorForm(lines), qPrintable(QStringLiteral("pieces of %1").arg(size)));
        // The way back from the pieces must give the same lines, including empty ones at the end.
        QCOMPARE(EditorTextLines(pieces), lines);
    }
}

void TestQueryFile::roundTrip()
{
    QVERIFY(m_dir.isValid());
    const QString path = m_dir.filePath("round.sql");
    // Trailing blanks, tabs, empty lines and an empty last line are what a careless save would
    // trim. The last one survives only because each line is written with its own break.
    const QStringList lines{"SELECT 'Grüße', '€', '😀'  ", "\tFROM t\t", "", "  ", "WHERE x = 'ÿ'", ""};
    QCOMPARE(SaveQueryFile(path, lines).failureText(), QString());
    const Outcome<QStringList> loaded = LoadQueryFile(path);
    QVERIFY2(loaded.ok(), qPrintable(loaded.failureText()));
    QCOMPARE(*loaded, lines);
}

void TestQueryFile::realScripts()
{
    const QString root = qEnvironmentVariable("TOVALIN_TESTDATA");
    // Without a folder of scripts the test passes without checking anything, so a plain checkout
    // still runs.
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return;
    const QString copy = m_dir.filePath("copy.sql");
    QDirIterator it(root, {"*.sql"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const Outcome<QStringList> loaded = LoadQueryFile(path);
        QVERIFY2(loaded.ok(), qPrintable(path + ": " + loaded.failureText()));
        QCOMPARE(SaveQueryFile(copy, *loaded).failureText(), QString());
        // Line breaks and encoding may change on the first save, so the lines are compared and not
        // the bytes.
        QVERIFY2(LoadQueryFile(copy).value() == *loaded, qPrintable(path));

        // A LF-terminated UTF-8 script differs from its saved form only in its line breaks.
        QByteArray original = ReadAll(path);
        // Picks the scripts whose saved bytes can be foretold: no CR, a final LF, no mark, and
        // valid UTF-8. An invalid byte would turn into a replacement character, so the trip
        // through QString would not give the original back.
        if (!original.contains('\r') && original.endsWith('\n') && !original.startsWith("\xEF\xBB\xBF") &&
            QString::fromUtf8(original).toUtf8() == original)
            QVERIFY2(ReadAll(copy) == original.replace("\n", "\r\n"), qPrintable(path));
    }
}

void TestQueryFile::enoughToSave_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("enough");

    QTest::newRow("empty editor") << QStringList() << false;
    QTest::newRow("8 characters") << QStringList{"12345678"} << true;
    QTest::newRow("7 characters") << QStringList{"1234567"} << false;
    // The rows fit a count of at least 8 in which each break between lines counts as two. Four
    // empty lines have three breaks, which makes 6; five have four, which makes 8.
    QTest::newRow("four empty lines") << QStringList{"", "", "", ""} << false;
    QTest::newRow("five empty lines") << QStringList{"", "", "", "", ""} << true;
    QTest::newRow("8 non-ASCII characters") << QStringList{"éééééééé"} << true;
    // Seven emoji take 14 UTF-16 units, so QString::size() would let them pass; counted as
    // characters they are 7 and too few.
    QTest::newRow("surrogate pairs count once") << QStringList{"😀😀😀😀😀😀😀"} << false;
}

void TestQueryFile::enoughToSave()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, enough);
    QCOMPARE(HasEnoughToSave(lines), enough);
}

void TestQueryFile::saveReplacesWithoutAddingExtension()
{
    const QString path = m_dir.filePath("noextension");
    // The old content is longer than the 10 new bytes, so leftovers would show if the file were
    // overwritten without being cut.
    QVERIFY(WriteAll(path, QByteArray(1000, 'x')));
    QCOMPARE(SaveQueryFile(path, {"SELECT 1"}).failureText(), QString());
    QCOMPARE(ReadAll(path), QByteArray("SELECT 1\r\n"));
    QVERIFY(!QFile::exists(path + ".sql"));
    // The temporary file must not stay beside the target.
    QCOMPARE(QDir(m_dir.path()).entryList({"noextension*"}, QDir::Files), QStringList{"noextension"});
}

void TestQueryFile::saveFailureKeepsTarget()
{
    const QString folder = m_dir.filePath("folder-target");
    // The folder is not empty, so a save that removed the target to make room would be caught by
    // the check below.
    QVERIFY(QDir().mkpath(folder + "/inside"));
    QVERIFY(!SaveQueryFile(folder, {"SELECT 1"}));
    QVERIFY(QFileInfo(folder + "/inside").isDir());

    // The missing folder is not created on the user's behalf; the save fails.
    QVERIFY(!SaveQueryFile(m_dir.filePath("missing-folder/q.sql"), {"SELECT 1"}));

#ifdef Q_OS_LINUX
    // Even root cannot create the temporary file in /proc, so this write fails everywhere.
    const QByteArray before = ReadAll("/proc/version");
    QVERIFY(!SaveQueryFile("/proc/version", {"SELECT 1"}));
    QCOMPARE(ReadAll("/proc/version"), before);
#endif
}

void TestQueryFile::saveIntoLockedFolderKeepsTarget()
{
#ifdef Q_OS_UNIX
    // Root ignores permission bits, so the folder's mode stops a write only for an ordinary user.
    TOVALIN_RUN_UNPRIVILEGED();
    const QString lockedFolder = m_dir.filePath("locked");
    QVERIFY(QDir().mkpath(lockedFolder));
    const QString target = lockedFolder + "/q.sql";
    QVERIFY(WriteAll(target, "old\r\n"));
    // Nothing can be created or renamed in the folder now, though the old file itself could still
    // be written. Success here would mean the save had written over it in place, without a
    // temporary file.
    QVERIFY(::chmod(QFile::encodeName(lockedFolder).constData(), 0555) == 0);
    const QString message = SaveQueryFile(target, {"new"}).failureText();
    // The mode is restored before the checks, because a failing one returns at once and the
    // temporary folder could then not be removed.
    QVERIFY(::chmod(QFile::encodeName(lockedFolder).constData(), 0755) == 0);
    QVERIFY2(!message.isEmpty(), "the folder's mode did not stop the write: rights that ignore permissions");
    QCOMPARE(ReadAll(target), QByteArray("old\r\n"));
#else
    QFAIL("needs POSIX permissions");
#endif
}

void TestQueryFile::loadRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");

    QTest::newRow("folder") << "a-folder"
                            << "The chosen name is a folder, not a file.";
    QTest::newRow("NUL byte") << "nul.sql"
                              << "The file holds a NUL byte and is not a text file.";
    QTest::newRow("too large") << "huge.sql"
                               << "The file is larger than 256 MB, too large to load.";
#ifdef Q_OS_UNIX
    // Opening a pipe for reading waits until someone writes to it, so it has to be recognised by
    // its type and refused, or the load would hang.
    QTest::newRow("pipe") << "pipe.sql"
                          << "The chosen name is not a regular file.";
#endif
    QTest::newRow("missing") << "missing.sql" << QString(); // the system's words, taken from a probe
}

void TestQueryFile::loadRefusals()
{
    QFETCH(QString, name);
    QFETCH(QString, error);

    const QString path = m_dir.filePath(name);
    if (name == "a-folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (name == "nul.sql") {
        // The length is given because the text would otherwise end at the NUL: 8 characters, the
        // NUL, CR and LF make 11.
        QVERIFY(WriteAll(path, QByteArray("SELECT 1\0\r\n", 11)));
    } else if (name == "huge.sql") {
        QFile file(path);
        // Sparse, so the size check is tested without writing the bytes.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(qint64(256) * 1024 * 1024 + 1));
#ifdef Q_OS_UNIX
    } else if (name == "pipe.sql") {
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
#endif
    } else if (name == "missing.sql") {
        // The probe fails on the same path in the same way, so its message is the expected one
        // whatever wording the system uses.
        QFile probe(path);
        QVERIFY(!probe.open(QIODevice::ReadOnly));
        error = probe.errorString();
    }

    const Outcome<QStringList> loaded = LoadQueryFile(path);
    QVERIFY(!loaded.ok()); // no lines at all, not an empty text
    QCOMPARE(loaded.failureText(), error);
}

void TestQueryFile::loadUnreadableGivesSystemMessage()
{
#ifdef Q_OS_UNIX
    TOVALIN_RUN_UNPRIVILEGED();
    const QString path = m_dir.filePath("unreadable.sql");
    QVERIFY(WriteAll(path, "SELECT 1\r\n"));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0) == 0);
    QFile probe(path);
    // Checks the premise first: if the file opens in spite of its mode, the refusal below could
    // not be tested, and the message says why.
    QVERIFY2(!probe.open(QIODevice::ReadOnly), "a file of mode 0 opened: rights that ignore permissions");
    const Outcome<QStringList> loaded = LoadQueryFile(path);
    QVERIFY(!loaded.ok());
    QCOMPARE(loaded.failureText(), probe.errorString());
#else
    QFAIL("needs POSIX permissions");
#endif
}

void TestQueryFile::changedBetweenThePasses_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("grown") << QByteArray("SELECT 1\r\n") << QByteArray("SELECT 1\r\nSELECT 2\r\n");
    QTest::newRow("shrunk") << QByteArray("SELECT 1\r\nSELECT 2\r\n") << QByteArray("SELECT 1\r\n");
    // An octal escape takes at most three digits, so this is a NUL followed by "1". Both versions
    // have 10 bytes, and the size alone gives nothing away.
    QTest::newRow("a NUL written") << QByteArray("SELECT 1\r\n") << QByteArray("SELECT\0001\r\n", 10);
    // The é takes two bytes in UTF-8, as do the two E9, so the size is again equal and only the
    // encoding tells.
    QTest::newRow("no longer UTF-8") << QByteArray("SELECT 'é'\r\n") << QByteArray("SELECT '\xE9\xE9'\r\n");
    // Both are 6 bytes of plain ASCII, but the second has an empty line between a and b. Its text
    // for the editor is a\r\n\r\nb, 6 bytes instead of the 4 measured.
    QTest::newRow("same size, other breaks") << QByteArray("a\r\nb\r\n") << QByteArray("a\n\nb\r\n");
    // The counter-check: a file rewritten with the same content must be accepted, so a newer time
    // stamp alone is no reason to refuse.
    QTest::newRow("same bytes") << QByteArray("SELECT 1\r\n") << QByteArray("SELECT 1\r\n");
}

// The text is measured in the first pass and built in the second: a file that another program changes
// in between is reported, not given half converted.
void TestQueryFile::changedBetweenThePasses()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    const QString path = m_dir.filePath("changing.sql");
    QVERIFY(WriteAll(path, before));
    // open() makes the first pass and fixes textSize(), so the file has to be changed after it and
    // before the first nextPiece().
    QueryFileReader reader;
    QCOMPARE(reader.open(path).failureText(), QString());
    QFile writer(path);
    // The file is emptied and refilled in place, so a handle the reader holds sees the new bytes.
    // Replacing it with another file of the same name could leave the reader on the old content.
    QVERIFY(writer.open(QIODevice::ReadWrite) && writer.resize(0) && writer.write(after) == after.size());
    // Closing flushes the buffered bytes; until then the reader could meet an empty file.
    writer.close();
    QByteArray text;
    // An empty piece ends the loop both at the end of the text and after a change, so the pieces
    // prove nothing by themselves. Only piecesRead() tells which it was.
    for (QByteArray piece = reader.nextPiece(); !piece.isEmpty(); piece = reader.nextPiece())
        text += piece;
    if (before == after) {
        QCOMPARE(reader.piecesRead().failureText(), QString());
        // The editor's text has no break after its last line, so the final CR LF of the file is
        // missing from it.
        QCOMPARE(text, before.chopped(2));
    } else {
        QCOMPARE(reader.piecesRead().failureText(), QStringLiteral("The file changed while it was read."));
    }
    // Holds for the changed files too: even one that has grown must not give more than the first
    // pass measured.
    QVERIFY(text.size() <= reader.textSize());
}

QTEST_GUILESS_MAIN(TestQueryFile)
#include "tst_query_file.moc"
