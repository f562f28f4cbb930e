#pragma once

#include <QString>

class QToolButton;

// Shows on a transaction button how many statements of the open transaction wait for it: a small count
// on the glyph, and in the tooltip and the accessible description. At zero the button is as it was
// built (its hint alone).
void ShowPendingCount(QToolButton* button, const QString& hint, int pending);

// "1 statement pending", "3 statements pending".
QString PendingText(int pending);
