#pragma once

#include "common/Outcome.h"

#include <chrono>

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

// Running a script of the working folder, in a window of its own where the user follows the tool and
// answers its prompts (console mode) or without any window (hidden mode), and waiting for its end.
//
// Windows: cmd.exe /c SCRIPT, in a new console for console mode; cmd's exit code is the script's.
// POSIX: /bin/sh SCRIPT, in console mode inside a terminal emulator. A terminal's own exit code says
// nothing about the command it ran, so the command writes its exit status into a file that is read
// back when the terminal has closed.

// A terminal emulator that we know how to start so that it stays in the foreground until its command
// has ended (many hand the command to a server process and return at once):
//   gnome-terminal --wait; konsole --nofork; xfce4-terminal --disable-server (its own process instead
//   of the session's shared one); kitty, alacritty, urxvt and xterm stay in the foreground by default.
// x-terminal-emulator, the system's chosen terminal, comes first when it resolves to one of these (or to
// lxterm or uxterm, xterm's wrappers); Debian's wrappers for gnome-terminal and xfce4-terminal do not
// wait and are passed over.
struct TerminalProgram {
    QString name; // which argument form: one of KnownTerminalNames()
    QString path; // what to start
};

// The names looked for, in this order, after x-terminal-emulator.
QStringList KnownTerminalNames();

// The first terminal found in the folders of searchPath (x-terminal-emulator first, as above).
std::optional<TerminalProgram> FindTerminal(const QStringList& searchPath);

// The terminal's arguments that title its window and run `command` (program first) until it ends. The
// title is shown in the window list: callers pass the script's name, never anything secret.
QStringList TerminalArguments(const QString& terminalName, const QString& title, const QStringList& command);

// Runs the script with /bin/sh in the working folder (a terminal may start its command in a folder of
// its own), records its exit status in statusFile, and copies its error stream into errorFile while
// the terminal still shows it, through the program `tee` (found on the program's own search path: the
// script's may lack it; without one the error stream is not copied). The values travel as arguments,
// never inside the shell text.
QStringList StatusRecordingCommand(const QString& workingFolder, const QString& scriptName,
                                   const QString& statusFile, const QString& errorFile, const QString& tee);

// The exit status written by that command; none when the file is missing or holds no number (the
// terminal was closed before the script ended).
std::optional<int> ReadScriptStatus(const QString& statusFile);

struct ScriptRun {
    bool started = false;
    QString error;                 // why nothing ran: the start error, or no terminal found
    std::optional<int> exitStatus; // the script's; none when it could not be read back
    QByteArray standardError;      // what the script wrote to its error stream (on Windows in console
                                   // mode: nothing, cmd's console keeps it)

    // The exit status, or why there is none: as the callers that report a run take it.
    Outcome<int> outcome() const;
};

// Console mode: runs scriptName of workingFolder visibly and waits, without a time limit, until its
// window has closed or the run is stopped (StopRunningChild). `environment` is added to the program's
// own for the script.
ScriptRun RunScriptInTerminal(const QString& workingFolder, const QString& scriptName, const QString& title,
                              const QProcessEnvironment& environment = {});

// Hidden mode: runs scriptName of workingFolder without a window and waits until it has ended, or until
// timeLimit (when not zero) has passed: then the child is ended and the run counts as failed.
ScriptRun RunScriptHidden(const QString& workingFolder, const QString& scriptName,
                          const QProcessEnvironment& environment = {},
                          std::chrono::milliseconds timeLimit = std::chrono::milliseconds(0));
