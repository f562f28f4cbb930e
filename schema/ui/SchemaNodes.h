#pragma once

#include "schema/SchemaObject.h"

#include <Qt>

// Where a tree node keeps what it stands for, as data the user does not see.
constexpr int kNodeKindRole = Qt::UserRole;
constexpr int kNodeSchemaRole = Qt::UserRole + 1;
constexpr int kNodeNameRole = Qt::UserRole + 2; // the object's exact name (a column's bare name)
constexpr int kNodeOidRole = Qt::UserRole + 3;  // a function overload's oid
