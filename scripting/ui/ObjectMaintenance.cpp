/*
 * Runs the truncate, drop and view commands on the selected object by passing statements from
 * ObjectCommandFor to the workbench. The four destructive commands share runDestructive and differ
 * only in their action; viewing rows has its own shorter path without a question or a clearing of
 * the workbench. Both paths first claim the server talk through db_, so bindDatabase must come
 * before any command.
 */
#include "scripting/ui/ObjectMaintenance.h"

#include "common/Interaction.h"
#include "common/ui/ConnectedCheck.h"
#include "db/UDMdb.h"
#include "schema/SchemaPort.h"
#include "scripting/ObjectStatements.h"
#include "workbench/WorkbenchPort.h"

ObjectMaintenance::ObjectMaintenance(Interaction& interaction, WorkbenchPort& workbench, SchemaPort& schema,
                                     QObject* parent)
    : QObject(parent), interaction_(interaction), workbench_(workbench), schema_(schema)
{
}

void ObjectMaintenance::mnuTruncateTblClick()
{
    runDestructive(ObjectAction::TruncateTable);
}

void ObjectMaintenance::mnuTruncateTblCascadedClick()
{
    runDestructive(ObjectAction::TruncateTableCascaded);
}

void ObjectMaintenance::mnuDropTableClick()
{
    runDestructive(ObjectAction::DropTable);
}

void ObjectMaintenance::mnuDropViewClick()
{
    runDestructive(ObjectAction::DropView);
}

void ObjectMaintenance::runDestructive(ObjectAction action)
{
    const auto talk = db_->serverTalk.begin();
    if (!talk)
        return;
    // The question comes first; the workbench is emptied before the connection test, its text one
    // Undo away.
    if (!interaction_.confirm(ObjectCommandFor(action, {}, {}).question))
        return;
    workbench_.ClearWorkspace();
    if (!ConnectedOrSay(db_->DBConnection, interaction_))
        return;
    // The selection is read only after the question is answered, so the statement targets what is
    // selected at this point.
    const std::optional<SchemaObject> object = schema_.selectedObject();
    if (!object)
        return;
    // The earlier call had empty names because only its question was used. This one builds the
    // real statement: DropTable with schema public and name items gives DROP TABLE
    // "public"."items".
    const ObjectCommand command = ObjectCommandFor(action, object->schema, object->name);
    workbench_.runCommand(command.statement, command.queryType);
}

void ObjectMaintenance::mnuViewDataClick()
{
    const auto talk = db_->serverTalk.begin();
    if (!talk)
        return;
    const std::optional<SchemaObject> view = schema_.selectedObject();
    if (!view)
        return;
    workbench_.openRows(ObjectCommandFor(ObjectAction::ViewData, view->schema, view->name).statement);
}
