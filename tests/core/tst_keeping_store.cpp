// What the program keeps in its state folder, without a window: the editor's journal (whole or not at
// all, private, one per instance, offered only when its instance is gone), the history of statements
// (search, fates, damaged or locked or full files, several writers at once, the limit) and the
// redaction of passwords.
#include "common/StateFolder.h"
#include "support/Files.h"
#include "workbench/EditorJournal.h"
#include "workbench/QueryHistory.h"
#include "workbench/SecretText.h"

#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <memory>
#include <thread>
#include <vector>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {
// The result holds the nine permission bits, so it compares directly with octal values such as
// 0700 and 0600. When stat fails it is -1, which no real mode equals, so a missing file fails the
// comparison instead of passing for mode 0.
int ModeOf(const QString& path)
{
    // The word struct is needed here: stat is both a type and a function, and the bare name would
    // mean the function.
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// Fixed values apart from the statement and outcome. searchFindsWordsNewestFirst reads back
// localhost, shop, clerk and 12, and other tests tell a finished statement from one only begun by
// the duration being 12 rather than below zero, so a change here has to be made there too.
HistoryEntry Entry(const QString& statement, const QString& outcome = QStringLiteral("INSERT 0 1"))
{
    HistoryEntry e;
    e.statement = statement;
    e.server = QStringLiteral("localhost");
    e.database = QStringLiteral("shop");
    e.user = QStringLiteral("clerk");
    // Entries made in a loop can share a millisecond, so tests that expect an exact order cannot
    // be met by sorting on this time alone.
    e.startedMs = QDateTime::currentMSecsSinceEpoch();
    e.durationMs = 12;
    e.outcome = outcome;
    return e;
}

// The order of the entries is kept, so comparing the result with a list checks the sorting as well
// as the content.
QStringList Statements(const QList<HistoryEntry>& entries)
{
    QStringList texts;
    for (const HistoryEntry& e : entries)
        texts.append(e.statement);
    return texts;
}

// A journal as an instance that is gone left it: written, and its lock released.
QString LeaveJournal(const QString& folder, const QByteArray& text)
{
    // Locals are destroyed in reverse order: the journal goes first, then the instance with its
    // lock. endNormally() is not called, so to later instances the text counts as left behind
    // rather than closed.
    RunningInstance instance(folder);
    EditorJournal journal(instance);
    journal.keep(text);
    // Callers look into the folder as soon as this returns, so the text has to be in its file by
    // then.
    journal.waitUntilWritten();
    return instance.id();
}

// The child mode of this test: another instance appending to the same history.
int AppendAsAnotherInstance(int argc, char** argv)
{
    // The parent test learns the result only through the exit code: 0 when the history reports no
    // problem after its 200 appends, 1 otherwise. The application object must exist before the
    // history, since Qt's SQL drivers are plugins.
    QCoreApplication app(argc, argv);
    const QString folder = qEnvironmentVariable("TOVALIN_CHILD_FOLDER");
    RunningInstance instance(folder);
    QueryHistory history(folder, instance.id());
    for (int i = 0; i < 200; ++i)
        history.append(Entry(QStringLiteral("select %1 as child%2").arg(i).arg(qEnvironmentVariable("TOVALIN_CHILD_NAME"))));
    // Appends are written in the background, so problem() is asked only after the flush; asked
    // earlier, it could miss a write that fails later.
    history.flush();
    return history.problem().isEmpty() ? 0 : 1;
}
} // namespace

// Tests that open a journal or a history do so in a QTemporaryDir of their own, so no entries pass
// from one test to the next. As writing happens in the background, a test waits with flush() or
// waitUntilWritten() before it reads back, or polls with QTRY_COMPARE where the moment of the
// write is not its own to choose. A slot ending in _data supplies the rows for the slot of the
// same name.
class KeepingStoreTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rows up to "several statements" hold a password that must become '***' while the rest of the
    // text stays as typed. From "null password stays" on, statement and result are identical:
    // these rows guard against replacing too much.
    void passwordsAreRedacted_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("kept");
        QTest::newRow("create role") << "CREATE ROLE app LOGIN PASSWORD 's3cret'"
                                     << "CREATE ROLE app LOGIN PASSWORD '***'";
        // The doubled quote belongs to the literal. A scan that took it for the end would leave
        // 's' standing after the replacement.
        QTest::newRow("alter user, lower case, with")
            << "alter user app with encrypted password 'it''s'" << "alter user app with encrypted password '***'";
        // Past the C++ escapes the literal reads E'x\'y': in an E literal the backslash keeps the
        // next quote from ending it. The E is replaced along with the literal, so the result is
        // '***' and not E'***'.
        QTest::newRow("escape literal") << "ALTER ROLE a PASSWORD E'x\\'y'" << "ALTER ROLE a PASSWORD '***'";
        // The literal runs from $pw$ to the next $pw$, so the single quote in the middle is part
        // of the password and opens nothing. The 'infinity' after it is an ordinary literal and
        // must stay.
        QTest::newRow("dollar quoted") << "CREATE USER b PASSWORD $pw$top'secret$pw$ VALID UNTIL 'infinity'"
                                       << "CREATE USER b PASSWORD '***' VALID UNTIL 'infinity'";
        // Only the literal after the word password is replaced; 'u', the value of the option
        // before it, stays.
        QTest::newRow("user mapping option")
            << "CREATE USER MAPPING FOR u SERVER s OPTIONS (user 'u', password 'pw')"
            << "CREATE USER MAPPING FOR u SERVER s OPTIONS (user 'u', password '***')";
        // The search has to go on after the first replacement and past the semicolon, or 'two'
        // would be kept in the clear.
        QTest::newRow("several statements") << "alter role a password 'one'; alter role b password 'two'"
                                            << "alter role a password '***'; alter role b password '***'";
        // NULL is no literal and gives nothing away; replacing it would turn removing a password
        // into setting one.
        QTest::newRow("null password stays") << "ALTER ROLE a PASSWORD NULL" << "ALTER ROLE a PASSWORD NULL";
        // Here and in the three rows below, a literal 'kept' comes after something that only
        // resembles the keyword. Matching the bare letters without regard to literals, quoted
        // names, comments and word ends would turn it into '***'.
        QTest::newRow("word in a literal is no keyword")
            << "select 'password' as c, 'kept'" << "select 'password' as c, 'kept'";
        QTest::newRow("quoted identifier") << "select \"password\" from t where x = 'kept'"
                                           << "select \"password\" from t where x = 'kept'";
        QTest::newRow("comment") << "-- password 'x'\nselect 'kept'" << "-- password 'x'\nselect 'kept'";
        QTest::newRow("column named like it") << "select password_hash, 'kept' from t"
                                              << "select password_hash, 'kept' from t";
    }
    void passwordsAreRedacted()
    {
        QFETCH(QString, statement);
        QFETCH(QString, kept);
        QCOMPARE(RedactPasswords(statement), kept);
    }

    void longStatementsAreCut()
    {
        // Starts as true so that the check for false below proves the function sets the flag in
        // both cases and does not merely leave it alone.
        bool cut = true;
        // Exactly as long as the limit of 100, which is still kept whole; the 101 characters tried
        // next are the shortest text that is cut.
        const QString small(100, QLatin1Char('a'));
        QCOMPARE(CutLongStatement(small, cut, 100, 10), small);
        QVERIFY(!cut);
        const QString kept = CutLongStatement(small + QLatin1Char('b'), cut, 100, 10);
        QVERIFY(cut);
        QVERIFY(kept.startsWith(QString(10, QLatin1Char('a')) + QLatin1Char('\n')));
        QVERIFY(kept.contains(QLatin1String("cut")));
        // A character outside the basic plane is never split.
        const QString wide = QString(9, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80") + small;
        // The nine letters fill positions 0 to 8 and the emoji's two UTF-16 halves 9 and 10, so
        // keeping 10 units would end between the halves. The cut steps back to 9, and the line
        // break follows there.
        QVERIFY(CutLongStatement(wide, cut, 100, 10).startsWith(QString(9, QLatin1Char('a')) + QLatin1Char('\n')));
    }

    void stateFolderIsPrivate()
    {
        QTemporaryDir home;
        qputenv("XDG_STATE_HOME", QFile::encodeName(home.filePath(QStringLiteral("state"))));
        // The folder exists beforehand with mode 0755, so the 0700 expected below shows that an
        // existing folder is tightened too, not just that a new one is created private.
        QDir().mkpath(home.filePath(QStringLiteral("state/tovalin")));
        ::chmod(QFile::encodeName(home.filePath(QStringLiteral("state/tovalin"))).constData(), 0755);
        const StateFolder folder = OpenStateFolder();
        QCOMPARE(folder.failure, QString());
        QCOMPARE(folder.path, home.filePath(QStringLiteral("state/tovalin")));
        QCOMPARE(ModeOf(folder.path), 0700);

        // A relative XDG_STATE_HOME is ignored, as the base directory rules say.
        qputenv("XDG_STATE_HOME", "relative/state");
        QCOMPARE(OpenStateFolder().path, QDir::homePath() + QStringLiteral("/.local/state/tovalin"));

        // A file where the folder should be.
        PutFile(home.filePath(QStringLiteral("blocked")), "x");
        qputenv("XDG_STATE_HOME", QFile::encodeName(home.filePath(QStringLiteral("blocked"))));
        // Nothing can be created beneath a regular file, so opening has to fail, and it says so
        // through the failure text.
        QVERIFY(!OpenStateFolder().failure.isEmpty());
        // The environment belongs to the whole process; left set, it would point later tests into
        // a folder deleted with this one.
        qunsetenv("XDG_STATE_HOME");
    }

    void journalKeepsWholeTexts()
    {
        QTemporaryDir folder;
        RunningInstance instance(folder.path());
        EditorJournal journal(instance);
        // All four go through the same journal in turn. The empty text after the 3 MiB one shows
        // that nothing of a longer predecessor remains, and the CRLF and UTF-8 texts that bytes
        // come back unconverted.
        const QByteArray texts[] = {"select 1;\r\n", QByteArray(3 << 20, 'x'), "", "caf\xC3\xA9\r\nline two"};
        for (const QByteArray& text : texts) {
            journal.keep(text);
            journal.waitUntilWritten();
            // For the empty text the result must be an optional that holds an empty array.
            // std::nullopt means that no readable text was found, which is a different answer.
            QCOMPARE(EditorJournal::Read(journal.path()), std::optional<QByteArray>(text));
            QCOMPARE(ModeOf(journal.path()), 0600);
        }
        QVERIFY(!QFileInfo::exists(journal.path() + QStringLiteral(".new")));

        // A file cut short (or one of another program) is no text at all.
        const QByteArray whole = FileBytes(journal.path());
        // One missing byte at the end is enough for Read to refuse the file, so a text that lost
        // only its tail is never handed out as if it were complete.
        PutFile(folder.filePath(QStringLiteral("cut.journal")), whole.left(whole.size() - 1));
        QCOMPARE(EditorJournal::Read(folder.filePath(QStringLiteral("cut.journal"))), std::nullopt);
        PutFile(folder.filePath(QStringLiteral("other.journal")), "select 1");
        QCOMPARE(EditorJournal::Read(folder.filePath(QStringLiteral("other.journal"))), std::nullopt);
    }

    // A break ends a line, and a new line counts only once something follows. CR LF together is
    // one break, CR or LF alone is one each: "a\rb\nc" has two breaks and a rest, so 3;
    // "\r\n\r\n\r\n" has three breaks and no rest, also 3.
    void lineCounts_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("lines");
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("one") << QByteArray("a") << 1;
        QTest::newRow("break at the end") << QByteArray("a\r\n") << 1;
        QTest::newRow("crlf") << QByteArray("a\r\nb") << 2;
        QTest::newRow("lone cr and lf") << QByteArray("a\rb\nc") << 3;
        QTest::newRow("empty lines") << QByteArray("\r\n\r\n\r\n") << 3;
    }
    void lineCounts()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, lines);
        QCOMPARE(EditorJournal::LineCount(text), lines);
    }

    // Only the journal of an instance that is gone, that did not end normally and holds text is
    // offered; seen once it is offered no more but stays among the kept texts.
    void onlyUnendedTextsAreOffered()
    {
        QTemporaryDir folder;
        const QString gone = LeaveJournal(folder.path(), "select 'left behind';");
        // Puts the empty journal later in time than the one with text, so the search for something
        // to offer has to pass over a newer journal that holds nothing.
        QThread::msleep(5);
        const QString empty = LeaveJournal(folder.path(), "");
        RunningInstance running(folder.path());
        EditorJournal runningJournal(running);
        runningJournal.keep("still typing");
        runningJournal.waitUntilWritten();
        // This instance lives to the end of the test, so its lock is still held when the lists are
        // made below. Its text is listed all the same, because its journal was ended normally.
        RunningInstance closing(folder.path());
        {
            EditorJournal closed(closing);
            closed.keep("closed normally");
            closed.endNormally();
        }

        // The asker is an instance too and passes its own id. It has written no journal, so it
        // adds nothing to the three texts counted below.
        RunningInstance me(folder.path());
        const std::optional<KeptText> offered = EditorJournal::Unended(folder.path(), me.id());
        QVERIFY(offered);
        QCOMPARE(offered->instance, gone);
        QCOMPARE(EditorJournal::Read(offered->path), std::optional<QByteArray>("select 'left behind';"));
        // Listed: the closed one, the empty one and the gone one; not the one still running.
        QCOMPARE(EditorJournal::Kept(folder.path(), me.id()).size(), 3);

        EditorJournal::MarkSeen(*offered);
        QCOMPARE(EditorJournal::Unended(folder.path(), me.id()), std::nullopt);
        QCOMPARE(EditorJournal::Kept(folder.path(), me.id()).size(), 3);
        Q_UNUSED(empty);
    }

    // Many ask at once (the history's writer and the window at start, two instances starting): each
    // gets the same answer for an instance that runs, one that was killed and one that closed.
    void everyAskerAtOnceGetsTheSameAnswer()
    {
        QTemporaryDir folder;
        RunningInstance running(folder.path());
        // What a killed instance leaves: its lock file, whole, held by nobody.
        const QString killed = QStringLiteral("1700000000000-99999999");
        QVERIFY(PutFile(folder.filePath(QStringLiteral("instance-%1.lock").arg(killed)), "99999999\ntovalin\nhost\n"));
        const QString closed = LeaveJournal(folder.path(), "closed");
        // Each id is paired with the answer Gone must give: false for the lock held here, true for
        // the lock file nobody holds and for the instance that released its lock.
        const QList<std::pair<QString, bool>> cases = {{running.id(), false}, {killed, true}, {closed, true}};
        // The QtTest macros report through the running test and return from the enclosing
        // function, which does not work from other threads. The askers therefore only count wrong
        // answers, out of 8 x 300 x 3 = 7200, and the main thread compares.
        std::atomic<int> wrong{0};
        std::vector<std::thread> askers;
        for (int t = 0; t < 8; ++t)
            askers.emplace_back([&] {
                for (int i = 0; i < 300; ++i)
                    for (const auto& [id, gone] : cases)
                        if (RunningInstance::Gone(folder.path(), id) != gone)
                            ++wrong;
            });
        // The threads use the folder, the cases and the counter by reference, so they must all be
        // finished before the count is read and before those go out of scope.
        for (std::thread& asker : askers)
            asker.join();
        QCOMPARE(wrong.load(), 0);
        // Asking changes nothing: the killed instance's lock file stays for Prune to take.
        QVERIFY(QFileInfo::exists(folder.filePath(QStringLiteral("instance-%1.lock").arg(killed))));
    }

    void onlyTheLastTwentyTextsStay()
    {
        QTemporaryDir folder;
        // Texts 0 to 24, oldest first. Pruning to twenty drops 0 to 4, which leaves "text 24" at
        // the front of the list and "text 5" at its end.
        for (int i = 0; i < 25; ++i)
            LeaveJournal(folder.path(), QByteArray("text ") + QByteArray::number(i));
        RunningInstance me(folder.path());
        EditorJournal::Prune(folder.path(), me.id());
        const QList<KeptText> kept = EditorJournal::Kept(folder.path(), me.id());
        QCOMPARE(kept.size(), 20);
        QCOMPARE(EditorJournal::Read(kept.first().path), std::optional<QByteArray>("text 24"));
        QCOMPARE(EditorJournal::Read(kept.last().path), std::optional<QByteArray>("text 5"));
        // The one lock file left is that of me, which is still running; none remains of the 25
        // instances that ended.
        QCOMPARE(QDir(folder.path()).entryList({QStringLiteral("instance-*.lock")}).size(), 1);
    }

    void unwritableJournalIsSaidOnce()
    {
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("not-a-folder"));
        // A file in the folder's place makes writing fail for every user. Taking away permissions
        // would not stop root, and the test would then fail when run as root.
        PutFile(folder, "a file");
        RunningInstance instance(folder);
        EditorJournal journal(instance);
        QSignalSpy failed(&journal, &EditorJournal::failed);
        // Waiting inside the loop makes these three separate failed writes rather than one that
        // covers three texts, and still only one signal may come.
        for (int i = 0; i < 3; ++i) {
            journal.keep("text");
            journal.waitUntilWritten();
        }
        // The signal may reach this thread only once its event loop runs, which QTRY_COMPARE sees
        // to while it waits.
        QTRY_COMPARE(failed.size(), 1);
        QVERIFY(failed.first().first().toString().contains(QLatin1String("not-a-folder")));
    }

    void searchFindsWordsNewestFirst()
    {
        QTemporaryDir folder;
        RunningInstance me(folder.path());
        QueryHistory history(folder.path(), me.id());
        const QStringList statements = {"select * from orders", "insert into orders values (1)",
                                        "select created_at from customer_orders", "update stock set n = 0",
                                        "SELECT count(*) FROM Orders WHERE paid"};
        for (const QString& s : statements)
            history.append(Entry(s));
        history.flush();
        // An empty search text filters nothing, so the whole list comes back, newest first: index
        // 4 down to 0.
        QCOMPARE(Statements(history.search(QString(), 100)),
                 QStringList({statements[4], statements[3], statements[2], statements[1], statements[0]}));
        // The index splits names at underscores: customer_orders holds the word orders.
        QCOMPARE(Statements(history.search(QStringLiteral("orders"), 100)),
                 QStringList({statements[4], statements[2], statements[1], statements[0]}));
        // Words as starts of longer words, in any case, all of them.
        QCOMPARE(Statements(history.search(QStringLiteral("ORD sel"), 100)),
                 QStringList({statements[4], statements[2], statements[0]}));
        QCOMPARE(Statements(history.search(QStringLiteral("created_at"), 100)), QStringList({statements[2]}));
        // Characters the index's query language would read as operators are words here.
        QCOMPARE(Statements(history.search(QStringLiteral("count(*) \"paid"), 100)), QStringList({statements[4]}));
        QCOMPARE(history.search(QStringLiteral("nothing"), 100).size(), 0);
        // Pages: older than the last one shown.
        const QList<HistoryEntry> first = history.search(QString(), 2);
        // The third argument is the id to continue below. The first page showed statements 4 and
        // 3, so this one holds 2 and 1. Going by id rather than by a count of rows keeps pages
        // from shifting when new entries arrive in between.
        QCOMPARE(Statements(history.search(QString(), 2, first.last().id)), QStringList({statements[2], statements[1]}));
        const HistoryEntry e = first.first();
        QCOMPARE(e.server, QStringLiteral("localhost"));
        QCOMPARE(e.database, QStringLiteral("shop"));
        QCOMPARE(e.user, QStringLiteral("clerk"));
        QCOMPARE(e.durationMs, 12);
        QCOMPARE(e.outcome, QStringLiteral("INSERT 0 1"));
        // Nothing in this test calls settle(), so the statement's transaction still counts as
        // open.
        QCOMPARE(e.fate, StatementFate::Pending);
        QCOMPARE(history.statementOf(e.id), statements[4]);

        // Removing has to reach the word index as well as the entries. Statement 4 matched
        // "orders" before and must be gone from that search too; clear() is checked both ways
        // below for the same reason.
        history.remove({first[0].id, first[1].id});
        history.flush();
        QCOMPARE(Statements(history.search(QStringLiteral("orders"), 100)),
                 QStringList({statements[2], statements[1], statements[0]}));
        history.clear();
        history.flush();
        QCOMPARE(history.search(QString(), 100).size(), 0);
        QCOMPARE(history.search(QStringLiteral("orders"), 100).size(), 0);
        QCOMPARE(ModeOf(history.path()), 0600);
    }

    // settle() gives its fate to this instance's entries that are still pending at that moment.
    // The commit reaches inserts 1 and 2; the rollback finds those settled and reaches only insert
    // 3; insert 4 comes after both and stays pending.
    void fatesFollowTheTransaction()
    {
        QTemporaryDir folder;
        RunningInstance me(folder.path()), other(folder.path());
        QueryHistory history(folder.path(), me.id());
        // Its instance stays alive through the test. Were it gone, its pending entry would count
        // as unknown, as killedInstancesLeaveUnknownFates shows.
        QueryHistory neighbour(folder.path(), other.id());
        history.append(Entry(QStringLiteral("insert 1")));
        neighbour.append(Entry(QStringLiteral("their insert")));
        history.append(Entry(QStringLiteral("insert 2")));
        history.settle(StatementFate::Committed);
        history.append(Entry(QStringLiteral("insert 3")));
        history.settle(StatementFate::RolledBack);
        history.append(Entry(QStringLiteral("insert 4")));
        history.flush();
        neighbour.flush();
        QHash<QString, StatementFate> fates;
        for (const HistoryEntry& e : history.search(QString(), 100))
            fates[e.statement] = e.fate;
        QCOMPARE(fates.value(QStringLiteral("insert 1")), StatementFate::Committed);
        QCOMPARE(fates.value(QStringLiteral("insert 2")), StatementFate::Committed);
        QCOMPARE(fates.value(QStringLiteral("insert 3")), StatementFate::RolledBack);
        QCOMPARE(fates.value(QStringLiteral("insert 4")), StatementFate::Pending);
        // Another instance's open transaction is not this one's.
        QCOMPARE(fates.value(QStringLiteral("their insert")), StatementFate::Pending);
    }

    // Instances started one after another in one process, many within the same millisecond, are each
    // their own: none shares another's name, and each holds its own lock.
    void instancesStartedAtOnceAreDistinct()
    {
        QTemporaryDir folder;
        // Keeping every instance in the vector holds all 500 locks at the same time. The pointers
        // let the vector grow without moving the instances themselves.
        std::vector<std::unique_ptr<RunningInstance>> instances;
        QSet<QString> ids;
        for (int i = 0; i < 500; ++i) {
            instances.push_back(std::make_unique<RunningInstance>(folder.path()));
            ids.insert(instances.back()->id());
        }
        // Two equal ids would fall together in the set and leave it smaller than 500.
        QCOMPARE(ids.size(), 500);
        for (const auto& instance : instances)
            QVERIFY2(!RunningInstance::Gone(folder.path(), instance->id()), qPrintable(instance->id()));
    }

    // The pending statements of an instance that was killed can never learn their fate.
    void killedInstancesLeaveUnknownFates()
    {
        QTemporaryDir folder;
        QString killed;
        {
            // The end of this block closes the history and then releases the lock, with one
            // statement unsettled and one never finished, which is the state a kill leaves behind.
            RunningInstance gone(folder.path());
            killed = gone.id();
            QueryHistory history(folder.path(), gone.id());
            history.append(Entry(QStringLiteral("insert before the kill")));
            // Killed during this one's run: it was kept as it started.
            history.begin(Entry(QStringLiteral("select pg_sleep(600)")));
            history.flush();
        }
        // Declared outside the block below, so its lock is still held after its history is closed.
        // That lock is what keeps its two entries pending while those of the gone instance become
        // unknown.
        RunningInstance alive(folder.path());
        {
            QueryHistory history(folder.path(), alive.id());
            history.append(Entry(QStringLiteral("insert of a running instance")));
            history.begin(Entry(QStringLiteral("select 'still running'")));
            history.flush();
        }
        RunningInstance me(folder.path());
        QueryHistory history(folder.path(), me.id());
        QHash<QString, HistoryEntry> entries;
        // Nothing is flushed before this search, so the gone instance's entries must already have
        // their final fate when it answers.
        for (const HistoryEntry& e : history.search(QString(), 100))
            entries[e.statement] = e;
        QCOMPARE(entries.size(), 4);
        QCOMPARE(entries.value(QStringLiteral("insert before the kill")).fate, StatementFate::Unknown);
        // This statement had ended before the kill, so its outcome stays; only whether it was
        // committed is unknown. The one still in progress has no recorded end and so gets "did not
        // finish" and a duration below zero.
        QCOMPARE(entries.value(QStringLiteral("insert before the kill")).outcome, QStringLiteral("INSERT 0 1"));
        QCOMPARE(entries.value(QStringLiteral("select pg_sleep(600)")).fate, StatementFate::Unknown);
        QCOMPARE(entries.value(QStringLiteral("select pg_sleep(600)")).outcome, QStringLiteral("did not finish"));
        QVERIFY(entries.value(QStringLiteral("select pg_sleep(600)")).durationMs < 0);
        QCOMPARE(entries.value(QStringLiteral("insert of a running instance")).fate, StatementFate::Pending);
        QCOMPARE(entries.value(QStringLiteral("select 'still running'")).fate, StatementFate::Pending);
        QCOMPARE(entries.value(QStringLiteral("select 'still running'")).outcome, QString());
    }

    // A statement is kept as it starts and completed when it ends: one entry, also when the start
    // could not be written yet, and nothing while keeping is off.
    void aStatementIsKeptFromItsStart()
    {
        QTemporaryDir folder;
        RunningInstance me(folder.path());
        QueryHistory history(folder.path(), me.id());
        const QString running = QStringLiteral("alter role clerk password 'hunter2'");
        history.begin(Entry(running));
        history.flush();
        QList<HistoryEntry> kept = history.search(QString(), 10);
        QCOMPARE(kept.size(), 1);
        // Entry() fills in a duration of 12, yet the entry reads back below zero: begin() does not
        // take the duration, since the statement has not ended.
        QVERIFY(kept[0].durationMs < 0);
        QCOMPARE(kept[0].statement, QStringLiteral("alter role clerk password '***'"));
        // Completes the entry begun above instead of adding one, so two entries are expected
        // below, not three. The text handed over is the unredacted one both times, so the match
        // has to work although the kept text differs from it.
        history.append(Entry(running, QStringLiteral("ALTER ROLE")));
        // Another statement, recorded without a start of its own.
        history.append(Entry(QStringLiteral("insert after")));
        history.flush();
        kept = history.search(QString(), 10);
        QCOMPARE(kept.size(), 2);
        QCOMPARE(kept[1].statement, QStringLiteral("alter role clerk password '***'"));
        QCOMPARE(kept[1].outcome, QStringLiteral("ALTER ROLE"));
        QCOMPARE(kept[1].durationMs, 12);
        QCOMPARE(kept[0].statement, QStringLiteral("insert after"));

        history.clear();
        history.setKeeping(false);
        history.begin(Entry(QStringLiteral("select 'run while off'")));
        history.append(Entry(QStringLiteral("select 'run while off'")));
        // Keeping is turned on again before the flush, so a statement merely set aside while it
        // was off would show up in the search.
        history.setKeeping(true);
        history.flush();
        QCOMPARE(history.search(QString(), 10).size(), 0);
    }

    void secretsNeverReachTheFile()
    {
        QTemporaryDir folder;
        RunningInstance me(folder.path());
        {
            QueryHistory history(folder.path(), me.id());
            history.append(Entry(QStringLiteral("ALTER ROLE app PASSWORD 'Zebra-Horse-42'")));
            history.flush();
            // Finding the entry proves that it was stored; without this, the files would also be
            // free of the password if nothing had been written.
            QCOMPARE(Statements(history.search(QStringLiteral("alter"), 10)),
                     QStringList({QStringLiteral("ALTER ROLE app PASSWORD '***'")}));
        }
        // Every file in the folder is read, not just the history itself, because SQLite also puts
        // content into files beside the database, such as its write-ahead log.
        for (const QString& name : QDir(folder.path()).entryList(QDir::Files))
            QVERIFY2(!FileBytes(folder.filePath(name)).contains("Zebra-Horse"), qPrintable(name));
    }

    void bigStatementsKeepTheirStart()
    {
        QTemporaryDir folder;
        RunningInstance me(folder.path());
        QueryHistory history(folder.path(), me.id());
        // About 11 MiB. Of this the first 1 MiB (1048576 characters) is kept, and the 200
        // characters allowed on top leave room for the note that it was cut.
        const QString huge = QStringLiteral("select '") + QString(11 * 1024 * 1024, QLatin1Char('x')) + QStringLiteral("'");
        history.append(Entry(huge));
        history.flush();
        const QList<HistoryEntry> found = history.search(QString(), 1);
        QCOMPARE(found.size(), 1);
        QVERIFY(found.first().cut);
        const QString kept = history.statementOf(found.first().id);
        QVERIFY(kept.startsWith(huge.left(1024 * 1024)));
        QVERIFY(kept.size() < 1024 * 1024 + 200);
    }

    void keepingCanBeTurnedOff()
    {
        QTemporaryDir folder;
        RunningInstance me(folder.path());
        QueryHistory history(folder.path(), me.id());
        // Not flushed before keeping is turned off, so this also shows that a statement already
        // handed over is still written.
        history.append(Entry(QStringLiteral("select 'kept'")));
        history.setKeeping(false);
        history.flush();
        QVERIFY(!history.keeping());
        history.append(Entry(QStringLiteral("select 'not kept'")));
        history.flush();
        // Another instance of the same folder keeps nothing either.
        RunningInstance other(folder.path());
        // Opened after the switch and never told of it, so the setting has to come from the shared
        // folder.
        QueryHistory neighbour(folder.path(), other.id());
        QVERIFY(!neighbour.keeping());
        neighbour.append(Entry(QStringLiteral("select 'not kept either'")));
        neighbour.flush();
        QCOMPARE(Statements(history.search(QString(), 10)), QStringList({QStringLiteral("select 'kept'")}));
        history.setKeeping(true);
        history.append(Entry(QStringLiteral("select 'kept again'")));
        history.flush();
        QCOMPARE(history.search(QString(), 10).size(), 2);
    }

    void onlyTheNewestEntriesStay()
    {
        QTemporaryDir folder;
        RunningInstance me(folder.path());
        {
            // With a limit of 50, the 120 statements from 0 to 119 leave 70 to 119. The count is
            // taken from a history opened anew with the same limit, and the search by word shows
            // that the index has let go of the older ones too.
            QueryHistory history(folder.path(), me.id(), 50);
            for (int i = 0; i < 120; ++i)
                history.append(Entry(QStringLiteral("select %1").arg(i)));
            history.flush();
        }
        QueryHistory history(folder.path(), me.id(), 50);
        const QList<HistoryEntry> kept = history.search(QString(), 1000);
        QCOMPARE(kept.size(), 50);
        QCOMPARE(kept.first().statement, QStringLiteral("select 119"));
        QCOMPARE(kept.last().statement, QStringLiteral("select 70"));
        QCOMPARE(history.search(QStringLiteral("select"), 1000).size(), 50);
    }

    // Two other programs append to the history while this one does: nothing is lost, nothing mixed.
    void instancesAppendAtOnce()
    {
        QTemporaryDir folder;
        RunningInstance me(folder.path());
        QueryHistory history(folder.path(), me.id());
        history.flush();
        std::vector<std::unique_ptr<QProcess>> children;
        for (const char* name : {"a", "b"}) {
            auto child = std::make_unique<QProcess>();
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // This variable makes the same executable act as a child: main() sees it and runs
            // AppendAsAnotherInstance in place of the tests. The name becomes the last word of its
            // statements, "childa" or "childb", by which they are counted below.
            environment.insert(QStringLiteral("TOVALIN_CHILD_FOLDER"), folder.path());
            environment.insert(QStringLiteral("TOVALIN_CHILD_NAME"), QString::fromLatin1(name));
            child->setProcessEnvironment(environment);
            child->start(QCoreApplication::applicationFilePath(), {});
            children.push_back(std::move(child));
        }
        // Appended after the children are started and before they are waited for, so that the
        // three writers overlap.
        for (int i = 0; i < 200; ++i)
            history.append(Entry(QStringLiteral("select %1 as mine").arg(i)));
        for (auto& child : children) {
            QVERIFY(child->waitForFinished(120000));
            QCOMPARE(child->exitCode(), 0);
        }
        history.flush();
        QCOMPARE(history.problem(), QString());
        // Three writers with 200 statements each make 600. The count per word then shows that each
        // writer's share is complete, which the sum alone would not.
        QCOMPARE(history.search(QString(), 10000).size(), 600);
        for (const char* word : {"mine", "childa", "childb"})
            QCOMPARE(history.search(QLatin1String(word), 10000).size(), 200);
    }

    // A file that is not a history: moved aside whole under a new name, and a new history started.
    void damagedFilesAreMovedAside_data()
    {
        QTest::addColumn<int>("damage");
        QTest::newRow("not a database") << 0;
        QTest::newRow("cut short") << 1;
        QTest::newRow("pages overwritten") << 2;
    }
    void damagedFilesAreMovedAside()
    {
        QFETCH(int, damage);
        QTemporaryDir folder;
        RunningInstance me(folder.path());
        const QString path = folder.filePath(QStringLiteral("history.sqlite"));
        {
            QueryHistory history(folder.path(), me.id());
            for (int i = 0; i < 300; ++i)
                history.append(Entry(QStringLiteral("select %1, '%2'").arg(i).arg(QString(200, QLatin1Char('p')))));
            history.flush();
            // SQLite in write-ahead mode keeps recent writes in the -wal file. The checkpoint
            // moves them into the main file and empties the log, so the damage done below hits the
            // actual entries.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("checkpoint"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery(db).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            db.close();
        }
        // Stands after the block because Qt wants no QSqlDatabase object of a connection left when
        // it is removed; db has gone out of scope here.
        QSqlDatabase::removeDatabase(QStringLiteral("checkpoint"));
        QByteArray bytes = FileBytes(path);
        // The three kinds fail at different points. The note is no database from its first byte;
        // the cut file lacks its second half; in the last, the first 4096 bytes with SQLite's
        // header stay intact, and 64 bytes at offset 8 of every later block are overwritten, so
        // the file still looks like a database when opened.
        if (damage == 0)
            bytes = QByteArray("this is a note, not a database\n").repeated(100);
        else if (damage == 1)
            bytes.truncate(bytes.size() / 2);
        else
            for (qsizetype at = 4096; at < bytes.size(); at += 4096)
                bytes.replace(at + 8, 64, QByteArray(64, '\xA5'));
        QVERIFY(PutFile(path, bytes));
        // SQLite could replay a log left from before and bring back pages that were just damaged.
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));

        QueryHistory history(folder.path(), me.id());
        QSignalSpy troubled(&history, &QueryHistory::troubled);
        history.append(Entry(QStringLiteral("select 'after the damage'")));
        history.flush();
        QCOMPARE(Statements(history.search(QString(), 10)), QStringList({QStringLiteral("select 'after the damage'")}));
        const QStringList aside = QDir(folder.path()).entryList({QStringLiteral("history.sqlite.damaged-*")});
        QCOMPARE(aside.size(), 1);
        // The file moved aside must equal the damaged one byte for byte, so nothing may be
        // repaired or written in it before the move.
        QCOMPARE(FileBytes(folder.filePath(aside.first())), bytes);
        QVERIFY2(history.problem().startsWith(QLatin1String("The history file was damaged")), qPrintable(history.problem()));
        QVERIFY(history.problem().contains(aside.first()));
    }

    // Another program holds the file locked: appending never waits for it, the problem is said once,
    // and what was run meanwhile is kept once the lock is gone.
    void lockedFileIsWaitedOutInTheBackground()
    {
        QTemporaryDir folder;
        RunningInstance me(folder.path());
        QueryHistory history(folder.path(), me.id());
        history.append(Entry(QStringLiteral("select 'before'")));
        history.flush();
        QSignalSpy troubled(&history, &QueryHistory::troubled);

        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other program"));
        other.setDatabaseName(history.path());
        QVERIFY(other.open());
        QSqlQuery lock(other);
        // BEGIN IMMEDIATE takes SQLite's write lock at once, and until the rollback no other
        // connection can write. The row inserted next is rolled back with it and never joins the
        // history.
        QVERIFY2(lock.exec(QStringLiteral("BEGIN IMMEDIATE")), qPrintable(lock.lastError().text()));
        QVERIFY(lock.exec(QStringLiteral("INSERT INTO entry (instance, started, duration, statement) VALUES ('x', 0, 0, 'held')")));

        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 2; ++i)
            history.append(Entry(QStringLiteral("select 'while locked %1'").arg(i)));
        // Begun and ended while its start could not be written: kept once, with its outcome.
        history.begin(Entry(QStringLiteral("select 'while locked 2'")));
        history.append(Entry(QStringLiteral("select 'while locked 2'"), QStringLiteral("1 rows")));
        // Four calls in under 100 ms while the lock is held show that none of them waited for the
        // file.
        QVERIFY(timer.elapsed() < 100);
        QTRY_COMPARE_WITH_TIMEOUT(troubled.size(), 1, 20000);
        QVERIFY2(history.problem().contains(QLatin1String("locked")), qPrintable(history.problem()));

        QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
        // The query and the database object both refer to the connection, so both are replaced by
        // empty ones before removeDatabase; otherwise Qt warns that the connection is still in
        // use.
        lock = QSqlQuery();
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("other program"));
        // Two statements from the loop and one that was begun and ended make three. Nothing new is
        // appended after the rollback, so the waiting ones have to be written by the history's own
        // retries.
        QTRY_COMPARE_WITH_TIMEOUT(history.search(QStringLiteral("while locked"), 10).size(), 3, 30000);
        QCOMPARE(history.search(QStringLiteral("while locked"), 10).first().outcome, QStringLiteral("1 rows"));
        // Neither the retries nor the recovery may have raised the signal again.
        QCOMPARE(troubled.size(), 1);
        QTRY_COMPARE(history.problem(), QString());
    }

    // A disk that fills: the statement waits in memory, the problem is said, and it is kept later.
    void fullDiskIsSaidAndCaughtUp()
    {
        QTemporaryDir folder;
        RunningInstance me(folder.path());
        QueryHistory history(folder.path(), me.id());
        // Written before the limit is set, so the history file already exists and only the big
        // statement runs into the limit.
        history.append(Entry(QStringLiteral("select 'small'")));
        history.flush();
        QSignalSpy troubled(&history, &QueryHistory::troubled);
        // Writes past this size fail as they do on a full disk (the signal would end the process).
        std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered, to 2 MiB, and the hard one is left alone, because a
        // process without privileges cannot raise a hard limit again. The 3 MiB statement cannot
        // fit under it.
        rlimit before {};
        getrlimit(RLIMIT_FSIZE, &before);
        rlimit limit = before;
        limit.rlim_cur = 2 << 20;
        setrlimit(RLIMIT_FSIZE, &limit);
        history.append(Entry(QStringLiteral("select '") + QString(3 << 20, QLatin1Char('f')) + QStringLiteral("' as big")));
        history.flush();
        // Lifted before the checks: a failing QCOMPARE returns at once and would leave the limit
        // on everything the process writes afterwards.
        setrlimit(RLIMIT_FSIZE, &before);
        QCOMPARE(troubled.size(), 1);
        QVERIFY2(history.problem().startsWith(QLatin1String("The history cannot be written")), qPrintable(history.problem()));
        // No further append prompts this, so the statement held in memory is written by a later
        // attempt of the history itself. The word "big" stands at its very end, so finding it also
        // shows that it was not cut.
        QTRY_COMPARE_WITH_TIMEOUT(history.search(QStringLiteral("big"), 10).size(), 1, 20000);
        QCOMPARE(history.search(QString(), 10).size(), 2);
    }
};

// Written out instead of using QTEST_GUILESS_MAIN, so that a child process can branch off before
// any test runs. Otherwise each child would run the tests and start children of its own.
int main(int argc, char** argv)
{
    // Asked before the application object is created, since the child mode makes its own and a
    // process may have only one.
    if (qEnvironmentVariableIsSet("TOVALIN_CHILD_FOLDER"))
        return AppendAsAnotherInstance(argc, argv);
    QCoreApplication app(argc, argv);
    KeepingStoreTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keeping_store.moc"
