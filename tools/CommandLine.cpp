/*
 * Builds the command lines for psql, pg_dump and pg_restore and the scripts that run them. A
 * command is first a list of items, either fixed text or a value; rendering joins them with spaces
 * and quotes the values for cmd or sh. Fixed text goes in as it stands, so anything that comes
 * from the user or the database has to be a value item. The finished line is then wrapped into a
 * script text and written to a file.
 */
#include "tools/CommandLine.h"

#include "common/ReplaceFile.h"
#include "db/SqlLiteral.h"

namespace {

Outcome<QString> QuoteForCmd(const QString& value)
{
    // A line break would end the command in a batch file even within quotes, so such a value is
    // refused; simplified() keeps the message on one line.
    if (value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n')))
        return Failed(
            QStringLiteral("A value holding a line break cannot be passed on a Windows command line: %1")
                .arg(value.simplified()));
    QString quoted(QLatin1Char('"'));
    // Counts the backslashes directly before the current character. Windows programs take them
    // literally unless a double quote follows, so they are doubled only there.
    qsizetype backslashes = 0;
    for (const QChar c : value) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            quoted += c;
            continue;
        }
        if (c == QLatin1Char('"')) {
            // The run is already written once, and adding it again doubles it: one backslash and a
            // quote become two backslashes and two quotes.
            quoted += QString(backslashes, QLatin1Char('\\'));
            quoted += QLatin1String("\"\"");
        } else if (c == QLatin1Char('%')) {
            // In a batch file a single percent sign would start a variable; two stand for one.
            quoted += QLatin1String("%%");
        } else {
            quoted += c;
        }
        backslashes = 0;
    }
    quoted += QString(backslashes, QLatin1Char('\\'));
    quoted += QLatin1Char('"');
    return quoted;
}

// Within single quotes sh takes everything literally except the quote itself, which is written by
// closing, escaping and reopening: it's becomes 'it'\''s'. This never fails; the return type
// matches the cmd version so that Render can use either.
Outcome<QString> QuoteForSh(const QString& value)
{
    QString quoted(QLatin1Char('\''));
    for (const QChar c : value) {
        if (c == QLatin1Char('\''))
            quoted += QLatin1String("'\\''");
        else
            quoted += c;
    }
    quoted += QLatin1Char('\'');
    return quoted;
}

template <typename Quote> Outcome<QString> Render(const ToolCommand& command, Quote quote)
{
    QString line = command.tool;
    for (const CommandItem& item : command.items) {
        // Arguments reach a program as C strings, which end at the first NUL, so the rest of the
        // value would be lost.
        if (item.text.contains(QChar(0)))
            return Failed(
                QStringLiteral("A value holding a NUL character cannot be passed to %1.").arg(command.tool));
        line += QLatin1Char(' ');
        if (item.kind == CommandItem::Kind::Fixed) {
            line += item.text;
            continue;
        }
        const Outcome<QString> quoted = quote(item.text);
        // The first value that cannot be quoted ends the rendering, so no partial command line
        // gets out.
        if (!quoted)
            return quoted.failure();
        line += *quoted;
    }
    return line;
}

CommandItem Fixed(const QString& text)
{
    return CommandItem::fixed(text);
}
CommandItem Value(const QString& text)
{
    return CommandItem::value(text);
}

QList<CommandItem> LoginItems(const ToolLogin& login)
{
    QList<CommandItem> items{Fixed(QStringLiteral("-U")), Value(login.user), Fixed(QStringLiteral("-h")),
                             Value(login.host)};
    // Without a port the option is left out altogether, since an empty value after -p would be an
    // invalid port.
    if (!login.port.isEmpty())
        items << Fixed(QStringLiteral("-p")) << Value(login.port);
    return items;
}

ToolCommand BackupCommand(const ToolLogin& login, const QString& format, const QString& outputFile)
{
    ToolCommand command{QStringLiteral("pg_dump"), LoginItems(login)};
    // The redirection sign has to be a fixed item: quoted, it would reach pg_dump as an argument.
    // The shell, not pg_dump, creates the output file.
    command.items << Fixed(format) << Fixed(LockWaitTimeoutOption) << Value(DatabaseArgument(login.database))
                  << Fixed(QStringLiteral(">")) << Value(outputFile);
    return command;
}

} // namespace

Outcome<QString> RenderWindows(const ToolCommand& command)
{
    return Render(command, QuoteForCmd);
}

Outcome<QString> RenderPosix(const ToolCommand& command)
{
    return Render(command, QuoteForSh);
}

Outcome<QString> RenderCommand(const ToolCommand& command, ScriptPlatform platform)
{
    return platform == ScriptPlatform::Windows ? RenderWindows(command) : RenderPosix(command);
}

QString ScriptText(const QString& commandLine, ScriptMode mode, ScriptPlatform platform)
{
    const QLatin1String lineEnd =
        platform == ScriptPlatform::Windows ? QLatin1String("\r\n") : QLatin1String("\n");
    const QLatin1String first =
        platform == ScriptPlatform::Windows ? QLatin1String("@echo off") : QLatin1String("#!/bin/sh");
    QString text = first + lineEnd + commandLine;
    // Only a hidden script ends with a line break; in the other mode the command is the last text
    // in the file.
    if (mode == ScriptMode::Hidden)
        text += lineEnd;
    return text;
}

Outcome<> WriteScriptFile(const QString& path, const QString& scriptText)
{
    return CreateFileAnew(path, scriptText.toUtf8());
}

QProcessEnvironment ToolEnvironment(const QString& userOptions)
{
    // Starts out empty rather than as a copy of the system's environment, so it holds just this
    // one variable.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PGOPTIONS"),
                       LockTimeoutSetting +
                           (userOptions.isEmpty() ? QString() : QLatin1Char(' ') + userOptions));
    return environment;
}

QString DatabaseArgument(const QString& database)
{
    // The PostgreSQL tools read a database name with an equals sign or a URI prefix as a
    // connection string, and one with a leading dash as an option. Such a name is wrapped into a
    // connection string of its own: a=b becomes dbname='a=b'.
    const bool readAsConnectionString =
        database.contains(QLatin1Char('=')) || database.startsWith(QLatin1String("postgresql://")) ||
        database.startsWith(QLatin1String("postgres://")) || database.startsWith(QLatin1Char('-'));
    if (!readAsConnectionString)
        return database;
    QString escaped;
    for (const QChar c : database) {
        // Connection strings escape quotes and backslashes with a backslash. Quoting for the shell
        // comes later, in Render, on top of this.
        if (c == QLatin1Char('\'') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return QLatin1String("dbname='") + escaped + QLatin1Char('\'');
}

ToolCommand ConsoleCommand(const ToolLogin& login)
{
    ToolCommand command{QStringLiteral("psql"), LoginItems(login)};
    command.items << Fixed(QStringLiteral("-d")) << Value(DatabaseArgument(login.database));
    return command;
}

ToolCommand PlainBackupCommand(const ToolLogin& login, const QString& outputFile)
{
    return BackupCommand(login, QStringLiteral("-F plain -v"), outputFile);
}

ToolCommand CompressedBackupCommand(const ToolLogin& login, const QString& outputFile)
{
    // The custom format, which RestoreCommand names too; pg_restore cannot read the plain one.
    return BackupCommand(login, QStringLiteral("-Fc -v"), outputFile);
}

ToolCommand RestoreCommand(const ToolLogin& login, const QString& backupFile)
{
    ToolCommand command{QStringLiteral("pg_restore"), LoginItems(login)};
    // Without -d pg_restore would print SQL instead of restoring. -1 puts everything into one
    // transaction, so an error also undoes the drops made by -c; -w keeps it from stopping at a
    // password prompt.
    command.items << Fixed(QStringLiteral("-d")) << Value(DatabaseArgument(login.database))
                  << Fixed(QStringLiteral("-v -c -w -x -O --if-exists -1 -Fc")) << Value(backupFile);
    return command;
}

ToolCommand DefinitionDumpCommand(const ToolLogin& login, const QString& schema, const QString& name)
{
    ToolCommand command{QStringLiteral("pg_dump"), LoginItems(login)};
    // Dumps the definition without data. The output name is relative, so the file lands in the
    // script's working folder, and being fixed text it must not need quoting.
    command.items << Fixed(QStringLiteral("-w -v -s -t")) << Value(ExactObjectPattern(schema, name))
                  << Fixed(QStringLiteral("-f ") + DefinitionDumpFileName + QLatin1Char(' ') +
                           LockWaitTimeoutOption)
                  << Value(DatabaseArgument(login.database));
    return command;
}

QString ExactObjectPattern(const QString& schema, const QString& name)
{
    // The parts are quoted separately with the dot between them, because pg_dump reads a dot
    // inside quotes as part of a name. Quoting also keeps letter case and wildcard characters
    // literal.
    return QuotedIdentifier(schema) + QLatin1Char('.') + QuotedIdentifier(name);
}
