// The commands of the tree's pop-up menus. Scripts, definitions, drop and truncate arrive with the
// scripting subsystem; until then each command says so.
#include "app/ui/UMain.h"

#include "app/Interaction.h"

void TfrmMain::treeMenuCommand(const QString&)
{
    ui().message(QStringLiteral("This command is not available yet."));
}
