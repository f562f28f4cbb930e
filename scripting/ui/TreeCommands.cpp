/*
 * Answers each tree menu command with one and the same message. Every click handler forwards to
 * notYetAvailable, which speaks through interaction_ and reads neither the selection nor the
 * database, so these handlers work whether or not bindDatabase has been called.
 */
#include "scripting/ui/TreeCommands.h"

#include "common/Interaction.h"

TreeCommands::TreeCommands(QWidget* dialogParent, Interaction& interaction, WorkbenchPort& workbench,
                           SchemaPort& schema, QObject* parent)
    : QObject(parent), dialogParent_(dialogParent), interaction_(interaction), workbench_(workbench),
      schema_(schema)
{
}

// The single place that holds the reply, so its wording stays the same for all handlers. A command
// that gets its own behaviour drops its call to this method and leaves the others untouched.
void TreeCommands::notYetAvailable()
{
    interaction_.message(QStringLiteral("This command is not available yet."));
}

void TreeCommands::mnuSelectScriptClick()
{
    notYetAvailable();
}
void TreeCommands::mnuDeleteScriptClick()
{
    notYetAvailable();
}
void TreeCommands::mnuInsertScriptClick()
{
    notYetAvailable();
}
void TreeCommands::mnuUpdateScriptClick()
{
    notYetAvailable();
}
void TreeCommands::mnuSelectClipboardClick()
{
    notYetAvailable();
}
void TreeCommands::mnuDeleteClipboardClick()
{
    notYetAvailable();
}
void TreeCommands::mnuInsertClipboardClick()
{
    notYetAvailable();
}
void TreeCommands::mnuUpdateClipboardClick()
{
    notYetAvailable();
}
void TreeCommands::mnuTruncateTblClick()
{
    notYetAvailable();
}
void TreeCommands::mnuTruncateTblCascadedClick()
{
    notYetAvailable();
}
void TreeCommands::mnuDropTableClick()
{
    notYetAvailable();
}
void TreeCommands::mnuDropViewClick()
{
    notYetAvailable();
}
void TreeCommands::mnuViewDataClick()
{
    notYetAvailable();
}
void TreeCommands::MenuItem7Click()
{
    notYetAvailable();
}
void TreeCommands::mnuDomainConstraintClick()
{
    notYetAvailable();
}
