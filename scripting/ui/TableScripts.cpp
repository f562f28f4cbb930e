#include "scripting/ui/TableScripts.h"

#include "common/Interaction.h"
#include "db/DbError.h"
#include "db/UDMdb.h"
#include "schema/SchemaPort.h"
#include "scripting/DmlScript.h"
#include "schema/SchemaCatalog.h"
#include "scripting/SqlNames.h"
#include "workbench/WorkbenchPort.h"

TableScripts::TableScripts(Interaction& interaction, WorkbenchPort& workbench, SchemaPort& schema,
                           QObject* parent)
    : QObject(parent), interaction_(interaction), workbench_(workbench), schema_(schema)
{
}

std::optional<QString> TableScripts::scriptFor(Kind kind)
{
    const auto talk = db_->serverTalk.begin();
    if (!talk)
        return std::nullopt;
    const std::optional<SchemaObject> table = schema_.selectedObject();
    if (!table || table->kind != SchemaNodeKind::Table)
        return std::nullopt;
    // The clicked table's own columns, in table order: the update and delete scripts key on the first.
    QStringList columns;
    try {
        columns = schema_.catalog().GetColumnNames(*table);
    } catch (const DbError& error) {
        interaction_.message(error.message());
        return std::nullopt;
    }
    const QString name = ScriptTableName(table->schema, table->name);
    if (columns.isEmpty()) {
        interaction_.message(NoColumnsMessage(name));
        return std::nullopt;
    }
    switch (kind) {
    case Kind::Select:
        return BuildSelectScript(name, columns);
    case Kind::Insert:
        return BuildInsertScript(name, columns);
    case Kind::Update:
        return BuildUpdateScript(name, columns);
    case Kind::Delete:
        return BuildDeleteScript(name, columns);
    }
    return std::nullopt;
}

void TableScripts::toEditor(Kind kind)
{
    // The editor's old text, saved or not, stays one Undo away.
    if (const std::optional<QString> script = scriptFor(kind))
        workbench_.replaceEditorText(*script);
}

void TableScripts::toClipboard(Kind kind)
{
    // The clipboard keeps what it held unless there is a script to put there.
    if (const std::optional<QString> script = scriptFor(kind)) {
        interaction_.setClipboardText(QString());
        interaction_.setClipboardText(*script);
    }
}
