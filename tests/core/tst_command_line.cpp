// The tools' command lines and the scripts that run them: the exact texts of both forms, and the POSIX
// form (and, under wine, the Windows form) run for real with stand-in tools that report the arguments
// they received, for values that a careless quoting would split, expand or execute.
#include "tools/BackupFile.h"
#include "tools/CommandLine.h"

#include "common/ProcessRunner.h"
#include "common/TerminalCommand.h"
#include "support/Files.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The values make the quoting visible: the apostrophe needs escaping in the POSIX form, the
// percent sign needs doubling in the Windows form, and the blank splits the database name wherever
// quotes are lost.
const ToolLogin ExampleLogin{QStringLiteral("o'neil"), QStringLiteral("db.local"),
                             QStringLiteral("sales 100%")};

// A stand-in for a PostgreSQL tool: writes each argument it received, followed by a NUL byte, to its
// standard error, or ("-" not given) to the file `target`, which appears whole once it is complete.
QByteArray StandInScript(const QString& target)
{
    // The quoted "$@" keeps each argument as one word, even an empty one or one with blanks. NUL
    // is the one byte that an argument can never contain, so it marks the ends without ambiguity.
    QByteArray script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done";
    if (target == QLatin1String("-"))
        return script + " >&2\n";
    // The path stands in single quotes inside the script. Each apostrophe in it closes the quotes,
    // adds an escaped apostrophe and opens them again: it's becomes 'it'\''s'.
    QString quoted = target;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    const QByteArray file = "'" + quoted.toUtf8() + "'";
    // The report is written under a neighbouring name and then renamed, so a reader that waits for
    // the target to exist never sees half of it. The full path of mv makes this step independent
    // of PATH.
    const QByteArray part = "'" + quoted.toUtf8() + ".part'";
    return script + " > " + part + " && /bin/mv " + part + " " + file + "\n";
}

bool PutStandIn(const QString& path, const QString& target)
{
    return PutFile(path, StandInScript(target)) &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList ArgumentsOf(const QByteArray& reported)
{
    QStringList arguments;
    for (const QByteArray& argument : reported.split('\0'))
        arguments.append(QString::fromUtf8(argument));
    arguments.removeLast(); // after the last NUL
    return arguments;
}

// The arguments that each expected list starts with. An empty host stays in the list as an empty
// argument, since dropping it would make the tool take the next option as the host.
QStringList LoginArguments(const ToolLogin& login)
{
    return {QStringLiteral("-U"), login.user, QStringLiteral("-h"), login.host};
}

// Hidden entries are listed too, so that a stray file cannot go unnoticed, and sorting by name
// allows a comparison with a fixed list.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

struct ScriptCase {
    QString scriptName;
    ScriptMode mode;
    ToolCommand command;
    QStringList expected; // the arguments after the tool's name
};

// One of every command line, with the arguments each must reach its tool with.
QList<ScriptCase> EveryCommand(const ToolLogin& login, const QString& schema, const QString& name,
                               const QString& chosenFile)
{
    // The tools receive the converted name, so the expectations use it as well: for a=b they hold
    // dbname='a=b'.
    const QString database = DatabaseArgument(login.database);
    const QString timeout = QStringLiteral("--lock-wait-timeout=10s");
    // The two backups expect no file name, because their output file is a redirection that the
    // shell carries out and the tool never sees. The restore takes the file as its last argument,
    // and the definition dump writes to the fixed name tmp.txt.
    return {
        {ConsoleScriptName, ScriptMode::Console, ConsoleCommand(login),
         LoginArguments(login) + QStringList{QStringLiteral("-d"), database}},
        {BackupScriptName, ScriptMode::Console, PlainBackupCommand(login, chosenFile),
         LoginArguments(login) + QStringList{QStringLiteral("-F"), QStringLiteral("plain"),
                                             QStringLiteral("-v"), timeout, database}},
        {BackupScriptName, ScriptMode::Console, CompressedBackupCommand(login, chosenFile),
         LoginArguments(login) + QStringList{QStringLiteral("-Fc"), QStringLiteral("-v"), timeout, database}},
        {RestoreScriptName, ScriptMode::Console, RestoreCommand(login, chosenFile),
         LoginArguments(login) + QStringList{QStringLiteral("-d"), database, QStringLiteral("-v"),
                                             QStringLiteral("-c"), QStringLiteral("-w"), QStringLiteral("-x"),
                                             QStringLiteral("-O"), QStringLiteral("--if-exists"),
                                             QStringLiteral("-1"), QStringLiteral("-Fc"), chosenFile}},
        {HiddenScriptName, ScriptMode::Hidden, DefinitionDumpCommand(login, schema, name),
         LoginArguments(login) + QStringList{QStringLiteral("-w"), QStringLiteral("-v"), QStringLiteral("-s"),
                                             QStringLiteral("-t"), ExactObjectPattern(schema, name),
                                             QStringLiteral("-f"), QStringLiteral("tmp.txt"), timeout,
                                             database}},
    };
}

} // namespace

// These make the types usable as columns of the test tables. The macro specialises a Qt template
// and therefore has to stand outside any namespace.
Q_DECLARE_METATYPE(ToolCommand)
Q_DECLARE_METATYPE(ScriptMode)
Q_DECLARE_METATYPE(ScriptPlatform)

class CommandLineTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void renderedForms_data()
    {
        QTest::addColumn<ToolCommand>("command");
        QTest::addColumn<QString>("windows");
        QTest::addColumn<QString>("posix");
        const QString file = QStringLiteral("/srv/back ups/sales.sql");
        // Values are quoted whether they need it or not, while the fixed options stay bare. The
        // same login gives 100%% in the Windows form and 100% in the POSIX form.
        QTest::newRow("console") << ConsoleCommand(ExampleLogin)
                                 << "psql -U \"o'neil\" -h \"db.local\" -d \"sales 100%%\""
                                 << "psql -U 'o'\\''neil' -h 'db.local' -d 'sales 100%'";
        // The redirection goes to the chosen name with .part appended, so the command itself does
        // not touch a file that already has the chosen name.
        QTest::newRow("plain backup")
            << PlainBackupCommand(ExampleLogin, file)
            << "pg_dump -U \"o'neil\" -h \"db.local\" -F plain -v --lock-wait-timeout=10s \"sales 100%%\" > "
               "\"/srv/back ups/sales.sql.part\""
            << "pg_dump -U 'o'\\''neil' -h 'db.local' -F plain -v --lock-wait-timeout=10s 'sales 100%' > "
               "'/srv/back ups/sales.sql.part'";
        QTest::newRow("compressed backup")
            << CompressedBackupCommand(ExampleLogin, QStringLiteral("/srv/back ups/sales.dump"))
            << "pg_dump -U \"o'neil\" -h \"db.local\" -Fc -v --lock-wait-timeout=10s \"sales 100%%\" > "
               "\"/srv/back ups/sales.dump.part\""
            << "pg_dump -U 'o'\\''neil' -h 'db.local' -Fc -v --lock-wait-timeout=10s 'sales 100%' > "
               "'/srv/back ups/sales.dump.part'";
        // The restore reads the chosen file itself, so its name appears without .part and as an
        // ordinary quoted argument.
        QTest::newRow("restore") << RestoreCommand(ExampleLogin, QStringLiteral("/srv/back ups/sales.dump"))
                                 << "pg_restore -U \"o'neil\" -h \"db.local\" -d \"sales 100%%\" -v -c -w -x "
                                    "-O --if-exists -1 -Fc \"/srv/back ups/sales.dump\""
                                 << "pg_restore -U 'o'\\''neil' -h 'db.local' -d 'sales 100%' -v -c -w -x -O "
                                    "--if-exists -1 -Fc '/srv/back ups/sales.dump'";
        // Two layers of quoting meet here. The pattern is "public"."Order ""Lines""", with the
        // quotes inside the name doubled. The Windows form doubles every quote again, so the three
        // at the end become six, and the closing quote of the argument makes seven. The POSIX form
        // puts the pattern unchanged into single quotes.
        QTest::newRow("definition dump")
            << DefinitionDumpCommand(ExampleLogin, QStringLiteral("public"),
                                     QStringLiteral("Order \"Lines\""))
            << "pg_dump -U \"o'neil\" -h \"db.local\" -w -v -s -t \"\"\"public\"\".\"\"Order "
               "\"\"\"\"Lines\"\"\"\"\"\"\" -f tmp.txt --lock-wait-timeout=10s \"sales 100%%\""
            << "pg_dump -U 'o'\\''neil' -h 'db.local' -w -v -s -t '\"public\".\"Order \"\"Lines\"\"\"' -f "
               "tmp.txt --lock-wait-timeout=10s 'sales 100%'";
        // The empty host must still be rendered as a pair of quotes, or -h would swallow -d. The
        // database name contains an equals sign and so becomes dbname='it\'s=\\x' first. The
        // Windows form then leaves its backslashes alone, as none stands before a double quote,
        // and the POSIX form escapes its three apostrophes.
        QTest::newRow("empty host and connection string")
            << ConsoleCommand({QStringLiteral("joe"), QString(), QStringLiteral("it's=\\x")})
            << "psql -U \"joe\" -h \"\" -d \"dbname='it\\'s=\\\\x'\""
            << "psql -U 'joe' -h '' -d 'dbname='\\''it\\'\\''s=\\\\x'\\'''";
    }
    void renderedForms()
    {
        QFETCH(ToolCommand, command);
        QFETCH(QString, windows);
        QFETCH(QString, posix);
        // Each form is checked through its own function and through the choice by platform, which
        // must give the same text.
        QCOMPARE(RenderWindows(command).value(), windows);
        QCOMPARE(RenderPosix(command).value(), posix);
        QCOMPARE(RenderCommand(command, ScriptPlatform::Windows).value(), windows);
        QCOMPARE(RenderCommand(command, ScriptPlatform::Posix).value(), posix);
    }

    void windowsValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("rendered");
        // In a batch file %PATH% is expanded even between double quotes, so each percent sign is
        // doubled to arrive as one.
        QTest::newRow("percent signs") << "100% %PATH%"
                                       << "tool \"100%% %%PATH%%\"";
        // Between double quotes cmd takes these characters literally. A caret added as an escape
        // would reach the tool as part of the value.
        QTest::newRow("cmd characters") << "a&b|c<d>e^f"
                                        << "tool \"a&b|c<d>e^f\"";
        // A double quote within a quoted argument is written twice and read back by the C runtime
        // as one.
        QTest::newRow("double quote") << "say \"hi\""
                                      << "tool \"say \"\"hi\"\"\"";
        QTest::newRow("backslash inside") << "C:\\my dir\\f.sql"
                                          << "tool \"C:\\my dir\\f.sql\"";
        // Backslashes count as escapes only in front of a double quote. A single one at the end
        // would escape the closing quote, so it is doubled, while those further inside stay as
        // they are.
        QTest::newRow("trailing backslash") << "C:\\my dir\\"
                                            << "tool \"C:\\my dir\\\\\"";
        // The two backslashes stand before a quote and become four, and the quote itself becomes
        // two: a\\"b turns into a\\\\""b.
        QTest::newRow("backslashes before a quote") << "a\\\\\"b"
                                                    << "tool \"a\\\\\\\\\"\"b\"";
        QTest::newRow("empty") << ""
                               << "tool \"\"";
    }
    void windowsValues()
    {
        QFETCH(QString, value);
        QFETCH(QString, rendered);
        QCOMPARE(RenderWindows({QStringLiteral("tool"), {CommandItem::value(value)}}).value(), rendered);
    }

    // cmd ends a command at a line break even between quotes, so rendering has to fail instead of
    // producing a command cut in two. In the POSIX form single quotes hold the break, and the
    // value passes unchanged.
    void lineBreakCannotReachAWindowsCommandLine()
    {
        const ToolCommand command{QStringLiteral("psql"), {CommandItem::value(QStringLiteral("a\r\nb"))}};
        const Outcome<QString> windows = RenderWindows(command);
        QVERIFY2(!windows, "no failure");
        // The message shows the value on one line, with the pair of carriage return and line feed
        // replaced by a single blank.
        QCOMPARE(
            windows.failure().text,
            QStringLiteral("A value holding a line break cannot be passed on a Windows command line: a b"));
        QCOMPARE(RenderPosix(command).value(), QStringLiteral("psql 'a\r\nb'"));
    }

    // The PostgreSQL tools read a database name that contains an equals sign, or starts like a
    // server address, as a whole connection string, which could redirect the login. Such names are
    // wrapped as the value of dbname, and other names pass unchanged.
    void databaseArgument_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("argument");
        QTest::newRow("plain name") << "sales"
                                    << "sales";
        // Quotes and blanks alone do not call for wrapping, and the escaping belongs to the
        // wrapped form, so this name stays as it is.
        QTest::newRow("blanks and quotes stay") << "it's \"x\""
                                                << "it's \"x\"";
        QTest::newRow("equals sign") << "a=b"
                                     << "dbname='a=b'";
        QTest::newRow("connection string") << "host=evil dbname=x"
                                           << "dbname='host=evil dbname=x'";
        QTest::newRow("postgresql address") << "postgresql://evil/x"
                                            << "dbname='postgresql://evil/x'";
        QTest::newRow("postgres address") << "postgres://evil"
                                          << "dbname='postgres://evil'";
        // The address prefix matters only at the very start of the name.
        QTest::newRow("address later in the name") << "my postgres://"
                                                   << "my postgres://";
        // Without the wrapping, a backup, which passes the database without an option before it,
        // would read this name as an option.
        QTest::newRow("leading hyphen") << "-Fd"
                                        << "dbname='-Fd'";
        // Within the wrapping both the apostrophe and the backslash get a backslash in front. Left
        // single, the last backslash would escape the closing apostrophe.
        QTest::newRow("quote and backslash escaped") << "it's=\\x\\"
                                                     << "dbname='it\\'s=\\\\x\\\\'";
    }
    void databaseArgument()
    {
        QFETCH(QString, database);
        QFETCH(QString, argument);
        QCOMPARE(DatabaseArgument(database), argument);
    }

    // The platform decides the first line and the kind of line break, and the mode decides the
    // end: a hidden script closes with a line break, a console script stops right after the
    // command.
    void scriptTexts_data()
    {
        QTest::addColumn<ScriptMode>("mode");
        QTest::addColumn<ScriptPlatform>("platform");
        QTest::addColumn<QString>("text");
        QTest::newRow("windows console")
            << ScriptMode::Console << ScriptPlatform::Windows << "@echo off\r\npsql x";
        QTest::newRow("windows hidden")
            << ScriptMode::Hidden << ScriptPlatform::Windows << "@echo off\r\npsql x\r\n";
        QTest::newRow("posix console") << ScriptMode::Console << ScriptPlatform::Posix << "#!/bin/sh\npsql x";
        QTest::newRow("posix hidden") << ScriptMode::Hidden << ScriptPlatform::Posix << "#!/bin/sh\npsql x\n";
    }
    void scriptTexts()
    {
        QFETCH(ScriptMode, mode);
        QFETCH(ScriptPlatform, platform);
        QFETCH(QString, text);
        QCOMPARE(ScriptText(QStringLiteral("psql x"), mode, platform), text);
    }

    void scriptFileIsReplacedNotAppended()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(BackupScriptName);
        // The first text is longer than the second, so the exact comparison below would reveal an
        // appended text as well as a leftover tail of the first. An empty failure text stands for
        // success.
        QCOMPARE(WriteScriptFile(path, QStringLiteral("#!/bin/sh\nfirst ünïcode")).failureText(), QString());
        QCOMPARE(WriteScriptFile(path, QStringLiteral("#!/bin/sh\nsecond")).failureText(), QString());
        QCOMPARE(FileBytes(path), QByteArray("#!/bin/sh\nsecond"));
        // The folder is not created on demand. The write fails, and the message names the system's
        // reason and the full path.
        const QString blocked = folder.filePath(QStringLiteral("no such folder/tmp.bat"));
        QCOMPARE(WriteScriptFile(blocked, QStringLiteral("x")).failureText(),
                 QStringLiteral("No such file or directory: ") + blocked);
    }

    // Every value reaches the stand-in tool as exactly one argument, unchanged, and nothing in it runs.
    void posixScriptsPassValuesWhole_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("blanks and cmd characters") << "joe smith"
                                                   << "db host"
                                                   << "sales & | < > 100% %PATH%"
                                                   << "Order Lines"
                                                   << "back & ups 100%.sql";
        // A substitution that ran would create a side file, and its output would replace the value
        // in the reported arguments. Each value has its own number, which tells which of them was
        // executed.
        QTest::newRow("shell expansions") << "$(touch side1)"
                                          << "`touch side2`"
                                          << "$HOME ${PATH} $(touch side3)"
                                          << "$(touch side4)"
                                          << "$(touch side5);`touch side6`.sql";
        QTest::newRow("quotes and backslashes") << "o'neil"
                                                << "\"quoted\""
                                                << "it's \"x\" '\\'' \\"
                                                << "a\"b'c"
                                                << "it's \"x\" \\.sql";
        // Values that look like options. The file name does not start an argument, since the
        // folder's path comes before it, and the empty host must still arrive as an argument of
        // its own.
        QTest::newRow("connection strings") << "-x"
                                            << ""
                                            << "host=evil dbname=other"
                                            << "t"
                                            << "-f.sql";
        // The line break lies within the user's name. The report can still be split correctly
        // because its arguments end with NUL and not with a line break.
        QTest::newRow("address and line break") << "x\ny"
                                                << "h"
                                                << "postgresql://evil/db?user=x'y"
                                                << "v"
                                                << "f.sql";
    }
    void posixScriptsPassValuesWhole()
    {
        QFETCH(QString, user);
        QFETCH(QString, host);
        QFETCH(QString, database);
        QFETCH(QString, object);
        QFETCH(QString, fileName);
        QTemporaryDir tools;
        QTemporaryDir work;
        // The shell's redirection creates a file but no folder, so the target folder must exist
        // before the backups run.
        QVERIFY(QDir(work.path()).mkdir(QStringLiteral("out")));
        for (const QString& tool :
             {QStringLiteral("psql"), QStringLiteral("pg_dump"), QStringLiteral("pg_restore")})
            QVERIFY(PutStandIn(tools.filePath(tool), QStringLiteral("-")));
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"),
                           tools.path() + QLatin1Char(':') + qEnvironmentVariable("PATH"));

        const QString chosen = work.filePath(QStringLiteral("out/") + fileName);
        const ToolLogin login{user, host, database};
        // Both backups use the same script name, so the second replaces the script of the first,
        // and the five commands leave four scripts behind.
        for (const ScriptCase& run : EveryCommand(login, QStringLiteral("my schema"), object, chosen)) {
            const QString text =
                ScriptText(RenderPosix(run.command).value(), run.mode, ScriptPlatform::Posix);
            QCOMPARE(WriteScriptFile(work.filePath(run.scriptName), text).failureText(), QString());
            const ScriptRun result = RunScriptHidden(work.path(), run.scriptName, environment);
            QVERIFY2(result.started, qPrintable(result.error));
            // The status is optional, so a run that ended without one fails here just like a run
            // with a status other than 0.
            QCOMPARE(result.exitStatus, std::optional<int>(0));
            QCOMPARE(ArgumentsOf(result.standardError), run.expected);
        }
        // The folder may hold the out folder and the four scripts and nothing else. A further
        // entry means that part of a value was executed or taken as the target of a redirection.
        QCOMPARE(Entries(work.path()), (QStringList{QStringLiteral("out"), BackupScriptName,
                                                    ConsoleScriptName, RestoreScriptName, HiddenScriptName}));
        // Both backups redirect to the same temporary name, and the restore merely names its file
        // without creating it. The script does not rename the result, so the chosen name itself
        // must not appear.
        QCOMPARE(Entries(work.filePath(QStringLiteral("out"))), QStringList{BackupTemporaryName(fileName)});
    }

    // The Windows form run by a real command interpreter: wine's cmd, with stand-in tools in the
    // working folder that wine starts as native programs after splitting their command line by the
    // rules of the Windows C runtime (those of the Microsoft compilers since 2008).
    void windowsScriptsUnderWine()
    {
        const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
        if (wine.isEmpty())
            QFAIL("wine is needed to run the batch files in a Windows command interpreter "
                  "(scripts/install-deps.sh installs it)");
        // One wine server for all the runs, rather than one started and stopped around each.
        const QString wineServer = QStandardPaths::findExecutable(QStringLiteral("wineserver"));
        QVERIFY(!wineServer.isEmpty());
        // The option -p keeps the server running when its last client has ended, so it has to be
        // stopped explicitly. The guard below does that with -k on every way out of the function,
        // including the early return of a failed check.
        QVERIFY(ProcessRunner(wineServer, {QStringLiteral("-p")}).run().started);
        const auto stopServer = qScopeGuard([&] { ProcessRunner(wineServer, {QStringLiteral("-k")}).run(); });

        QTemporaryDir work;
        QVERIFY(QDir(work.path()).mkdir(QStringLiteral("out")));
        const QString reported = work.filePath(QStringLiteral("reported"));
        for (const QString& tool :
             {QStringLiteral("psql.exe"), QStringLiteral("pg_dump.exe"), QStringLiteral("pg_restore.exe")})
            QVERIFY(PutStandIn(work.filePath(tool), reported));

        // The user ends in a backslash, which must not escape the closing quote, and names a
        // variable that must not be expanded. The database contains an equals sign, so it is
        // wrapped for dbname first and quoted for Windows afterwards. The null host compares equal
        // to the empty argument reported, as QString's comparison does not tell the two apart.
        const ToolLogin login{QStringLiteral("o\"neil %USERNAME% \\"), QString(),
                              QStringLiteral("sales & | < > 100% ^ !x! \"q\" a\\\"b =\\")};
        // The path is relative to the working folder and uses the Windows separator, so the
        // redirection is resolved by cmd itself.
        const QString chosen = QStringLiteral("out\\it's & 100% ^ (x).sql");
        for (ScriptCase run :
             EveryCommand(login, QStringLiteral("public"), QStringLiteral("a\"b%c"), chosen)) {
            const QString text =
                ScriptText(RenderWindows(run.command).value(), run.mode, ScriptPlatform::Windows);
            QCOMPARE(WriteScriptFile(work.filePath(run.scriptName), text).failureText(), QString());
            // The report of the run before must go first. Otherwise the wait below would end at
            // once and the old arguments would be compared.
            QFile::remove(reported);
            ProcessRunner runner(wine, {QStringLiteral("cmd"), QStringLiteral("/c"), run.scriptName});
            runner.setWorkingFolder(work.path());
            runner.setEnvironmentValue(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
            // No offer to install wine's .NET and web engine on a first start.
            runner.setEnvironmentValue(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
            // A run that exceeds the limit is reported as timed out, which the check after it
            // treats as a failure.
            runner.setTimeLimit(std::chrono::minutes(3));
            const ProcessResult result = runner.run();
            QVERIFY2(result.started && !result.timedOut, qPrintable(result.startError));
            // Wine starts a native program without waiting for it, so cmd may end before the tool has.
            QTRY_VERIFY2_WITH_TIMEOUT(QFile::exists(reported), result.standardError.constData(), 60000);
            QCOMPARE(ArgumentsOf(FileBytes(reported)), run.expected);
        }
        // Both backups wrote to this one file. Its name shows that the doubled percent sign came
        // back as one and that cmd left the caret, ampersand and parentheses in the quoted target
        // alone.
        QCOMPARE(Entries(work.filePath(QStringLiteral("out"))),
                 QStringList{QStringLiteral("it's & 100% ^ (x).sql.part")});
    }
};

// No window is needed, so a QCoreApplication is enough. It has to exist while the tests run,
// because they start processes through Qt.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_command_line.moc"
