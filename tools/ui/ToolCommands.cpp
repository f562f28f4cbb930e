#include "tools/ui/ToolCommands.h"

#include "common/Interaction.h"
#include "common/ReplaceFile.h"
#include "common/ui/Busy.h"
#include "common/ui/ConnectedCheck.h"
#include "db/DbError.h"
#include "db/UDMdb.h"
#include "schema/SchemaPort.h"
#include "tools/BackupFile.h"
#include "tools/CommandLine.h"
#include "tools/DumpOutput.h"
#include "tools/RestoreLockLimit.h"
#include "workbench/WorkbenchPort.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <stdexcept>

namespace {
// pg_dump waits at most its lock timeout for a lock; this bounds everything else (a server that
// stopped answering, a tool that waits for input nobody can give).
constexpr std::chrono::seconds kHiddenTimeLimit(60);

QString WorkingFolder()
{
    return QDir::currentPath();
}

// The last lines a tool wrote to its error stream, which say why it failed.
QString ToolMessage(const QByteArray& standardError)
{
    QStringList lines = QString::fromUtf8(standardError).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& line : lines)
        line = line.trimmed();
    lines.removeIf([](const QString& line) {
        return line.isEmpty() || line.startsWith(QLatin1String("pg_dump: last built-in"));
    });
    // Verbose runs report every step; the failure is at the end.
    while (lines.size() > 6)
        lines.removeFirst();
    return lines.join(QLatin1Char('\n'));
}

// A failure's text followed by the tool's own last words, which say what went wrong.
QString WithToolLines(const QString& message, const QByteArray& standardError)
{
    const QString tool = ToolMessage(standardError);
    if (tool.isEmpty())
        return message;
    return message.isEmpty() ? tool : message + QLatin1Char('\n') + tool;
}
} // namespace

ToolCommands::ToolCommands(Interaction& interaction, WorkbenchPort& workbench, SchemaPort& schema,
                           QObject* parent)
    : QObject(parent), interaction_(interaction), workbench_(workbench), schema_(schema)
{
}

bool ToolCommands::connected()
{
    return ConnectedOrSay(db_->DBConnection, interaction_);
}

ToolLogin ToolCommands::login() const
{
    const PgConnection::Target target = db_->DBConnection.connectedTo();
    // The tools find the port by themselves as libpq did without one (PGPORT, else 5432); any other
    // port (typed with the host, or from a service) goes on their command line.
    const QString ownChoice = qEnvironmentVariable("PGPORT", QStringLiteral("5432"));
    return {target.user, target.host, target.database, target.port == ownChoice ? QString() : target.port};
}

// The script's text for the command, or the reason no command line can carry one of its values.
Outcome<QString> ToolCommands::scriptFor(const ToolCommand& command, ScriptMode mode)
{
    const Outcome<QString> line = RenderCommand(command, NativeScriptPlatform);
    if (!line)
        return line.failure();
    return ScriptText(*line, mode, NativeScriptPlatform);
}

// A script file that cannot be written ends the command at the general error display.
void ToolCommands::writeScript(const QString& scriptName, const QString& script)
{
    if (const Outcome<> written = WriteScriptFile(QDir(WorkingFolder()).filePath(scriptName), script);
        !written)
        throw std::runtime_error(written.failure().text.toStdString());
}

ScriptRun ToolCommands::RunConsoleTool(const QString& scriptName, const ToolCommand& command, bool waitCursor,
                                       bool needsTerminal, const QProcessEnvironment& environment)
{
    const Outcome<QString> script = scriptFor(command, ScriptMode::Console);
    if (!script) {
        interaction_.message(script.failure().text);
        return {};
    }
    // The pane keeps showing which command ran.
    workbench_.showInMessages(*script);
    writeScript(scriptName, *script);
    if (waitCursor)
        SetWaitCursor();
    QProcessEnvironment toolEnvironment = ToolEnvironment();
    toolEnvironment.insert(environment);
    const ScriptRun run =
        interaction_.runInTerminal(WorkingFolder(), scriptName, scriptName, needsTerminal, toolEnvironment);
    RestoreCursor();
    if (const Outcome<int> status = run.outcome(); !status)
        interaction_.message(WithToolLines(status.failure().text, run.standardError));
    return run;
}

ScriptRun ToolCommands::RunHiddenTool(const ToolCommand& command)
{
    const Outcome<QString> script = scriptFor(command, ScriptMode::Hidden);
    if (!script) {
        ScriptRun refused;
        refused.error = script.failure().text;
        return refused;
    }
    writeScript(HiddenScriptName, *script);
    return RunScriptHidden(WorkingFolder(), HiddenScriptName, ToolEnvironment(), kHiddenTimeLimit);
}

void ToolCommands::mnuPsqlClick()
{
    if (!connected())
        return;
    RunConsoleTool(ConsoleScriptName, ConsoleCommand(login()), false, true);
}

void ToolCommands::mnuDumpClick()
{
    backup(false);
}

void ToolCommands::mnuCompressedBcpClick()
{
    backup(true);
}

void ToolCommands::backup(bool compressed)
{
    if (!connected())
        return;
    FileDialogRequest request;
    request.title = compressed ? QStringLiteral("Save *.dump") : QStringLiteral("Save sql");
    request.filter = compressed ? QStringLiteral("dump|*.dump") : SqlFileFilter();
    request.confirmOverwrite = true;
    const QString file = interaction_.saveFileName(request);
    if (file.size() < 3) {
        interaction_.message(
            compressed ? QStringLiteral("Please select the correct file to save backup(*.dump).")
                       : QStringLiteral("Please select the correct file to save backup(sql plain text)."));
        return;
    }
    // Made by the program, never by the shell's redirection, which would follow a link planted at
    // its name.
    const Outcome<QString> temporary = CreateBackupTemporary(file);
    if (!temporary) {
        interaction_.message(temporary.failure().text);
        return;
    }
    const ToolCommand command =
        compressed ? CompressedBackupCommand(login(), *temporary) : PlainBackupCommand(login(), *temporary);
    const ScriptRun run = RunConsoleTool(BackupScriptName, command, true, false);
    const Outcome<> finished = FinishBackup(file, *temporary, run.exitStatus);
    // A run that was not seen to end has had its reason shown; its partial output went all the same.
    if (!run.exitStatus)
        return;
    interaction_.message(finished ? QStringLiteral("Dump ok.")
                                  : WithToolLines(finished.failure().text, run.standardError));
}

void ToolCommands::mnuRestoreFromSQLClick()
{
    auto talk = db_->serverTalk.begin();
    if (!talk || !connected())
        return;
    workbench_.closeResult();
    workbench_.ClearWorkspace();
    ProcessMessages();
    if (!connected())
        return;
    const PgConnection::Target target = db_->DBConnection.connectedTo();
    if (!interaction_.confirm(QStringLiteral("This action will replace current data: ") + target.database +
                              QStringLiteral(" -h ") + target.host))
        return;
    // The program's own open transaction holds locks that the restore's DROP would wait for, while the
    // window waits for the restore.
    try {
        db_->SQLTransaction1.rollbackRetaining();
    } catch (const DbError& error) {
        interaction_.message(error.message());
        return;
    }
    FileDialogRequest request;
    request.title = QStringLiteral("Open existing *.dump file");
    request.filter = QStringLiteral("dump|*.dump");
    request.defaultSuffix = QStringLiteral("dump");
    request.directory = restoreFolder_;
    request.fileName = restoreFile_;
    const QString file = interaction_.openFileName(request);
    if (!file.isEmpty()) {
        restoreFolder_ = QFileInfo(file).absolutePath();
        restoreFile_ = QFileInfo(file).fileName();
    }
    if (file.size() < 3) {
        interaction_.message(QStringLiteral("Please select the correct dump file(compressed backup)."));
        return;
    }
    // The time limit on lock waits that pg_restore takes off its own sessions, kept from here.
    const QString restoreName = RestoreApplicationName();
    QProcessEnvironment restoreEnvironment;
    restoreEnvironment.insert(QStringLiteral("PGAPPNAME"), restoreName);
    int lockWaitsEnded = 0;
    QTimer lockWatch;
    connect(&lockWatch, &QTimer::timeout, this, [&] {
        PgConnection& connection = db_->DBConnection;
        // Only from an idle session, so that no work of the user's could be touched.
        if (!connection.connected() || connection.busy() || PQtransactionStatus(connection.handle()) != PQTRANS_IDLE)
            return;
        try {
            const StatementOutcome asked =
                connection.executeRaw(LongLockWaitsCancelled(restoreName, RestoreLockWaitSeconds));
            lockWaitsEnded += QByteArray(PQgetvalue(asked.result.get(), 0, 0)).toInt();
        } catch (const DbError&) {
            lockWatch.stop(); // a server without pg_locks.waitstart: the restore waits as it always did
        }
    });
    lockWatch.start(1000);
    const ScriptRun run =
        RunConsoleTool(RestoreScriptName, RestoreCommand(login(), file), true, false, restoreEnvironment);
    lockWatch.stop();
    if (!run.exitStatus)
        return;
    if (*run.exitStatus == 0) {
        interaction_.message(QStringLiteral("Restore database, ok."));
    } else {
        QString failure = QStringLiteral("The restore failed (pg_restore ended with status %1); it ran as one "
                                         "transaction, so the database was not changed.")
                              .arg(*run.exitStatus);
        if (lockWaitsEnded > 0)
            failure += QStringLiteral("\nIt waited longer than %1 seconds for a lock that another session "
                                      "holds, and was stopped.")
                           .arg(RestoreLockWaitSeconds);
        interaction_.message(WithToolLines(failure, run.standardError));
    }
    talk.reset(); // the refresh talks on its own
    ProcessMessages();
    schema_.sBtnRefreshClick();
    ProcessMessages();
}

void ToolCommands::ShowTableDefinition()
{
    showDefinition();
}

void ToolCommands::ShowViewDefinition()
{
    showDefinition();
}

void ToolCommands::showDefinition()
{
    const std::optional<SchemaObject> object = schema_.selectedObject();
    if (!object)
        return;
    workbench_.clearEditor();
    ProcessMessages();
    // An earlier run's output must never pass for this one's, and pg_dump must write into a file of
    // ours, not through a link planted at the name.
    const QString output = QDir(WorkingFolder()).filePath(DefinitionDumpFileName);
    if (const Outcome<> created = CreateFileAnew(output, {}); !created) {
        interaction_.message(created.failure().text);
        return;
    }
    SetWaitCursor();
    const ScriptRun run = RunHiddenTool(DefinitionDumpCommand(login(), object->schema, object->name));
    RestoreCursor();
    if (const Outcome<int> status = run.outcome(); !status || *status != 0) {
        const QString message =
            status ? QStringLiteral("pg_dump ended with status %1.").arg(*status) : status.failure().text;
        interaction_.message(WithToolLines(message, run.standardError));
        return;
    }
    ProcessMessages();
    const Outcome<QString> definition = ReadDefinitionDump(output);
    if (!definition) {
        interaction_.message(definition.failure().text);
        return;
    }
    workbench_.replaceEditorText(*definition);
    ProcessMessages();
}
