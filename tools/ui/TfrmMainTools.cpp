// The main window's tools menu. Backup, restore and the console arrive with the tool runner.
#include "app/ui/UMain.h"

#include "app/Interaction.h"
#include "db/UDMdb.h"

namespace {
void NotYetAvailable(TfrmMain& window)
{
    if (!window.DMdb().DBConnection.connected()) {
        window.ui().message(QStringLiteral("There is no connection..."));
        return;
    }
    window.ui().message(QStringLiteral("This command is not available yet."));
}
} // namespace

void TfrmMain::mnuPsqlClick()
{
    NotYetAvailable(*this);
}
void TfrmMain::mnuDumpClick()
{
    NotYetAvailable(*this);
}
void TfrmMain::mnuCompressedBcpClick()
{
    NotYetAvailable(*this);
}
void TfrmMain::mnuRestoreFromSQLClick()
{
    NotYetAvailable(*this);
}
