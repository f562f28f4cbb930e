#pragma once

#include "common/ObjectList.h"
#include "schema/SchemaObject.h"

#include <optional>

class SchemaCatalog;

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

    // The catalog reads of the tree's commands and the completion's column cache.
    virtual SchemaCatalog& catalog() = 0;
};
