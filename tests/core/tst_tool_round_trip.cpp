// The real pg_dump, pg_restore and psql run through our POSIX scripts against the test server, for a
// user and databases whose names hold characters that a shell or a connection string would act on:
// backups in both forms, a restore of the compressed one, a reload of the plain one, and failures that
// must change nothing.
#include "connection/PassFile.h"
#include "tools/BackupFile.h"
#include "tools/CommandLine.h"

#include "common/ProcessRunner.h"
#include "common/TerminalCommand.h"
#include "db/DbError.h"
#include "db/PgConnection.h"
#include "support/Files.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <libpq-fe.h>

namespace {

// Quotes a name for SQL by doubling the double quotes inside it: a"b becomes "a""b". Without this
// the names chosen in initTestCase would end their identifier early.
QString Identifier(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Does the same for a string value with single quotes: it's becomes 'it''s'. A backslash is left
// alone, which is right as long as the server reads ordinary strings in the standard way.
QString Literal(const QString& value)
{
    QString quoted = value;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// This is the form that Rows gives to the data inserted in initTestCase: a bar between the
// columns, a semicolon between the rows. It has to change together with that INSERT.
const QString OriginalRows = QStringLiteral("1|one;2|two, with 'quotes';3|<null>");

} // namespace

class ToolRoundTripTest final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> admin_;
    // The scripts, password files and backups share this folder. It is also the working folder of
    // the scripts, so a file made by a stray touch would appear here.
    QTemporaryDir work_;
    QString user_, password_, database_, reloaded_;
    QProcessEnvironment rightPassword_, wrongPassword_;

    // Reads the host from admin_, so it can be used only between initTestCase and cleanupTestCase.
    ToolLogin Login(const QString& database) const { return {user_, admin_->server().host, database}; }

    // A password file holding only the test user's line, readable by its owner alone.
    QProcessEnvironment PasswordFile(const QString& name, const QString& password)
    {
        const QString path = work_.filePath(name);
        // The password contains a colon and a backslash, the two characters that a password file
        // needs escaped. A login through this file therefore also tests the escaping in
        // PassFileEntry.
        const QByteArray line =
            (PassFileEntry({admin_->server().host, QStringLiteral("*"), user_, password}) + QLatin1Char('\n'))
                .toUtf8();
        // On Unix libpq ignores a password file that group or others can access, so the
        // permissions are part of the setup. The QVERIFY macros return without a value and cannot
        // be used in a function that returns one, hence qFatal.
        if (!PutFile(path, line) || !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner))
            qFatal("cannot write %s", qPrintable(path));
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PGPASSFILE"), path);
        return environment;
    }

    // Renders the command for a POSIX shell, wraps it in the script text, writes that into the
    // work folder and runs it there without a window. A failed write comes back as a run that was
    // not started, with the reason in its error, so callers check one result for both.
    ScriptRun RunScript(const QString& scriptName, ScriptMode mode, const ToolCommand& command,
                        const QProcessEnvironment& environment)
    {
        const QString text = ScriptText(RenderPosix(command).value(), mode, ScriptPlatform::Posix);
        const QString error = WriteScriptFile(work_.filePath(scriptName), text).failureText();
        if (!error.isEmpty())
            return {false, error, std::nullopt, {}};
        return RunScriptHidden(work_.path(), scriptName, environment);
    }

    // Reads the table through a fresh connection as the test user and joins it into one line, so
    // that a whole table state can be compared with a short string.
    QString Rows(const QString& database)
    {
        PgConnection connection;
        connection.setHostName(admin_->server().host);
        connection.setUserName(user_);
        connection.setPassword(password_);
        connection.setDatabaseName(database);
        connection.open();
        // PQgetvalue returns an empty string for NULL, so coalesce makes the difference visible.
        // The order by id keeps the line the same however the rows are stored.
        const StatementOutcome outcome = connection.executeRaw(
            QStringLiteral("SELECT id, coalesce(txt, '<null>') FROM items ORDER BY id"));
        QStringList rows;
        // The pointer is borrowed from outcome, which has to stay alive until the loop is done.
        const PGresult* result = outcome.result.get();
        for (int row = 0; row < PQntuples(result); ++row)
            rows.append(QString::fromUtf8(PQgetvalue(result, row, 0)) + QLatin1Char('|') +
                        QString::fromUtf8(PQgetvalue(result, row, 1)));
        return rows.join(QLatin1Char(';'));
    }

    // Runs as the test user and not through admin_, so that what it creates belongs to the user
    // who later backs it up and restores it.
    void Execute(const QString& database, const QString& sql)
    {
        PgConnection connection;
        connection.setHostName(admin_->server().host);
        connection.setUserName(user_);
        connection.setPassword(password_);
        connection.setDatabaseName(database);
        connection.open();
        connection.executeRaw(sql);
    }

private Q_SLOTS:
    void initTestCase()
    {
        admin_ = std::make_unique<TestDatabase>(QStringLiteral("roundtrip"));
        // The process id keeps the names of two test runs on the same server apart.
        const qint64 pid = QCoreApplication::applicationPid();
        // If a shell ever evaluated this name, touch would leave a file s1 in the working folder.
        // The other names carry s2 to s4, so a leftover file tells which name was run.
        user_ = QStringLiteral("u'\"$(touch s1)%&|<> %1").arg(pid);
        password_ = QStringLiteral("pw:with\\colon 'and' quote");
        // "=" makes the tools read the name as a connection string, unless it is passed as dbname='...'.
        database_ = QStringLiteral("d'\"$(touch s2)`touch s3`%&|<>=x \\ %1").arg(pid);
        // QString::arg replaces a percent sign followed by a digit, so %PATH% stays in the name as
        // it is.
        reloaded_ = QStringLiteral("r'\"$(touch s4) %PATH%\\ %1").arg(pid);
        // Both values go into one arg call, which substitutes them in a single pass, so a percent
        // sign in the first is not read as a place for the second.
        admin_->exec(
            QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD %2").arg(Identifier(user_), Literal(password_)));
        // The database template0 is the server's unmodified template, so nothing added locally to
        // template1 can clash with what is loaded later.
        for (const QString& database : {database_, reloaded_})
            admin_->exec(QStringLiteral("CREATE DATABASE %1 OWNER %2 TEMPLATE template0")
                             .arg(Identifier(database), Identifier(user_)));
        // The view depends on the table, so a restore that replaces the table has to cope with
        // that dependency as well.
        Execute(database_,
                QStringLiteral("CREATE TABLE items (id integer PRIMARY KEY, txt text);"
                               "INSERT INTO items VALUES (1, 'one'), (2, 'two, with ''quotes'''), (3, NULL);"
                               "CREATE VIEW item_texts AS SELECT txt FROM items;"));
        rightPassword_ = PasswordFile(QStringLiteral("pgpass"), password_);
        wrongPassword_ = PasswordFile(QStringLiteral("pgpass-wrong"), QStringLiteral("not it"));
        // Confirms the starting state, so that a later difference can be put down to the tools and
        // not to the setup.
        QCOMPARE(Rows(database_), OriginalRows);
    }

    void cleanupTestCase()
    {
        // The databases have to go before the role, because a role that still owns one cannot be
        // dropped. FORCE ends sessions that are still connected, and IF EXISTS lets this run after
        // a setup that stopped halfway.
        for (const QString& database : {database_, reloaded_})
            admin_->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(Identifier(database)));
        admin_->exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(Identifier(user_)));
        admin_.reset();
        // Nothing in any name was run by a shell.
        const QStringList sideFiles = QDir(work_.path()).entryList({QStringLiteral("s?")}, QDir::Files);
        // The pattern matches names of exactly two characters, which covers s1 to s4.
        QCOMPARE(sideFiles, QStringList());
    }

    void backupsRestoreAndReload()
    {
        const QString plain = work_.filePath(QStringLiteral("back ups 100%.sql"));
        const QString compressed = work_.filePath(QStringLiteral("it's & | $(x).dump"));

        // An older backup that only its owner may read.
        QVERIFY(PutFile(plain, "old"));
        QVERIFY(QFile::setPermissions(plain, QFile::ReadOwner | QFile::WriteOwner));

        ScriptRun run = RunScript(BackupScriptName, ScriptMode::Console,
                                  PlainBackupCommand(Login(database_), plain), rightPassword_);
        // An optional without a value is not equal to 0, so a run that recorded no status fails
        // here too. The tool's error output is the failure message.
        QVERIFY2(run.exitStatus == 0, run.standardError.constData());
        QCOMPARE(FinishBackup(plain, run.exitStatus).failureText(), QString());
        run = RunScript(BackupScriptName, ScriptMode::Console,
                        CompressedBackupCommand(Login(database_), compressed), rightPassword_);
        QVERIFY2(run.exitStatus == 0, run.standardError.constData());
        QCOMPARE(FinishBackup(compressed, run.exitStatus).failureText(), QString());
        QVERIFY(FileBytes(plain).contains("CREATE TABLE public.items"));
        // Archives in pg_dump's custom format begin with these letters, so this tells a compressed
        // backup from plain SQL.
        QVERIFY(FileBytes(compressed).startsWith("PGDMP"));
        QVERIFY(!QFile::exists(BackupTemporaryName(plain)));
        // The mask keeps just the read rights of group and others. The new backup has to be as
        // private as the old file it replaced.
        QCOMPARE(QFile::permissions(plain) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

        // One row is changed, one deleted and one added, so the restore has to undo three kinds of
        // difference.
        Execute(database_,
                QStringLiteral("UPDATE items SET txt = 'changed' WHERE id = 1;"
                               "DELETE FROM items WHERE id = 2; INSERT INTO items VALUES (9, 'new');"));
        const QString changed = QStringLiteral("1|changed;3|<null>;9|new");
        QCOMPARE(Rows(database_), changed);

        // With the wrong password nothing connects, and the tool says so by its exit status.
        run = RunScript(RestoreScriptName, ScriptMode::Console, RestoreCommand(Login(database_), compressed),
                        wrongPassword_);
        QVERIFY(run.started);
        // The script did start, so the refused login shows as the tool's exit status 1 and not as
        // a run that failed to start.
        QCOMPARE(run.exitStatus, std::optional<int>(1));
        QVERIFY2(run.standardError.contains("password authentication failed"), run.standardError.constData());
        QCOMPARE(Rows(database_), changed);

        run = RunScript(RestoreScriptName, ScriptMode::Console, RestoreCommand(Login(database_), compressed),
                        rightPassword_);
        QVERIFY2(run.exitStatus == 0, run.standardError.constData());
        // Row 9 has to be gone again, which shows that the restore replaces the table and does not
        // merge into it.
        QCOMPARE(Rows(database_), OriginalRows);

        // The plain backup loads into an empty database without a single error.
        ProcessRunner psql(QStringLiteral("psql"),
                           {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                            QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-U"), user_,
                            QStringLiteral("-h"), admin_->server().host, QStringLiteral("-d"),
                            DatabaseArgument(reloaded_), QStringLiteral("-f"), plain});
        psql.setEnvironmentValues(rightPassword_);
        const ProcessResult loaded = psql.run();
        // With ON_ERROR_STOP set, psql stops at the first failing statement and exits with a
        // nonzero status. Without it, psql would carry on and could still return 0.
        QVERIFY2(loaded.exitCode == 0, loaded.standardError.constData());
        QCOMPARE(Rows(reloaded_), OriginalRows);
    }

    // A backup that fails leaves the old file of the chosen name exactly as it was.
    void failedBackupKeepsTheOldFile_data()
    {
        QTest::addColumn<bool>("compressed");
        QTest::newRow("plain") << false;
        QTest::newRow("compressed") << true;
    }
    void failedBackupKeepsTheOldFile()
    {
        QFETCH(bool, compressed);
        const QString chosen = work_.filePath(QStringLiteral("old backup"));
        // The mixed line ends would reveal a copy that passed through a text conversion.
        const QByteArray old("an older backup\r\nthat must survive\n");
        QVERIFY(PutFile(chosen, old));
        // The login itself is right, so pg_dump gets as far as the server and fails there because
        // the database does not exist.
        const ToolLogin missing = Login(QStringLiteral("no such database"));
        const ScriptRun run = RunScript(BackupScriptName, ScriptMode::Console,
                                        compressed ? CompressedBackupCommand(missing, chosen)
                                                   : PlainBackupCommand(missing, chosen),
                                        rightPassword_);
        QCOMPARE(run.exitStatus, std::optional<int>(1));
        // FinishBackup is given the failed status and has to leave the chosen file alone, which
        // the byte comparison below confirms.
        QCOMPARE(FinishBackup(chosen, run.exitStatus).failureText(),
                 QStringLiteral("The backup failed (pg_dump exit status 1); nothing was written to ") +
                     chosen + QLatin1Char('.'));
        QCOMPARE(FileBytes(chosen), old);
        // A failed backup must not leave its partial output behind under the temporary name
        // either.
        QVERIFY(!QFile::exists(BackupTemporaryName(chosen)));
    }

    void console()
    {
        // The console's command line, with a statement and an output file instead of a person typing.
        ToolCommand command = ConsoleCommand(Login(database_));
        // The fixed item reaches the shell as it stands, so the shell splits the options and
        // removes the quotes around the statement. The options -A and -t reduce the output to the
        // bare row, and the relative file name puts it in the work folder.
        command.items << CommandItem::fixed(
            QStringLiteral("-X -A -t -o console.txt -c 'SELECT current_user, current_database()'"));
        const ScriptRun run = RunScript(ConsoleScriptName, ScriptMode::Console, command, rightPassword_);
        QVERIFY2(run.exitStatus == 0, run.standardError.constData());
        // The server reports the names it was really given, so any character lost or changed by
        // quoting on the way would show here.
        QCOMPARE(QString::fromUtf8(FileBytes(work_.filePath(QStringLiteral("console.txt")))),
                 user_ + QLatin1Char('|') + database_ + QLatin1Char('\n'));
    }
};

QTEST_GUILESS_MAIN(ToolRoundTripTest)
#include "tst_tool_round_trip.moc"
