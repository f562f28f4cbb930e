#pragma once

#include <QObject>

class Interaction;
class SchemaPort;
class TDMdb;
class WorkbenchPort;
enum class ObjectAction;

// Emptying and dropping the selected table, dropping the selected view and showing its rows, each one
// statement run in the open transaction.
class ObjectMaintenance final : public QObject {
    Q_OBJECT
public:
    ObjectMaintenance(Interaction& interaction, WorkbenchPort& workbench, SchemaPort& schema,
                      QObject* parent = nullptr);

    void bindDatabase(TDMdb& database) { db_ = &database; }

    void mnuTruncateTblClick();
    void mnuTruncateTblCascadedClick();
    void mnuDropTableClick();
    void mnuDropViewClick();
    void mnuViewDataClick();

private:
    void runDestructive(ObjectAction action);

    Interaction& interaction_;
    WorkbenchPort& workbench_;
    SchemaPort& schema_;
    TDMdb* db_ = nullptr;
};
