// What the main window offers a keyboard user and a screen reader beyond its captions and hints: a
// name for every control that has no caption of its own, the focus order, F10 for the menu bar and
// the editor's find bar. None of it changes a caption or a hint.
#include "app/ui/UMain.h"

#include "common/ui/AccessibleRole.h"
#include "common/ui/FindBar.h"
#include "common/ui/SqlEditor.h"

#include <QAction>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSizeGrip>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

void TfrmMain::setUpAccess()
{
    // Before any name is set: setting one may already have a screen reader ask for the widget.
    SetAccessibleRole(w_.pQueryTool, QAccessible::ToolBar);
    SetAccessibleRole(w_.lblRecords, QAccessible::StaticText);
    // The words a user would say for each of them. A label keeps its text as its name, so the record
    // label and the status bar's panels are read out as they show; their frames carry the names.
    const QPair<QWidget*, const char*> names[] = {
        {w_.pTree, "Schema pane"},
        {w_.treeInfo, "Schema"},
        {w_.pQueryTool, "Tool bar"},
        {findChild<QFrame*>(QStringLiteral("Bevel1")), "Records"},
        {w_.Arrow1, "Progress arrow"},
        {w_.ProgressBar1, "Schema loading"},
        {w_.MemoSQL, "SQL editor"},
        {w_.PageControl1, "Results"},
        {w_.DBGresults, "Result grid"},
        {w_.MemoMsg, "Messages"},
        {w_.MemoPas, "Pascal code"},
        {w_.Splitter1, "Schema and query"},
        {w_.Splitter2, "Editor and results"},
    };
    for (const auto& [widget, name] : names)
        if (widget)
            widget->setAccessibleName(QString::fromLatin1(name));
    w_.Splitter1->handle(1)->setAccessibleName(QStringLiteral("Schema and query divider"));
    w_.Splitter2->handle(1)->setAccessibleName(QStringLiteral("Editor and results divider"));
    if (auto* grip = statusBar()->findChild<QSizeGrip*>())
        grip->setAccessibleName(QStringLiteral("Window size grip"));
    const char* panelRoles[] = {"Hint", "Web address", "Current database"};
    for (int i = 0; i < w_.StatusBar1.size() && i < 3; ++i)
        w_.StatusBar1[i]->setAccessibleDescription(QString::fromLatin1(panelRoles[i]));

    // Reading order: the tree pane, the tool bar, the editor, then the result pages. The editor takes
    // Tab for indenting and the grid for walking its cells; Ctrl+Tab leaves either.
    QList<QWidget*> order{w_.sBtnRefresh, w_.treeInfo};
    for (QToolButton* b :
         {w_.sbtnRunQuery, w_.sbtnRunStatement, w_.sbtnApply, w_.sbtnRollback, w_.sbtnExport, w_.sbtnFirst,
          w_.sbtnPrevious, w_.sbtnNext, w_.sbtnLast, w_.sbtnClearQuery, w_.sbtnSaveQuery, w_.sbtnOpenQuery})
        order.append(b);
    auto* findBar = new FindBar(w_.MemoSQL, w_.pQueryEditor);
    if (auto* editorLayout = qobject_cast<QVBoxLayout*>(w_.pQueryEditor->layout()))
        editorLayout->addWidget(findBar);
    // The pages follow their page control by themselves; naming them here as well would cut them out
    // of the window's ring.
    order << w_.MemoSQL << findBar->field() << w_.PageControl1;
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    w_.MemoMsg->setTabChangesFocus(true);
    w_.DBGresults->installEventFilter(this);
    // A keyboard user starts where the work starts.
    w_.MemoSQL->setFocus(Qt::OtherFocusReason);

    // F10 opens the first menu, as on other Linux desktops; the arrow keys walk on from there.
    auto* menuKey = new QAction(this);
    menuKey->setObjectName(QStringLiteral("actMenuBar"));
    menuKey->setShortcut(Qt::Key_F10);
    menuKey->setShortcutContext(Qt::WindowShortcut);
    addAction(menuKey);
    connect(menuKey, &QAction::triggered, this, [this] {
        if (!menuBar()->actions().isEmpty())
            menuBar()->setActiveAction(menuBar()->actions().first());
    });

    // The usual keys of the file buttons; each presses its button, so it does what a click does.
    const QPair<QToolButton*, QKeySequence> fileKeys[] = {{w_.sbtnSaveQuery, QKeySequence(Qt::CTRL | Qt::Key_S)},
                                                          {w_.sbtnOpenQuery, QKeySequence(Qt::CTRL | Qt::Key_O)}};
    for (const auto& [button, key] : fileKeys) {
        auto* action = new QAction(this);
        action->setObjectName(button->objectName() + QStringLiteral("Key"));
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        connect(action, &QAction::triggered, button, &QToolButton::click);
    }
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == w_.lblRecords && event->type() == QEvent::Paint && !w_.lblRecords->text().isEmpty())
        finishUnshown(); // its colour, before the text is drawn
    if (watched == w_.DBGresults && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && key->modifiers().testFlag(Qt::ControlModifier)) {
            focusNextPrevChild(key->key() == Qt::Key_Tab && !key->modifiers().testFlag(Qt::ShiftModifier));
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
