#pragma once

#include "schema/SchemaObject.h"

#include <Qt>

// Where a tree node keeps what it stands for, as data the user does not see.
constexpr int kNodeKindRole = Qt::UserRole;
constexpr int kNodeSchemaRole = Qt::UserRole + 1;
constexpr int kNodeNameRole = Qt::UserRole + 2; // the object's exact name (a column's bare name)
constexpr int kNodeOidRole = Qt::UserRole + 3;  // a function overload's oid

// The images of the tree by the index each has in ImageList1, named by what they show.
enum class TreeImageIndex {
    TableGrid = 0,
    GridWithArrow = 1,
    StackedArrows = 2,
    DatabaseCylinder = 3,
    LinkedDots = 4,
    ServerStack = 5,
    Gear = 6,
    SquareRoot = 7,
    BlueTriangle = 8,
    DoubleTriangle = 9,
    SmallTriangle = 10,
    ItalicFx = 11,
};
constexpr int kTreeImageCount = 12;
