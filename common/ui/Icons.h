#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// The program's pictures: SVG files in the window library's resource (common/ui/icons, listed in
// common/ui/Icons.qrc), rendered at the sizes asked for, so they stay sharp at every screen scale.
// Every picture has a transparent background unless it says otherwise.

// The twelve 16 x 16 images of the schema tree, by image index: 0 table grid, 1 grid with an arrow,
// 2 stacked blue arrows, 3 database cylinder, 4 three linked red dots, 5 server stack with an arrow,
// 6 gear, 7 square-root sign with x, 8 blue triangle, 9 double black triangle, 10 small dark triangle,
// 11 italic fx. Any other index gives an empty icon.
QIcon TreeImage(int index);
// The glyph of a tool button, by the button's object name (icons/tools/NAME.svg); an empty icon for a
// name that has none.
QIcon ToolButtonGlyph(const QString& buttonName);
// The small right-pointing arrow at the left end of the progress bar.
QPixmap ArrowDecoration();
// The maker's banner logo, white on black.
QPixmap MakerLogo();
// The development environment's logo.
QPixmap EnvironmentLogo();
// The same drawing the package installs as the desktop's icon.
QIcon ApplicationIcon();
