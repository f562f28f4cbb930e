#pragma once

#include "common/Outcome.h"

#include <QList>
#include <QProcessEnvironment>
#include <QString>

// The command lines of the PostgreSQL tools and the two-line scripts that run them.
//
// A command is the tool's name and its items in order; an item is either fixed text of the program
// (written as it stands, e.g. "-F plain -v") or a value from outside (user, host, database, object or
// file name), which is quoted so that the command interpreter passes it to the tool as exactly one
// argument and expands nothing in it. The password is never an item: the tools read it from the
// client library's password file or ask for it at their own prompt.

struct CommandItem {
    enum class Kind { Fixed, Value };
    Kind kind;
    QString text;

    static CommandItem fixed(const QString& text) { return {Kind::Fixed, text}; }
    static CommandItem value(const QString& text) { return {Kind::Value, text}; }
    friend bool operator==(const CommandItem&, const CommandItem&) = default;
};

struct ToolCommand {
    QString tool;
    QList<CommandItem> items;
};

enum class ScriptPlatform { Windows, Posix };
enum class ScriptMode { Console, Hidden };

#ifdef Q_OS_WIN
inline constexpr ScriptPlatform NativeScriptPlatform = ScriptPlatform::Windows;
#else
inline constexpr ScriptPlatform NativeScriptPlatform = ScriptPlatform::Posix;
#endif

// The script files, written into the working folder; the POSIX scripts keep the same names and roles.
inline const QString ConsoleScriptName = QStringLiteral("spsql.bat");
inline const QString BackupScriptName = QStringLiteral("sdump.bat");
inline const QString RestoreScriptName = QStringLiteral("srestore.bat");
inline const QString HiddenScriptName = QStringLiteral("tmp.bat");
// Where the definition dump writes, relative to the working folder.
inline const QString DefinitionDumpFileName = QStringLiteral("tmp.txt");

// Items separated by one blank; every value in double quotes with each "%" written "%%", so that cmd
// neither expands a variable nor sees "&", "|", "<", ">" or "^" in it. cmd has no escape inside double
// quotes, so a value's own double quote is written twice: cmd leaves the quoted stretch and re-enters
// it at once (nothing lies outside the quotes for it to act on), and the C runtime's argument parser
// of the tools reads "" inside quotes as one literal quote. Backslashes right before a double quote
// (the value's own or the closing one) are doubled, because that parser reads 2n backslashes before a
// quote as n: a value ending in "\" would otherwise swallow its closing quote. A value holding a line
// break ends the batch line and fails, as does a value holding a NUL on either platform: no quoting
// can carry them.
Outcome<QString> RenderWindows(const ToolCommand& command);

// Items separated by one blank; every value in single quotes, where /bin/sh expands nothing (inside
// double quotes it would still expand "$", backticks and "\"); a single quote inside is written '\''.
Outcome<QString> RenderPosix(const ToolCommand& command);

Outcome<QString> RenderCommand(const ToolCommand& command, ScriptPlatform platform);

// Windows: "@echo off" CR LF, the command line, and CR LF in hidden mode only.
// POSIX: "#!/bin/sh" LF, the command line, and LF in hidden mode only.
QString ScriptText(const QString& commandLine, ScriptMode mode, ScriptPlatform platform);

// Writes a script's text as UTF-8 without a byte-order mark. An older entry of the same name is removed
// first (a link itself, never the file it points to) and the script created anew, exclusively.
// On failure the system's reason followed by ": " and the path.
Outcome<> WriteScriptFile(const QString& path, const QString& scriptText);

// The connection parameters of a command line, as the open connection reports them.
struct ToolLogin {
    QString user;
    QString host;
    QString database;
    QString port = {}; // empty: the tools' own choice
};

// The tools read a database name holding "=" or starting with "postgresql://" or "postgres://" as a
// connection string; such a name, and one starting with "-" (which pg_dump would take for an option),
// is passed as dbname='...' with "'" and "\" preceded by "\". Any other name is passed as it is.
QString DatabaseArgument(const QString& database);

// Every pg_dump waits at most this long for a lock: the program's own open transaction may hold one on
// the very table being dumped, and it cannot end while the program waits for the tool.
inline const QString LockWaitTimeoutOption = QStringLiteral("--lock-wait-timeout=10s");

// Every tool runs with this in PGOPTIONS: the server ends any wait of theirs for a lock after 10 s.
// The program's own open transaction may hold the very lock, and it cannot end while the window waits
// for the tool. pg_restore has no option of its own for it and sets lock_timeout to 0 in its sessions,
// over this one: RestoreLockLimit.h keeps the limit for it.
inline const QString LockTimeoutSetting = QStringLiteral("-c lock_timeout=10s");
// The environment the tools run in: PGOPTIONS holding LockTimeoutSetting, then the user's own options
// (which thus win, a lock_timeout among them).
QProcessEnvironment ToolEnvironment(const QString& userOptions = qEnvironmentVariable("PGOPTIONS"));

// psql -U user -h host -d database
ToolCommand ConsoleCommand(const ToolLogin& login);
// pg_dump -U user -h host -F plain -v --lock-wait-timeout=10s database > outputFile (the backup's
// temporary file, CreateBackupTemporary)
ToolCommand PlainBackupCommand(const ToolLogin& login, const QString& outputFile);
// The same with "-Fc -v", the tools' compressed (custom) format.
ToolCommand CompressedBackupCommand(const ToolLogin& login, const QString& outputFile);
// pg_restore -U user -h host -d database -v -c -w -x -O --if-exists -1 -Fc file: drops and recreates
// the backup's objects inside the connected database in one transaction, so that a failure anywhere
// leaves the database as it was.
ToolCommand RestoreCommand(const ToolLogin& login, const QString& backupFile);
// pg_dump -U user -h host -w -v -s -t "schema"."name" -f tmp.txt --lock-wait-timeout=10s database
ToolCommand DefinitionDumpCommand(const ToolLogin& login, const QString& schema, const QString& name);

// The -t pattern that matches exactly one object: both names as quoted identifiers, so that letter case
// is kept and "*", "?", "." and the other pattern characters are taken literally.
QString ExactObjectPattern(const QString& schema, const QString& name);
