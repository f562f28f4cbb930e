#include "tools/ui/ToolCommands.h"

#include "common/Interaction.h"
#include "db/UDMdb.h"

ToolCommands::ToolCommands(QWidget* dialogParent, Interaction& interaction, WorkbenchPort& workbench,
                           SchemaPort& schema, QObject* parent)
    : QObject(parent), dialogParent_(dialogParent), interaction_(interaction), workbench_(workbench),
      schema_(schema)
{
}

void ToolCommands::notYetAvailable()
{
    if (!db_->DBConnection.connected()) {
        interaction_.message(QStringLiteral("There is no connection..."));
        return;
    }
    interaction_.message(QStringLiteral("This command is not available yet."));
}

void ToolCommands::mnuPsqlClick()
{
    notYetAvailable();
}
void ToolCommands::mnuDumpClick()
{
    notYetAvailable();
}
void ToolCommands::mnuCompressedBcpClick()
{
    notYetAvailable();
}
void ToolCommands::mnuRestoreFromSQLClick()
{
    notYetAvailable();
}
void ToolCommands::mnuTblFullDDLClick()
{
    interaction_.message(QStringLiteral("This command is not available yet."));
}
void ToolCommands::mnuViewDDLClick()
{
    interaction_.message(QStringLiteral("This command is not available yet."));
}
