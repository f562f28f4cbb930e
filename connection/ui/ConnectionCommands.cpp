#include "connection/ui/ConnectionCommands.h"

#include "common/Interaction.h"
#include "common/ui/Busy.h"
#include "connection/ProfileFile.h"
#include "connection/ui/UConnection.h"
#include "db/UDMdb.h"
#include "schema/SchemaPort.h"
#include "workbench/WorkbenchPort.h"

#include <QLabel>

ConnectionCommands::ConnectionCommands(QWidget* dialogParent, QLabel* databasePanel, Interaction& interaction,
                                       SchemaPort& schema, WorkbenchPort& workbench, QObject* parent)
    : QObject(parent), dialogParent_(dialogParent), databasePanel_(databasePanel), interaction_(interaction),
      schema_(schema), workbench_(workbench)
{
}

void ConnectionCommands::mnuNewConnectionClick()
{
    OpenConnectionDialog();
}

void ConnectionCommands::OpenConnectionDialog()
{
    // A connection must not change under a running tree build, which lets window events run, nor in
    // the middle of any other talk with the server.
    const auto talk = db_->serverTalk.begin();
    if (!talk || schema_.schemaBuildRunning())
        return;
    if (ConfigFile_.isEmpty())
        LoadConfigPath();
    PgConnection& connection = db_->DBConnection;
    // The grid empties with the connection; its record count must not stay behind. Also when the
    // server had already dropped the connection and emptied the grid.
    workbench_.closeResult();
    if (connection.connected())
        connection.close();
    // Whatever the dialog ends with, the old database is no longer the current one.
    databasePanel_->clear();
    ProcessMessages();

    TFrmConnection dialog(*db_, interaction_, dialogParent_);
    dialog.SetConfigFile(ConfigFile_);
    const int result = interaction_.runModal(dialog);
    if (result == TFrmConnection::Aborted)
        return;
    if (!connection.connected())
        return;
    const PgConnection::Target target = connection.connectedTo();
    databasePanel_->setText(QStringLiteral("Current database: ") + target.database + QLatin1Char('@') +
                            target.host);
    ProcessMessages();
    schema_.RefreshSchemaAfterConnect();
}

void ConnectionCommands::connectionLost()
{
    databasePanel_->clear();
    // The result query went with the connection: the grid is empty, and so is its count.
    workbench_.closeResult();
}

void ConnectionCommands::LoadConfigPath()
{
    ConfigFile_ = ReadLocatorFile();
}
