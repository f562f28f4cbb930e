// Running a script in a terminal window and reading its exit status back: the argument forms of the
// known terminals, which terminal is chosen, and one real run through xterm on a private X server.
#include "common/TerminalCommand.h"
#include "support/PrivateDisplay.h"

#include "support/Files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Writes a script that does nothing and gives its owner the right to execute it. The result is
// false if either step fails, and the permissions are not touched when the write failed.
bool PutProgram(const QString& path)
{
    return PutFile(path, "#!/bin/sh\n") &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// These three words close the expected list of every known terminal below, which shows that the
// command is handed over as separate arguments and not joined into one string.
const QStringList Command{QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("x")};

} // namespace

class TerminalCommandTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void terminalArguments_data()
    {
        QTest::addColumn<QString>("terminal");
        QTest::addColumn<QStringList>("arguments");
        // The rows differ in what separates the terminal's own options from the command: -e here,
        // -- or -x for others, and nothing at all for kitty.
        QTest::newRow("xterm") << "xterm" << QStringList{"-T", "sdump.bat", "-e", "/bin/sh", "-c", "x"};
        // Without --wait the started process could return while the window is still open, and the
        // caller would take the script for finished. The options --nofork and --disable-server in
        // the next rows serve the same end.
        QTest::newRow("gnome-terminal")
            << "gnome-terminal" << QStringList{"--wait", "--title", "sdump.bat", "--", "/bin/sh", "-c", "x"};
        QTest::newRow("konsole") << "konsole" << QStringList{"--nofork", "-e", "/bin/sh", "-c", "x"};
        QTest::newRow("xfce4-terminal")
            << "xfce4-terminal"
            << QStringList{"--disable-server", "-T", "sdump.bat", "-x", "/bin/sh", "-c", "x"};
        QTest::newRow("kitty") << "kitty" << QStringList{"--title", "sdump.bat", "/bin/sh", "-c", "x"};
        QTest::newRow("alacritty") << "alacritty"
                                   << QStringList{"--title", "sdump.bat", "-e", "/bin/sh", "-c", "x"};
        QTest::newRow("urxvt") << "urxvt" << QStringList{"-title", "sdump.bat", "-e", "/bin/sh", "-c", "x"};
        // An empty list is the answer for a terminal whose argument form is not known.
        QTest::newRow("unknown") << "lxterminal" << QStringList();
    }
    void terminalArguments()
    {
        QFETCH(QString, terminal);
        QFETCH(QStringList, arguments);
        QCOMPARE(TerminalArguments(terminal, QStringLiteral("sdump.bat"), Command), arguments);
    }

    void everyKnownTerminalHasArguments()
    {
        // A name added to the known terminals without its argument form fails here, and the
        // message tells which one it was.
        for (const QString& name : KnownTerminalNames())
            QVERIFY2(!TerminalArguments(name, QStringLiteral("t"), Command).isEmpty(), qPrintable(name));
    }

    void statusRecordingCommand()
    {
        // Folder, script and status file travel as $1, $2 and $3, with "sh" filling $0, so the
        // blank in "/w d" needs no quoting inside the command text. If cd fails, the script is
        // skipped, but echo still runs and records the status of cd.
        QCOMPARE(StatusRecordingCommand(QStringLiteral("/w d"), QStringLiteral("spsql.bat"),
                                        QStringLiteral("/t/s")),
                 (QStringList{"/bin/sh", "-c", "cd \"$1\" && /bin/sh \"$2\"; echo $? > \"$3\"", "sh", "/w d",
                              "spsql.bat", "/t/s"}));
    }

    // Each row: the programs in the first and second folder of the search path ("name>target" is a
    // link), and the terminal that must be chosen as "name path-relative-to-the-folders".
    void findTerminal_data()
    {
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("second");
        QTest::addColumn<QString>("chosen");
        // A terminal program that is not in the list of known ones is passed over, even when it is
        // the only one there.
        QTest::newRow("nothing") << QStringList() << QStringList{"lxterminal"} << QString();
        // The order of the known names counts before the order of the folders: konsole in the
        // second folder beats xterm in the first.
        QTest::newRow("order of the list")
            << QStringList{"xterm"} << QStringList{"konsole"} << "konsole 2/konsole";
        // The link's target decides which argument form applies, here that of xterm, while the
        // path returned is still the link's own.
        QTest::newRow("system choice that waits")
            << QStringList{"lxterm", "x-terminal-emulator>lxterm"} << QStringList{"gnome-terminal"}
            << "xterm 1/x-terminal-emulator";
        // This link leads to a wrapper, so it is passed over and the search goes on to
        // gnome-terminal itself in the second folder.
        QTest::newRow("system choice that returns at once")
            << QStringList{"gnome-terminal.wrapper", "x-terminal-emulator>gnome-terminal.wrapper"}
            << QStringList{"gnome-terminal"} << "gnome-terminal 2/gnome-terminal";
        QTest::newRow("first folder wins") << QStringList{"xterm"} << QStringList{"xterm"} << "xterm 1/xterm";
    }
    void findTerminal()
    {
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        QFETCH(QString, chosen);
        QTemporaryDir root;
        const QStringList folders{root.filePath(QStringLiteral("1")), root.filePath(QStringLiteral("2"))};
        const QList<QStringList> contents{first, second};
        for (int i = 0; i < 2; ++i) {
            QVERIFY(QDir().mkpath(folders[i]));
            for (const QString& entry : contents[i]) {
                // One part means a program to create, two parts mean a link's name and the target
                // it points to in the same folder.
                const QStringList link = entry.split(QLatin1Char('>'));
                const QString path = folders[i] + QLatin1Char('/') + link[0];
                QVERIFY(link.size() == 2 ? QFile::link(folders[i] + QLatin1Char('/') + link[1], path)
                                         : PutProgram(path));
            }
        }
        const std::optional<TerminalProgram> found = FindTerminal(folders);
        // The path is shown relative to the temporary root, whose name differs from run to run, so
        // that the table can hold fixed text.
        const QString shown =
            found ? found->name + QLatin1Char(' ') + QDir(root.path()).relativeFilePath(found->path)
                  : QString();
        QCOMPARE(shown, chosen);
        // An empty search path has to give no terminal as well.
        QVERIFY(!FindTerminal({}));
    }

    void readScriptStatus_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The optional keeps a script that ended with 0 apart from one that left no status, which
        // a plain int could not.
        QTest::addColumn<std::optional<int>>("status");
        QTest::newRow("zero") << QByteArray("0\n") << std::optional<int>(0);
        QTest::newRow("failure") << QByteArray("127\n") << std::optional<int>(127);
        QTest::newRow("empty: closed early") << QByteArray() << std::optional<int>();
        QTest::newRow("not a number") << QByteArray("x\n") << std::optional<int>();
    }
    void readScriptStatus()
    {
        QFETCH(QByteArray, content);
        QFETCH(std::optional<int>, status);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("status"));
        QVERIFY(PutFile(path, content));
        QCOMPARE(ReadScriptStatus(path), status);
        // A status file that was never written reads the same as an empty or unreadable number: no
        // status.
        QCOMPARE(ReadScriptStatus(folder.filePath(QStringLiteral("missing"))), std::optional<int>());
    }

    void noTerminalFound()
    {
        QTemporaryDir empty;
        QProcessEnvironment environment;
        // The environment starts out empty and its PATH names an empty folder, so the terminals
        // installed on the machine cannot be found.
        environment.insert(QStringLiteral("PATH"), empty.path());
        const ScriptRun run = RunScriptInTerminal(empty.path(), QStringLiteral("spsql.bat"),
                                                  QStringLiteral("spsql.bat"), environment);
        QVERIFY(!run.started);
        // The message names the programs in full and in order, so a change to the known terminals
        // has to be made here too.
        QCOMPARE(run.error,
                 QStringLiteral("No terminal window program was found; looked for x-terminal-emulator "
                                "and gnome-terminal, konsole, xfce4-terminal, kitty, alacritty, "
                                "urxvt, xterm."));
    }

    void terminalThatCannotOpenItsWindow()
    {
        const QString xterm = QStandardPaths::findExecutable(QStringLiteral("xterm"));
        // A missing xterm fails the test instead of skipping it, so a machine without it cannot
        // pass unnoticed.
        if (xterm.isEmpty())
            QFAIL("xterm is needed (scripts/install-deps.sh installs it)");
        QTemporaryDir programs;
        QVERIFY(QFile::link(xterm, programs.filePath(QStringLiteral("xterm"))));
        QTemporaryDir work;
        // The script's one effect is the marker file, which is how the end of the test can tell
        // whether it ran.
        QVERIFY(PutFile(work.filePath(QStringLiteral("spsql.bat")), "#!/bin/sh\necho ran > marker"));
        QProcessEnvironment environment;
        // No X server listens at this path, so xterm starts as a process but cannot open its
        // window.
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral("/nonexistent/socket:0"));
        environment.insert(QStringLiteral("PATH"), programs.path());
        const ScriptRun run = RunScriptInTerminal(work.path(), QStringLiteral("spsql.bat"),
                                                  QStringLiteral("spsql.bat"), environment);
        // Started refers to the terminal's process and not to the script. That the script did not
        // finish shows in the missing status and in the error.
        QVERIFY(run.started);
        QCOMPARE(run.exitStatus, std::optional<int>());
        const QString prefix =
            QStringLiteral("The terminal window (xterm) closed before the script had ended: ");
        // The fixed sentence is followed by xterm's own complaint. Just two words of that are
        // checked, because its full wording belongs to xterm.
        QVERIFY2(run.error.startsWith(prefix) && run.error.contains(QLatin1String("open display")),
                 qPrintable(run.error));
        QVERIFY(!QFile::exists(work.filePath(QStringLiteral("marker"))));
    }

    // A real terminal window on a private X server: the script runs in the working folder, the run
    // waits for it, and its exit status comes back.
    void scriptRunsInXterm()
    {
        const QString xterm = QStandardPaths::findExecutable(QStringLiteral("xterm"));
        if (xterm.isEmpty())
            QFAIL("xterm is needed (scripts/install-deps.sh installs it)");
        // The display has to outlive the run below, so it is a local of the whole test.
        PrivateDisplay screen(QStringLiteral("640x480x24"));
        QVERIFY2(!screen.display.isEmpty(), qPrintable(screen.error));

        // Only xterm on the search path, so that the system's own choice of terminal does not interfere.
        QTemporaryDir programs;
        QVERIFY(QFile::link(xterm, programs.filePath(QStringLiteral("xterm"))));
        QTemporaryDir work;
        // The exit status 3 cannot be mistaken for the 0 of the echo before it or for a general
        // failure of 1. The marker has a relative path, so it lands in the work folder only if the
        // script was started there.
        QVERIFY(PutFile(work.filePath(QStringLiteral("spsql.bat")), "#!/bin/sh\necho ran > marker; exit 3"));
        QProcessEnvironment environment;
        screen.addTo(environment);
        // PATH is set after the display's values, so this one holds whatever addTo has put in.
        environment.insert(QStringLiteral("PATH"), programs.path());
        const ScriptRun run = RunScriptInTerminal(work.path(), QStringLiteral("spsql.bat"),
                                                  QStringLiteral("spsql.bat"), environment);

        QVERIFY2(run.started, qPrintable(run.error));
        QCOMPARE(run.error, QString());
        QCOMPARE(run.exitStatus, std::optional<int>(3));
        QCOMPARE(FileBytes(work.filePath(QStringLiteral("marker"))), QByteArray("ran\n"));
    }
};

// The test opens no window in its own process, so a QCoreApplication without a GUI is enough.
QTEST_GUILESS_MAIN(TerminalCommandTest)
#include "tst_terminal_command.moc"
