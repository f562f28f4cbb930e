#pragma once

#include <QAccessible>

class QWidget;

// Gives a plain widget the role a screen reader should announce (a panel of tool buttons is a tool
// bar, not a "filler"). A label marked so is named by its text without leading or trailing blanks:
// the record label's texts begin with one.
void SetAccessibleRole(QWidget* widget, QAccessible::Role role);
