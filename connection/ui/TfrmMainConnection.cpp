// The main window's side of connecting.
#include "app/ui/UMain.h"

#include "app/Interaction.h"
#include "connection/ui/UConnection.h"
#include "db/UDMdb.h"

void TfrmMain::mnuNewConnectionClick()
{
    OpenConnectionDialog();
}

void TfrmMain::OpenConnectionDialog()
{
    // A connection must not change under a running tree build, which lets window events run.
    if (schemaBuildRunning_)
        return;
    if (ConfigFile.isEmpty())
        LoadConfigPath();
    PgConnection& connection = DMdb().DBConnection;
    if (connection.connected())
        connection.close();
    processMessages();

    TFrmConnection dialog(DMdb(), ui(), this);
    dialog.SetConfigFile(ConfigFile);
    const int result = ui().runModal(dialog);
    if (result == TFrmConnection::Aborted)
        return;
    if (!connection.connected())
        return;
    setStatusPanel(2, QStringLiteral("Current database: ") + connection.databaseName() + QLatin1Char('@') +
                          connection.hostName());
    processMessages();
    RefreshSchemaAfterConnect();
}
