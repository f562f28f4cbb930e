#include "common/ProcessRunner.h"

#include "common/UserInput.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <optional>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/types.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// How long a child asked to end may take before it is killed.
constexpr std::chrono::seconds kGraceBeforeKill(2);

ProcessRunner::WaitWatch& Watch()
{
    static ProcessRunner::WaitWatch watch;
    return watch;
}

// The stop of the child being waited for; one at a time, all on the GUI thread.
std::function<void()>* RunningStop = nullptr;

void KeepTail(QByteArray& captured, const QByteArray& more)
{
    captured += more;
    if (captured.size() > ProcessRunner::CaptureLimit)
        captured.remove(0, captured.size() - ProcessRunner::CaptureLimit);
}

} // namespace

void ProcessRunner::setWaitWatch(WaitWatch watch)
{
    Watch() = std::move(watch);
}

bool StopRunningChild()
{
    if (!RunningStop)
        return false;
    (*RunningStop)();
    return true;
}

ProcessRunner::ProcessRunner(const QString& program, const QStringList& arguments)
    : program_(program), arguments_(arguments)
{
}

void ProcessRunner::setWorkingFolder(const QString& folder)
{
    workingFolder_ = folder;
}

void ProcessRunner::setTimeLimit(std::chrono::milliseconds limit)
{
    timeLimit_ = limit;
}

void ProcessRunner::setEnvironmentValue(const QString& name, const QString& value)
{
    environment_.insert(name, value);
}

void ProcessRunner::setEnvironmentValues(const QProcessEnvironment& values)
{
    environment_.insert(values);
}

void ProcessRunner::setConsoleWindow(ConsoleWindow window)
{
    consoleWindow_ = window;
}

ProcessResult ProcessRunner::run()
{
    ProcessResult result;
    QProcess process;
    process.setProgram(program_);
    process.setArguments(arguments_);
    if (!workingFolder_.isEmpty())
        process.setWorkingDirectory(workingFolder_);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(environment_);
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
#ifdef Q_OS_UNIX
    process.setChildProcessModifier([] { ::setsid(); });
#endif
#ifdef Q_OS_WIN
    const bool newConsole = consoleWindow_ == ConsoleWindow::New;
    process.setCreateProcessArgumentsModifier([newConsole](QProcess::CreateProcessArguments* arguments) {
        if (newConsole) {
            // The console's own handles, not our pipes: the user reads and answers the tool there.
            arguments->flags &= ~CREATE_NO_WINDOW;
            arguments->flags |= CREATE_NEW_CONSOLE;
            arguments->startupInfo->dwFlags &= ~STARTF_USESTDHANDLES;
        } else {
            arguments->flags |= CREATE_NO_WINDOW;
        }
    });
#endif

    QEventLoop loop;
    bool ended = false;
    const auto end = [&] {
        ended = true;
        loop.quit();
    };
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop,
                     [&] { KeepTail(result.standardOutput, process.readAllStandardOutput()); });
    QObject::connect(&process, &QProcess::readyReadStandardError, &loop,
                     [&] { KeepTail(result.standardError, process.readAllStandardError()); });
    // A program that cannot be started reports FailedToStart and never finished(); every other error
    // (a crash among them) is followed by finished().
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        result.startError = QStringLiteral("Could not start %1: %2").arg(program_, process.errorString());
        end();
    });
    QObject::connect(&process, &QProcess::finished, &loop, [&](int exitCode, QProcess::ExitStatus status) {
        KeepTail(result.standardOutput, process.readAllStandardOutput());
        KeepTail(result.standardError, process.readAllStandardError());
        result.started = true;
        result.exitCode = exitCode;
        result.crashed = status == QProcess::CrashExit;
        end();
    });
    QTimer kill;
    kill.setSingleShot(true);
    QObject::connect(&kill, &QTimer::timeout, &loop, [&] {
#ifdef Q_OS_UNIX
        if (process.processId() > 0)
            ::kill(-static_cast<pid_t>(process.processId()), SIGKILL);
#endif
        process.kill();
    });
    const auto endProcessGroup = [&] {
        if (kill.isActive())
            return;
#ifdef Q_OS_UNIX
        if (process.processId() > 0)
            ::kill(-static_cast<pid_t>(process.processId()), SIGTERM);
#endif
        process.terminate();
        kill.start(kGraceBeforeKill);
    };
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        result.timedOut = true;
        endProcessGroup();
    });
    std::function<void()> stop = [&] {
        if (!ended && !result.timedOut)
            result.stopped = true;
        endProcessGroup();
    };

    process.start();
    if (!ended) {
        if (timeLimit_.count() > 0)
            limit.start(timeLimit_);
        RunningStop = &stop;
        // The window repaints meanwhile; what the user clicks or types is dropped, as a wait for the
        // tool means (kept and replayed afterwards, it could start the same tool a second time), but
        // for Escape and Stop where the window offers them.
        const WaitWatch watch = Watch();
        std::optional<UserInputDropped> dropped;
        if (watch.started)
            watch.started();
        else
            dropped.emplace();
        loop.exec();
        RunningStop = nullptr;
        if (watch.finished)
            watch.finished();
    }
    limit.stop();
    kill.stop();
    if (result.crashed)
        result.exitCode = -1;
    return result;
}
