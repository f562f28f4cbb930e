#pragma once

#include "common/Outcome.h"
#include "common/TerminalCommand.h"

#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <optional>

class Interaction;
class QWidget;
class SchemaPort;
class TDMdb;
class WorkbenchPort;
struct ToolCommand;
struct ToolLogin;
enum class ScriptMode;

// The commands that run the PostgreSQL command-line tools through a two-line script of the working
// folder: the Tools menu (console, backups, restore) and the definitions of tables and views that
// pg_dump writes.
class ToolCommands final : public QObject {
    Q_OBJECT
public:
    ToolCommands(Interaction& interaction, WorkbenchPort& workbench, SchemaPort& schema,
                 QObject* parent = nullptr);

    void bindDatabase(TDMdb& database) { db_ = &database; }

    void mnuPsqlClick();
    void mnuDumpClick();
    void mnuCompressedBcpClick();
    void mnuRestoreFromSQLClick();
    void mnuTblFullDDLClick() { ShowTableDefinition(); }
    void mnuViewDDLClick() { ShowViewDefinition(); }

    // The selected table's or view's definition as pg_dump writes it, into the editor.
    void ShowTableDefinition();
    void ShowViewDefinition();

    // Writes the console script and runs it in a terminal window. The run has an exit status when the
    // script was seen to end; otherwise the reason (and the tool's last words) has been shown.
    ScriptRun RunConsoleTool(const QString& scriptName, const ToolCommand& command, bool waitCursor,
                             bool needsTerminal, const QProcessEnvironment& environment = {});
    // Writes "tmp.bat" and runs it without a window, within a time limit.
    ScriptRun RunHiddenTool(const ToolCommand& command);

private:
    static Outcome<QString> scriptFor(const ToolCommand& command, ScriptMode mode);
    static void writeScript(const QString& scriptName, const QString& script);
    bool connected();
    ToolLogin login() const;
    void backup(bool compressed);
    void showDefinition();

    Interaction& interaction_;
    WorkbenchPort& workbench_;
    SchemaPort& schema_;
    TDMdb* db_ = nullptr;
    // The restore's open dialog keeps its last folder and file between runs.
    QString restoreFolder_;
    QString restoreFile_;
};
