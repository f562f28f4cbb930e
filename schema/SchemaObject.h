#pragma once

#include <QString>

// What a node of the schema tree stands for. The node's text alone cannot tell public.twin from
// other.twin, a table named " t" from "t", or a trigger named like a table.
enum class SchemaNodeKind {
    Database = 1,
    Group,
    Domain,
    Sequence,
    Table,
    Column,
    Type,
    Attribute,
    View,
    Trigger,
    Function,
    FunctionResult,
};

// The object behind the selected node, as the commands of the tree's menus act on it.
struct SchemaObject {
    SchemaNodeKind kind = SchemaNodeKind::Group;
    QString schema;  // tables and views; empty where the listing does not tell it
    QString name;    // the exact name in the catalog (a domain's or column's bare name)
    QString text;    // the node's text as the user sees it
    quint32 oid = 0; // functions: the overload's own oid, when known
};
