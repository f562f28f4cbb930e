/*
 * Runs a script either in a terminal window or hidden, and reports both as a ScriptRun. On Unix
 * the window run picks a terminal with FindTerminal, wraps the script with StatusRecordingCommand,
 * puts that behind the terminal's options and starts it through ProcessRunner. The script's exit
 * status and error text come back through two files in a temporary folder, which are read once the
 * terminal has ended. The hidden run, and the window run on Windows, start the interpreter
 * directly and take its exit code.
 */
#include "common/TerminalCommand.h"

#include "common/ProcessRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

const QString SystemTerminal = QStringLiteral("x-terminal-emulator");

// Debian's x-terminal-emulator may point at a wrapper script that hands its arguments on unchanged.
QString TerminalBehind(const QString& fileName)
{
    // The name returned only chooses the option syntax; the wrapper itself is still the program
    // started.
    if (fileName == QLatin1String("lxterm") || fileName == QLatin1String("uxterm") ||
        fileName == QLatin1String("koi8rxterm"))
        return QStringLiteral("xterm");
    return fileName;
}

#ifndef Q_OS_WIN
// The end of what the script wrote to its error stream, as much as a hidden run keeps.
QByteArray ErrorFileTail(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // With the limit of 64 KiB, a file of 100 KiB is read from offset 36 KiB.
    if (file.size() > ProcessRunner::CaptureLimit)
        file.seek(file.size() - ProcessRunner::CaptureLimit);
    return file.readAll();
}

QString LastLine(const QByteArray& text)
{
    // Splitting an empty text still gives one empty entry, so last() has something to return.
    const QList<QByteArray> lines = text.trimmed().split('\n');
    return QString::fromLocal8Bit(lines.last().trimmed());
}
#endif

const QString kStopped = QStringLiteral("The tool was stopped.");

// A stopped or timed-out child gets no exitStatus, whatever code it ended with. The stop is tested
// first, so its text wins over the time limit's.
ScriptRun FromProcess(const ProcessResult& result)
{
    ScriptRun run;
    run.started = result.started;
    run.error = result.startError;
    run.standardError = result.standardError;
    if (result.stopped)
        run.error = kStopped;
    else if (result.timedOut)
        run.error = QStringLiteral("The tool did not end in time and was stopped.");
    else if (result.started && !result.crashed)
        run.exitStatus = result.exitCode;
    return run;
}

#ifdef Q_OS_WIN
const QString CommandInterpreter = QStringLiteral("cmd.exe");
// An explicit folder, so that cmd runs our script and never one of the same name on its search path.
QString ScriptInFolder(const QString& scriptName)
{
    return QStringLiteral(".\\") + scriptName;
}
#endif

} // namespace

// Success here means that the script ran to its end: an exit status of 3 gives an Outcome holding
// 3, not a Failure, so the caller must still judge the number.
Outcome<int> ScriptRun::outcome() const
{
    if (exitStatus)
        return *exitStatus;
    return Failed(error.isEmpty() ? QStringLiteral("The script did not run.") : error);
}

QStringList KnownTerminalNames()
{
    // FindTerminal tries the names in this order, so earlier ones are preferred. Each name needs a
    // branch in TerminalArguments; without one the terminal would start with no arguments and
    // never run the script.
    return {QStringLiteral("gnome-terminal"), QStringLiteral("konsole"),   QStringLiteral("xfce4-terminal"),
            QStringLiteral("kitty"),          QStringLiteral("alacritty"), QStringLiteral("urxvt"),
            QStringLiteral("xterm")};
}

std::optional<TerminalProgram> FindTerminal(const QStringList& searchPath)
{
    // findExecutable searches the program's own PATH when given no folders.
    if (searchPath.isEmpty())
        return std::nullopt;
    const QStringList known = KnownTerminalNames();
    const QString chosen = QStandardPaths::findExecutable(SystemTerminal, searchPath);
    if (!chosen.isEmpty()) {
        // Following the links gives the real program's name, so a link that ends at /usr/bin/xterm
        // is handled as xterm. If the name is not a known one, its options are unknown too, and
        // the search goes on by name below.
        const QString behind = TerminalBehind(QFileInfo(QFileInfo(chosen).canonicalFilePath()).fileName());
        if (known.contains(behind))
            return TerminalProgram{behind, chosen};
    }
    for (const QString& name : known) {
        const QString path = QStandardPaths::findExecutable(name, searchPath);
        if (!path.isEmpty())
            return TerminalProgram{name, path};
    }
    return std::nullopt;
}

// The command must come last, because the terminal takes what follows its own options as the
// program to run. The options --wait, --nofork and --disable-server keep the started process alive
// as long as its window; without them it could hand the window to a running instance and return
// before the script has written its status.
QStringList TerminalArguments(const QString& terminalName, const QString& title, const QStringList& command)
{
    QStringList arguments;
    if (terminalName == QLatin1String("gnome-terminal"))
        arguments = {QStringLiteral("--wait"), QStringLiteral("--title"), title, QStringLiteral("--")};
    else if (terminalName == QLatin1String("konsole"))
        // Konsole names its tabs by its profile's format; it has no title option of its own.
        arguments = {QStringLiteral("--nofork"), QStringLiteral("-e")};
    else if (terminalName == QLatin1String("xfce4-terminal"))
        arguments = {QStringLiteral("--disable-server"), QStringLiteral("-T"), title, QStringLiteral("-x")};
    else if (terminalName == QLatin1String("kitty"))
        arguments = {QStringLiteral("--title"), title};
    else if (terminalName == QLatin1String("alacritty"))
        arguments = {QStringLiteral("--title"), title, QStringLiteral("-e")};
    else if (terminalName == QLatin1String("urxvt"))
        arguments = {QStringLiteral("-title"), title, QStringLiteral("-e")};
    else if (terminalName == QLatin1String("xterm"))
        arguments = {QStringLiteral("-T"), title, QStringLiteral("-e")};
    else
        return {};
    return arguments + command;
}

// The paths are passed as positional parameters instead of being pasted into the shell text, so
// spaces and quotes in them need no escaping. The argument "sh" fills $0, which makes
// workingFolder $1. In the form with tee the order of redirections matters: 2>&1 must come before
// 1>&3, or the error stream would follow the output to the terminal and miss the pipe.
QStringList StatusRecordingCommand(const QString& workingFolder, const QString& scriptName,
                                   const QString& statusFile, const QString& errorFile, const QString& tee)
{
    // In this form no error file is written, and a failed cd records its own non-zero status,
    // since echo runs after the semicolon in either case.
    if (tee.isEmpty())
        return {QStringLiteral("/bin/sh"),
                QStringLiteral("-c"),
                QStringLiteral("cd \"$1\" && /bin/sh \"$2\"; echo $? > \"$3\""),
                QStringLiteral("sh"),
                workingFolder,
                scriptName,
                statusFile};
    // fd 3 is the terminal's output, kept for the script's own; its error stream goes down the pipe
    // to tee, which hands it on to the terminal. The status is the script's, not the pipe's.
    return {QStringLiteral("/bin/sh"),
            QStringLiteral("-c"),
            QStringLiteral("cd \"$1\" && { { /bin/sh \"$2\" 2>&1 1>&3 3>&-; echo $? > \"$3\"; } | "
                           "\"$5\" \"$4\" >&2; } 3>&1"),
            QStringLiteral("sh"),
            workingFolder,
            scriptName,
            statusFile,
            errorFile,
            tee};
}

std::optional<int> ReadScriptStatus(const QString& statusFile)
{
    QFile file(statusFile);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    // The shell writes a line such as "3" with a newline, hence the trimming. An empty file fails
    // the conversion and gives no status instead of 0.
    const int status = file.readAll().trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return status;
}

ScriptRun RunScriptInTerminal(const QString& workingFolder, const QString& scriptName, const QString& title,
                              const QProcessEnvironment& environment)
{
#ifdef Q_OS_WIN
    Q_UNUSED(title);
    ProcessRunner runner(CommandInterpreter, {QStringLiteral("/c"), ScriptInFolder(scriptName)});
    runner.setWorkingFolder(workingFolder);
    runner.setEnvironmentValues(environment);
    runner.setConsoleWindow(ProcessRunner::ConsoleWindow::New);
    return FromProcess(runner.run());
#else
    // A PATH in the given environment replaces the program's own for the child, so the terminal is
    // looked for along the same one.
    const QString searchPath = environment.value(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    const std::optional<TerminalProgram> terminal =
        FindTerminal(searchPath.split(QLatin1Char(':'), Qt::SkipEmptyParts));
    ScriptRun run;
    if (!terminal) {
        run.error = QStringLiteral("No terminal window program was found; looked for %1 and %2.")
                        .arg(SystemTerminal, KnownTerminalNames().join(QLatin1String(", ")));
        return run;
    }
    // The folder and both files are deleted when this object goes out of scope, so they must be
    // read before the function returns.
    QTemporaryDir statusFolder;
    if (!statusFolder.isValid()) {
        run.error = QStringLiteral("Could not create a temporary folder: %1").arg(statusFolder.errorString());
        return run;
    }
    const QString statusFile = statusFolder.filePath(QStringLiteral("status"));
    const QString errorFile = statusFolder.filePath(QStringLiteral("errors"));
    // The path must be absolute: the runner already starts the terminal in workingFolder, and the
    // script's shell changes folder again, so a relative "a/b" would be looked for as "a/b/a/b".
    const QStringList command =
        StatusRecordingCommand(QDir(workingFolder).absolutePath(), scriptName, statusFile, errorFile,
                               QStandardPaths::findExecutable(QStringLiteral("tee")));
    ProcessRunner runner(terminal->path, TerminalArguments(terminal->name, title, command));
    runner.setWorkingFolder(workingFolder);
    runner.setEnvironmentValues(environment);
    const ProcessResult result = runner.run();
    run.started = result.started;
    run.error = result.startError;
    if (!result.started)
        return run;
    // Read ahead of the stop check, so that a stopped run still carries what the script had
    // reported.
    run.standardError = ErrorFileTail(errorFile);
    if (result.stopped) {
        run.error = kStopped;
        return run;
    }
    // The terminal's own exit code says nothing reliable about the script, so only the status file
    // counts.
    run.exitStatus = ReadScriptStatus(statusFile);
    if (!run.exitStatus) {
        // This is the error stream of the terminal program itself; the script's went to the window
        // and the error file.
        const QString detail = LastLine(result.standardError);
        run.error =
            QStringLiteral("The terminal window (%1) closed before the script had ended%2")
                .arg(terminal->name, detail.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + detail);
    }
    return run;
#endif
}

ScriptRun RunScriptHidden(const QString& workingFolder, const QString& scriptName,
                          const QProcessEnvironment& environment, std::chrono::milliseconds timeLimit)
{
#ifdef Q_OS_WIN
    ProcessRunner runner(CommandInterpreter, {QStringLiteral("/c"), ScriptInFolder(scriptName)});
#else
    // The bare name is enough, as the shell starts in workingFolder and opens the script from
    // there.
    ProcessRunner runner(QStringLiteral("/bin/sh"), {scriptName});
#endif
    runner.setWorkingFolder(workingFolder);
    runner.setEnvironmentValues(environment);
    runner.setTimeLimit(timeLimit);
    return FromProcess(runner.run());
}
