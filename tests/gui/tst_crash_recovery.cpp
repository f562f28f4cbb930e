// The real program, killed with SIGKILL while the user types and while a statement runs, and started
// again: the text typed is offered by the bar and restored, the statements it ran before the kill have
// an unknown fate. The program runs under an X server of the test's own and is typed into by xdotool,
// as a user would; the second start is this test's own window on the same state folder.
#include "WindowFixture.h"

#include "support/PrivateDisplay.h"
#include "workbench/EditorJournal.h"
#include "workbench/QueryHistory.h"
#include "workbench/ui/EditorKeeper.h"

#include <QDeadlineTimer>
#include <QPushButton>
#include <QTemporaryDir>

#include <csignal>

namespace {
const char kCaption[] = "Tovalin PostgreSQL query builder";

bool Xdotool(const QString& display, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(60000))
        return false;
    if (output)
        *output = tool.readAllStandardOutput();
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// The newest journal text of an instance other than `except`, as a second start would find it.
std::optional<QByteArray> JournalText(const QString& folder)
{
    const QList<KeptText> kept = EditorJournal::Kept(folder, QStringLiteral("reader"));
    return kept.isEmpty() ? std::nullopt : EditorJournal::Read(kept.first().path);
}
} // namespace

class CrashRecoveryTest final : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<PrivateDisplay> display;
    QTemporaryDir scratch;
    QProcess program;
    QString window;

    QString folder() const { return scratch.filePath(QStringLiteral("state/tovalin")); }

    void start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display->display);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), scratch.filePath(QStringLiteral("state")));
        environment.insert(QStringLiteral("PGPASSFILE"), scratch.filePath(QStringLiteral("pgpass")));
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(scratch.path());
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(TOVALIN_PROGRAM), {});
        QVERIFY(program.waitForStarted());
        QByteArray found;
        QVERIFY(Xdotool(display->display,
                        {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--name"), QLatin1String(kCaption)},
                        &found));
        window = QString::fromLatin1(found.trimmed().split('\n').first());
        QVERIFY(Xdotool(display->display, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}));
    }
    void type(const QString& text, int delayMs = 12)
    {
        QVERIFY(Xdotool(display->display, {QStringLiteral("type"), QStringLiteral("--delay"),
                                           QString::number(delayMs), text}));
    }
    void key(const QString& keys)
    {
        QVERIFY(Xdotool(display->display, {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80"), keys}));
    }
    void kill()
    {
        ::kill(pid_t(program.processId()), SIGKILL);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::CrashExit);
    }
    // Polls until `probe` holds, for at most `seconds`.
    static bool WaitFor(const std::function<bool()>& probe, int seconds = 30)
    {
        const QDeadlineTimer deadline(seconds * 1000);
        while (!deadline.hasExpired()) {
            if (probe())
                return true;
            QTest::qWait(100);
        }
        return probe();
    }

private Q_SLOTS:
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>(QStringLiteral("crashrecovery"));
        db->exec(QStringLiteral("CREATE TABLE t(n int)"));
        display = std::make_unique<PrivateDisplay>(QStringLiteral("1280x900x24"));
        QVERIFY2(!display->display.isEmpty(), "Xvfb could not be started");
        qputenv("XDG_STATE_HOME", QFile::encodeName(scratch.filePath(QStringLiteral("state"))));
    }
    void cleanup()
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    }

    // Killed while typing: the next start offers the text (what was typed up to a moment before the
    // kill), Restore puts it in with the empty text one Undo away; killed again, Discard leaves the
    // editor empty and the text is offered no more.
    void killedWhileTyping()
    {
        const QString script = QStringLiteral("select name, price\nfrom products\nwhere price > 10\norder by name;");
        for (const bool restore : {true, false}) {
            start();
            QProcess typing;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("DISPLAY"), display->display);
            typing.setProcessEnvironment(environment);
            // Typing goes on while the program is killed.
            typing.start(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                     QStringLiteral("40"), script + script});
            QVERIFY(WaitFor([&] {
                const std::optional<QByteArray> text = JournalText(folder());
                return text && text->size() > script.size() / 2;
            }));
            QTest::qWait(700);
            kill();
            typing.kill();
            typing.waitForFinished();

            const std::optional<QByteArray> kept = JournalText(folder());
            QVERIFY(kept);
            const QString text = QString::fromUtf8(*kept).replace(QLatin1String("\r\n"), QLatin1String("\n"));
            QVERIFY2((script + script).startsWith(text), qPrintable(text));
            QVERIFY(text.size() > script.size() / 2);

            WindowFixture again;
            RecoveryBar& bar = again.window->recoveryBar();
            QVERIFY(bar.isVisible());
            QCOMPARE(bar.label()->text(),
                     QStringLiteral("The text of a session that did not end normally was kept (%1 lines).")
                         .arg(EditorJournal::LineCount(*kept)));
            SqlEditor* editor = again.window->widgets().MemoSQL;
            QCOMPARE(editor->text(), QString());
            if (restore) {
                bar.restoreButton()->setFocus();
                QTest::keyClick(bar.restoreButton(), Qt::Key_Space);
                QCOMPARE(editor->text().toUtf8(), *kept);
                editor->undo();
                QCOMPARE(editor->text(), QString());
            } else {
                bar.discardButton()->setFocus();
                QTest::keyClick(bar.discardButton(), Qt::Key_Space);
                QCOMPARE(editor->text(), QString());
            }
            QVERIFY(!bar.isVisible());
        }
        WindowFixture third;
        QVERIFY(!third.window->recoveryBar().isVisible());
    }

    // Killed while a statement runs: the journal holds the text that was run (it is written at every
    // run), and the statements run before the kill, still pending then, have an unknown fate.
    void killedDuringARun()
    {
        start();
        // F10 opens "DB connection"; its first item is "New connection".
        key(QStringLiteral("F10"));
        key(QStringLiteral("Return"));
        QVERIFY(WaitFor([&] {
            return Xdotool(display->display, {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                              QStringLiteral("--name"), QStringLiteral("Connection")});
        }));
        QTest::qWait(300);
        // The profile list, then user, password, database, host, "Save connection", "Try to connect".
        key(QStringLiteral("Tab"));
        key(QStringLiteral("ctrl+a"));
        type(db->server().user);
        key(QStringLiteral("Tab"));
        type(db->server().password);
        key(QStringLiteral("Tab"));
        type(db->name());
        key(QStringLiteral("Tab"));
        key(QStringLiteral("ctrl+a"));
        type(db->server().host);
        key(QStringLiteral("Tab Tab space"));
        const QString sessions = QStringLiteral("select count(*) from pg_stat_activity where datname = '%1' and "
                                                "pid <> pg_backend_pid()")
                                     .arg(db->name());
        QVERIFY(WaitFor([&] { return db->value(sessions) != QLatin1String("0"); }));
        QTest::qWait(1500); // the schema refresh
        QVERIFY(Xdotool(display->display, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}));

        type(QStringLiteral("insert into t values (7)"));
        key(QStringLiteral("ctrl+r"));
        QTest::qWait(1000);
        key(QStringLiteral("Return")); // "Insert query ok."
        QTest::qWait(500);
        key(QStringLiteral("ctrl+a BackSpace"));
        const QString running = QStringLiteral("select pg_sleep(60) as slept");
        type(running);
        key(QStringLiteral("ctrl+r"));
        QVERIFY(WaitFor([&] {
            return db->value(QStringLiteral("select count(*) from pg_stat_activity where query like '%%pg_sleep(60)%%' "
                                            "and state = 'active' and pid <> pg_backend_pid()")) == QLatin1String("1");
        }));
        // The journal was written as the run began, without waiting for a pause in typing.
        const std::optional<QByteArray> kept = JournalText(folder());
        QVERIFY(kept);
        QCOMPARE(QString::fromUtf8(*kept), running);
        kill();
        QVERIFY(WaitFor([&] { return db->value(sessions) == QLatin1String("0"); }));
        QCOMPARE(db->value(QStringLiteral("select count(*) from t")), QStringLiteral("0"));

        WindowFixture again;
        QVERIFY(again.window->recoveryBar().isVisible());
        QCOMPARE(again.window->recoveryBar().label()->text(),
                 QStringLiteral("The text of a session that did not end normally was kept (1 lines)."));
        again.window->history().flush();
        const QList<HistoryEntry> entries = again.window->history().search(QStringLiteral("insert"), 10);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().outcome, QStringLiteral("INSERT 0 1"));
        QCOMPARE(entries.first().fate, StatementFate::Unknown);
    }
};

TOVALIN_WINDOW_TEST_MAIN(CrashRecoveryTest)
#include "tst_crash_recovery.moc"
