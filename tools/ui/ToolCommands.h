#pragma once

#include <QObject>

class Interaction;
class QWidget;
class SchemaPort;
class TDMdb;
class WorkbenchPort;

// The commands that run the PostgreSQL command-line tools: the Tools menu, and the definitions of
// tables and views that pg_dump writes.
class ToolCommands final : public QObject {
    Q_OBJECT
public:
    ToolCommands(QWidget* dialogParent, Interaction& interaction, WorkbenchPort& workbench,
                 SchemaPort& schema, QObject* parent = nullptr);

    void bindDatabase(TDMdb& database) { db_ = &database; }

    void mnuPsqlClick();
    void mnuDumpClick();
    void mnuCompressedBcpClick();
    void mnuRestoreFromSQLClick();
    void mnuTblFullDDLClick();
    void mnuViewDDLClick();

private:
    void notYetAvailable();

    QWidget* dialogParent_;
    Interaction& interaction_;
    WorkbenchPort& workbench_;
    SchemaPort& schema_;
    TDMdb* db_ = nullptr;
};
