#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

// What became of one child process.
struct ProcessResult {
    bool started = false;
    QString startError; // when not started: "Could not start PROGRAM: " and the system's reason
    int exitCode = -1;  // meaningful when started and neither crashed nor timed out
    bool crashed = false;
    bool timedOut = false;     // the time limit ran out and the child was killed (crashed is then true too)
    bool stopped = false;      // ended at the user's request (StopRunningChild)
    QByteArray standardOutput; // the last CaptureLimit bytes
    QByteArray standardError;  // the last CaptureLimit bytes
};

// Runs one child process to its end: the one place that starts programs. The child's standard input is
// closed (empty), so a tool that asks for something reads end-of-file instead of waiting forever; its
// standard output and error are read as they arrive, so it never stalls on a full pipe, and only the
// last CaptureLimit bytes of each are kept. The wait runs a local event loop that excludes user input:
// the window keeps repainting and timers keep firing, but no click or key starts a second command.
//
// On POSIX the child starts a session of its own: it has no controlling terminal to prompt on (a
// password prompt fails at once instead of appearing in the terminal the program was started from),
// and the time limit and a stop end its whole process group, the tool under the shell included: asked
// to end first (SIGTERM, on which the PostgreSQL tools cancel their statement on the server), killed
// two seconds later if it has not.
class ProcessRunner final {
public:
    // Told when a wait for a child begins and ends, so that the window can take no input but Escape
    // and Stop meanwhile, which call StopRunningChild(). Unset, every input is dropped while a child
    // runs.
    struct WaitWatch {
        std::function<void()> started;
        std::function<void()> finished;
    };
    static void setWaitWatch(WaitWatch watch);

    static constexpr qsizetype CaptureLimit = 64 * 1024;

    // Windows only: whether the child gets a console window of its own (where the user sees the tool
    // and answers its prompts, with the console's own input and output) or no window at all.
    enum class ConsoleWindow { None, New };

    ProcessRunner(const QString& program, const QStringList& arguments);

    void setWorkingFolder(const QString& folder);
    // Zero (the default): no limit.
    void setTimeLimit(std::chrono::milliseconds limit);
    // Added to (or replacing in) the program's own environment for this child only.
    void setEnvironmentValue(const QString& name, const QString& value);
    void setEnvironmentValues(const QProcessEnvironment& values);
    void setConsoleWindow(ConsoleWindow window);

    ProcessResult run();

private:
    QString program_;
    QStringList arguments_;
    QString workingFolder_;
    std::chrono::milliseconds timeLimit_{0};
    QProcessEnvironment environment_;
    ConsoleWindow consoleWindow_ = ConsoleWindow::None;
};

// Ends the child that a ProcessRunner is waiting for, as its time limit would; its run reports
// `stopped`. False when no child runs.
bool StopRunningChild();
