// The one runner of child processes, against real programs: exit codes, captured streams, a program
// that does not exist, the time limit, and an event loop that keeps timers running while it waits.
#include "common/ProcessRunner.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

namespace {

// Runs the script through /bin/sh -c and hands back what run() reports. The default limit of zero
// has to mean no limit: timersKeepFiringWhileWaiting() sleeps 0.3 s under it and expects exit code
// 0.
ProcessResult Shell(const QString& script, std::chrono::milliseconds limit = std::chrono::milliseconds(0))
{
    ProcessRunner runner(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    runner.setTimeLimit(limit);
    return runner.run();
}

// Gone, or a zombie that nobody has reaped yet: either way it runs no more.
bool Ended(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray fields = stat.readAll();
    // The program name stands in parentheses and may itself hold blanks or ")", so the state is
    // looked for after the last one. In "4711 (sleep) Z 1" that is index 11, and index 13 holds
    // the Z.
    const qsizetype afterName = fields.lastIndexOf(')');
    // A process that vanishes between open and read leaves no fields and gives false here; the
    // callers poll, and the next open then fails and gives true.
    return afterName >= 0 && fields.mid(afterName + 2, 1) == "Z";
}

} // namespace

class ProcessRunnerTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void exitAndStreams_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QByteArray>("error");
        QTest::newRow("success") << "printf out" << 0 << QByteArray("out") << QByteArray();
        // C++ turns \\n into \n, and the shell's printf turns that into the line break expected in
        // the last column.
        QTest::newRow("failure with message") << "printf 'pg_dump: error: bad\\n' >&2; exit 3" << 3
                                              << QByteArray() << QByteArray("pg_dump: error: bad\n");
        QTest::newRow("both streams")
            << "printf a; printf b >&2; printf c; exit 1" << 1 << QByteArray("ac") << QByteArray("b");
        // An input that stayed open would keep cat waiting for ever.
        QTest::newRow("standard input is closed") << "cat" << 0 << QByteArray() << QByteArray();
    }
    void exitAndStreams()
    {
        QFETCH(QString, script);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, output);
        QFETCH(QByteArray, error);
        // The minute is only a guard: a child that hangs ends as timedOut and fails the row
        // instead of blocking the whole run.
        const ProcessResult result = Shell(script, std::chrono::minutes(1));
        QVERIFY(result.started);
        QCOMPARE(result.startError, QString());
        QVERIFY(!result.crashed);
        QVERIFY(!result.timedOut);
        QCOMPARE(result.exitCode, exitCode);
        QCOMPARE(result.standardOutput, output);
        QCOMPARE(result.standardError, error);
    }

    void keepsOnlyTheTailOfALongStream()
    {
        // The script writes 1,000,003 bytes to standard error, far more than a pipe holds. The
        // runner has to go on reading past what it keeps, or head would block and exit code 4
        // would never come.
        const ProcessResult result =
            Shell(QStringLiteral("head -c 1000000 /dev/zero >&2; printf END >&2; exit 4"));
        QCOMPARE(result.exitCode, 4);
        QCOMPARE(result.standardError.size(), ProcessRunner::CaptureLimit);
        QVERIFY(result.standardError.endsWith("\0\0END"));
    }

    void missingProgram()
    {
        ProcessRunner runner(QStringLiteral("/nonexistent/pg_dump"), {QStringLiteral("-v")});
        const ProcessResult result = runner.run();
        QVERIFY(!result.started);
        QCOMPARE(result.startError,
                 QStringLiteral("Could not start /nonexistent/pg_dump: execve: No such file or directory"));
        // No program ran, so there is no exit code to report; -1 stands in, as it does for a
        // killed child.
        QCOMPARE(result.exitCode, -1);
    }

    void workingFolderAndEnvironment()
    {
        QTemporaryDir folder;
        ProcessRunner runner(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("pwd; printf '%s|%s' \"$TOVALIN_A\" \"$HOME\"")});
        runner.setWorkingFolder(folder.path());
        runner.setEnvironmentValue(QStringLiteral("TOVALIN_A"), QStringLiteral("a b"));
        QProcessEnvironment more;
        more.insert(QStringLiteral("HOME"), QStringLiteral("/elsewhere"));
        // This second call must add to the value set before it, not replace it: the output shows
        // both TOVALIN_A and the new HOME.
        runner.setEnvironmentValues(more);
        const ProcessResult result = runner.run();
        // The temporary folder may be reached through a symbolic link, so the expected path is
        // resolved first. The line break after it comes from pwd.
        QCOMPARE(QString::fromUtf8(result.standardOutput),
                 QDir(folder.path()).canonicalPath() + QStringLiteral("\na b|/elsewhere"));
    }

    void timeLimitKillsTheChild()
    {
        // With exec the shell becomes sleep, so the child itself is what the limit has to kill.
        // The next test covers a process one level further down.
        const ProcessResult result = Shell(QStringLiteral("exec sleep 30"), std::chrono::milliseconds(200));
        QVERIFY(result.started);
        QVERIFY(result.timedOut);
        QVERIFY(result.crashed);
        QCOMPARE(result.exitCode, -1);
    }

    // A tool under the script's shell dies with it, rather than running on unseen.
    void timeLimitKillsTheWholeGroup()
    {
        // The shell prints the process id of its background sleep, then waits. That output must
        // survive the kill, since the id is read from it.
        const ProcessResult result =
            Shell(QStringLiteral("sleep 30 & echo $!; wait"), std::chrono::milliseconds(300));
        QVERIFY(result.timedOut);
        bool ok = false;
        const pid_t sleeper = result.standardOutput.trimmed().toInt(&ok);
        QVERIFY(ok);
        // The end of a grandchild may show a little late, hence the polling. Ten seconds stay well
        // below the 30 of the sleep, so one that ended by itself cannot pass for a killed one.
        QTRY_VERIFY_WITH_TIMEOUT(Ended(sleeper), 10000);
    }

    // Escape and Stop end the child and everything it started; one that ignores the request to end is
    // killed a little later. The window is told when the wait begins and ends.
    void stopEndsTheWholeGroup_data()
    {
        QTest::addColumn<QString>("script");
        QTest::newRow("ends when asked") << "sleep 30 & echo $!; wait";
        // An ignored signal stays ignored in programs the shell starts, so sleep disregards TERM
        // as well and only a kill ends the two.
        QTest::newRow("ignores the request") << "trap '' TERM; sleep 30 & echo $!; wait";
    }
    void stopEndsTheWholeGroup()
    {
        QFETCH(QString, script);
        int started = 0, finished = 0;
        ProcessRunner::setWaitWatch({[&] { ++started; }, [&] { ++finished; }});
        // The callbacks refer to local counters, and a failing QVERIFY returns early. The guard
        // takes them out on each way out, before the counters go.
        const auto unwatch = qScopeGuard([] { ProcessRunner::setWaitWatch({}); });
        bool stoppedOne = false;
        // This can fire only from the event loop that run() keeps turning, so the stop arrives
        // while the child is being waited for.
        QTimer::singleShot(300, [&] { stoppedOne = StopRunningChild(); });
        const ProcessResult result = Shell(script, std::chrono::minutes(1));
        QVERIFY(stoppedOne);
        QVERIFY(result.started && result.stopped && !result.timedOut);
        QCOMPARE(started, 1);
        QCOMPARE(finished, 1);
        // Once run() has returned there is no child left to stop, and the call must say so.
        QVERIFY(!StopRunningChild());
        bool ok = false;
        const pid_t sleeper = result.standardOutput.trimmed().toInt(&ok);
        QVERIFY(ok);
        QTRY_VERIFY_WITH_TIMEOUT(Ended(sleeper), 10000);
    }

    void timersKeepFiringWhileWaiting()
    {
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(5);
        const ProcessResult result = Shell(QStringLiteral("sleep 0.3"));
        QCOMPARE(result.exitCode, 0);
        // One tick proves the point; a count near 0.3 s / 5 ms = 60 would fail on a busy machine.
        QVERIFY(ticks > 0);
    }
};

// The tests need an event loop for timers and child processes but no window, so the main function
// without a GUI is enough.
QTEST_GUILESS_MAIN(ProcessRunnerTest)
#include "tst_process_runner.moc"
