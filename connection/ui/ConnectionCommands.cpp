#include "connection/ui/ConnectionCommands.h"

#include "common/Interaction.h"
#include "common/ui/Busy.h"
#include "common/ui/SchemaPort.h"
#include "connection/ui/UConnection.h"
#include "db/UDMdb.h"

#include <QFile>
#include <QLabel>

ConnectionCommands::ConnectionCommands(QWidget* dialogParent, QLabel* databasePanel, Interaction& interaction,
                                       SchemaPort& schema, QObject* parent)
    : QObject(parent), dialogParent_(dialogParent), databasePanel_(databasePanel), interaction_(interaction),
      schema_(schema)
{
}

void ConnectionCommands::mnuNewConnectionClick()
{
    OpenConnectionDialog();
}

void ConnectionCommands::OpenConnectionDialog()
{
    // A connection must not change under a running tree build, which lets window events run.
    if (schema_.schemaBuildRunning())
        return;
    if (ConfigFile_.isEmpty())
        LoadConfigPath();
    PgConnection& connection = db_->DBConnection;
    if (connection.connected())
        connection.close();
    ProcessMessages();

    TFrmConnection dialog(*db_, interaction_, dialogParent_);
    dialog.SetConfigFile(ConfigFile_);
    const int result = interaction_.runModal(dialog);
    if (result == TFrmConnection::Aborted)
        return;
    if (!connection.connected())
        return;
    databasePanel_->setText(QStringLiteral("Current database: ") + connection.databaseName() +
                            QLatin1Char('@') + connection.hostName());
    ProcessMessages();
    schema_.RefreshSchemaAfterConnect();
}

void ConnectionCommands::connectionLost()
{
    databasePanel_->clear();
}

void ConnectionCommands::LoadConfigPath()
{
    ConfigFile_.clear();
    QFile locator(QStringLiteral("cfg_file.cfg"));
    if (!locator.open(QIODevice::ReadOnly))
        return;
    QByteArray line = locator.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    ConfigFile_ = QString::fromUtf8(line);
}
