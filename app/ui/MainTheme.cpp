// The main window's named colours on the desktop's palette: exactly as the window names them under a
// light palette, readable under a dark one (the navy tree on near-black was not).
#include "app/ui/UMain.h"

#include "common/ui/Contrast.h"
#include "common/ui/SqlEditor.h"
#include "common/ui/TableAwareSqlLexer.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTreeWidget>
#include <Qsci/qscilexerpascal.h>

void TfrmMain::applyTheme()
{
    const QPalette desktop = palette();

    // Silver rows, every other one in the scroll bar's light grey; a dark palette keeps its own grounds,
    // two of them, so that the rows still alternate.
    QPalette grid = desktop;
    if (IsDarkPalette(desktop)) {
        if (grid.color(QPalette::AlternateBase) == grid.color(QPalette::Base))
            grid.setColor(QPalette::AlternateBase, grid.color(QPalette::Base).lighter(130));
        for (const QPalette::ColorRole ground : {QPalette::Base, QPalette::AlternateBase})
            grid.setColor(QPalette::Text, ReadableOn(grid.color(QPalette::Text), grid.color(ground)));
    } else {
        grid.setColor(QPalette::Base, QColor(192, 192, 192));
        grid.setColor(QPalette::AlternateBase, QColor(200, 200, 200).lighter(112));
    }
    grid.setColor(QPalette::Inactive, QPalette::Highlight, grid.color(QPalette::Active, QPalette::Highlight));
    w_.DBGresults->setPalette(grid);

    ThemeLexer(*w_.SynSQLSyn1, desktop);
    ThemeEditor(*w_.MemoSQL, desktop);
    // Only once they are finished: finishing them gives them the palette of that moment.
    if (unshownFinished_)
        themeUnshown();
}

void TfrmMain::themeUnshown()
{
    const QPalette desktop = palette();
    const QString navyOnBase = ThemedCssColour(QStringLiteral("navy"), desktop);
    w_.treeInfo->setStyleSheet(
        QStringLiteral("QTreeWidget { color: %1; } QTreeWidget::item { height: 18px; }").arg(navyOnBase));
    w_.MemoMsg->setStyleSheet(QStringLiteral("color: %1;").arg(navyOnBase));
    w_.lblRecords->setStyleSheet(
        QStringLiteral("color: %1;").arg(ThemedCssColour(QStringLiteral("navy"), desktop, QPalette::Window)));
    ThemeLexer(*w_.SynPasSyn1, desktop);
    ThemeEditor(*w_.MemoPas, desktop);
}
