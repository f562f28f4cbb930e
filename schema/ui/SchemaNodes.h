#pragma once

#include <Qt>

// What a tree node stands for, kept as data the user does not see: the node's text alone cannot tell
// public.twin from other.twin, a table named " t" from "t", or a trigger named like a table.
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

constexpr int kNodeKindRole = Qt::UserRole;
constexpr int kNodeSchemaRole = Qt::UserRole + 1;
constexpr int kNodeNameRole = Qt::UserRole + 2; // the object's exact name (a column's bare name)
