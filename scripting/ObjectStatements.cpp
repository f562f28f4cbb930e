/*
 * Turns a tree action plus an object's schema and name into the statement to run, the question to
 * ask first and the query kind that travels with it. The two name parts are quoted separately
 * before "." joins them, so a dot inside a name cannot be read as the separator.
 */
#include "scripting/ObjectStatements.h"

#include "db/SqlLiteral.h"

using namespace Qt::StringLiterals;

QString QualifiedIdentifier(const QString& schema, const QString& name)
{
    return QuotedIdentifier(schema) + u'.' + QuotedIdentifier(name);
}

ObjectCommand ObjectCommandFor(ObjectAction action, const QString& schema, const QString& name)
{
    const QString object = QualifiedIdentifier(schema, name);
    switch (action) {
    case ObjectAction::TruncateTable:
        return {u"Delete all records?"_s, QueryKind::Truncate, u"TRUNCATE TABLE "_s + object};
    case ObjectAction::TruncateTableCascaded:
        return {u"Delete all records?"_s, QueryKind::TruncateCascaded, u"TRUNCATE TABLE "_s + object + u" CASCADE"_s};
    case ObjectAction::DropTable:
        return {u"Are you sure?"_s, QueryKind::Drop, u"DROP TABLE "_s + object};
    case ObjectAction::DropView:
        return {u"Are you sure?"_s, QueryKind::Drop, u"DROP VIEW "_s + object};
    case ObjectAction::ViewData:
        break;
    }
    // ViewData breaks out of the switch to reach this return; its empty question means there is
    // nothing to confirm.
    return {QString(), QueryKind::Rows, u"SELECT * FROM "_s + object};
}
