#pragma once

#include "common/QueryKind.h"

#include <QString>

// The statements of the tree commands that empty, drop or show a table or view. The object enters as
// its schema and name, each a quoted identifier, so the statement reaches exactly that object whatever
// its name holds and whatever the search path.

enum class ObjectAction { TruncateTable, TruncateTableCascaded, DropTable, DropView, ViewData };

struct ObjectCommand {
    // Asked before the workbench is cleared and the statement runs; empty for viewing the rows, which
    // destroys nothing and keeps the workbench.
    QString question;
    // The QueryType code handed on with the statement; 0 opens the rows in the grid.
    QueryKind queryType = QueryKind::Rows;
    QString statement;
};

// "public"."items": the schema and the name as quoted identifiers, joined by ".".
QString QualifiedIdentifier(const QString& schema, const QString& name);

ObjectCommand ObjectCommandFor(ObjectAction action, const QString& schema, const QString& name);
