#pragma once

#include <QObject>
#include <QString>

class Interaction;
class QLabel;
class QWidget;
class SchemaPort;
class TDMdb;
class WorkbenchPort;

// "New connection": the connection dialog, the status bar's database panel and the schema rebuild that
// follows a connection.
class ConnectionCommands final : public QObject {
    Q_OBJECT
public:
    ConnectionCommands(QWidget* dialogParent, QLabel* databasePanel, Interaction& interaction,
                       SchemaPort& schema, WorkbenchPort& workbench, QObject* parent = nullptr);

    void bindDatabase(TDMdb& database) { db_ = &database; }

    void mnuNewConnectionClick();
    void OpenConnectionDialog();
    // The server ended the session: the status bar no longer names its database.
    void connectionLost();
    // Reads the locator file "cfg_file.cfg" of the working folder: the path of the saved connections.
    void LoadConfigPath();
    const QString& ConfigFile() const { return ConfigFile_; }

private:
    QWidget* dialogParent_;
    QLabel* databasePanel_;
    Interaction& interaction_;
    SchemaPort& schema_;
    WorkbenchPort& workbench_;
    TDMdb* db_ = nullptr;
    QString ConfigFile_;
};
