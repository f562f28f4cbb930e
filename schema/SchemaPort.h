#pragma once

#include "common/ObjectList.h"
#include "schema/SchemaObject.h"

#include <optional>

// The object lists of the last tree build: completion reads them.
struct SchemaObjectLists {
    const ObjectList& tables;
    const ObjectList& functions;
    const ObjectList& views;
    const ObjectList& types;
};

// What the schema browser offers the other subsystems.
class SchemaPort {
public:
    virtual ~SchemaPort() = default;

    // The object behind the selected node; none when no node is selected.
    virtual std::optional<SchemaObject> selectedObject() const = 0;
    virtual SchemaObjectLists objectLists() const = 0;
    // The click of "Refresh all".
    virtual void sBtnRefreshClick() = 0;
    // Loads the lists and builds the tree for a connection just made.
    virtual void RefreshSchemaAfterConnect() = 0;
    // A running build lets window events run; nothing may change the connection meanwhile.
    virtual bool schemaBuildRunning() const = 0;

    // Catalog lookups for the tree's commands, in the shared transaction; each raises DbError with
    // the server's text. The columns of exactly that table, in table order.
    virtual QStringList columnNames(const SchemaObject& table) = 0;
    // The CREATE OR REPLACE FUNCTION text of exactly that overload; empty when the server has none.
    virtual QString functionDefinition(const SchemaObject& function) = 0;
    // The first constraint whose name begins with the domain's name; empty when none matches.
    virtual QString domainConstraint(const SchemaObject& domain) = 0;
};
