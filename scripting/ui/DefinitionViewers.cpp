/*
 * Fetches the text of the selected function or domain constraint through the schema catalog and
 * shows it in a modal dialog. Both commands take the same path: claim the server talk, read the
 * selection, query, then hand caption and text to show(). They stop silently when the talk is
 * refused or nothing is selected, while a DbError is reported as a message and no dialog opens.
 * bindDatabase must have run first, because db_ starts out null.
 */
#include "scripting/ui/DefinitionViewers.h"

#include "common/Interaction.h"
#include "db/DbError.h"
#include "db/UDMdb.h"
#include "schema/SchemaCatalog.h"
#include "schema/SchemaPort.h"
#include "scripting/ui/USpDDL.h"

DefinitionViewers::DefinitionViewers(QWidget* dialogParent, Interaction& interaction, SchemaPort& schema,
                                     QObject* parent)
    : QObject(parent), dialogParent_(dialogParent), interaction_(interaction), schema_(schema)
{
}

void DefinitionViewers::ShowFunctionDefinition()
{
    // This local lives until the function returns, so the talk is still held while the dialog is
    // open.
    const auto talk = db_->serverTalk.begin();
    if (!talk)
        return;
    const std::optional<SchemaObject> function = schema_.selectedObject();
    if (!function)
        return;
    QString definition;
    try {
        definition = schema_.catalog().functionDefinition(*function);
    } catch (const DbError& error) {
        interaction_.message(error.message());
        return;
    }
    show(QStringLiteral("Function : %1").arg(function->text), definition);
}

void DefinitionViewers::ShowDomainConstraint()
{
    const auto talk = db_->serverTalk.begin();
    if (!talk)
        return;
    const std::optional<SchemaObject> domain = schema_.selectedObject();
    if (!domain)
        return;
    QString constraint;
    try {
        constraint = schema_.catalog().domainConstraint(*domain);
    } catch (const DbError& error) {
        interaction_.message(error.message());
        return;
    }
    show(QStringLiteral("Domain : %1").arg(domain->name), constraint);
}

void DefinitionViewers::show(const QString& caption, const QString& text)
{
    // A dialog of its own for each definition; whatever the user changed in it goes with it.
    TfrmSpDDL frmSpDDL(dialogParent_);
    frmSpDDL.setDefinition(caption, text);
    interaction_.runModal(frmSpDDL);
}
