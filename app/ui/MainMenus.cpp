// The main window's menus and pop-up menus, each item wired to the subsystem that owns its command.
#include "app/ui/UMain.h"

#include "about/ui/HelpCommands.h"
#include "common/ui/Icons.h"
#include "common/ui/InputGuard.h"
#include "connection/ui/ConnectionCommands.h"
#include "scripting/ui/DefinitionViewers.h"
#include "scripting/ui/ObjectMaintenance.h"
#include "scripting/ui/TableScripts.h"
#include "tools/ui/ToolCommands.h"
#include "workbench/ui/PlanCommands.h"
#include "workbench/ui/QueryFiles.h"
#include "workbench/ui/ResultsBrowser.h"
#include "workbench/ui/Workbench.h"

#include <QMenu>
#include <QMenuBar>
#include <QTableView>

namespace {

// Makes an action owned by the menu and returns it, so that the caller can connect it or add a
// shortcut. The object name lets it be found with findChild, and the hint is shown in the status
// bar while the item is highlighted. With no hint given, the status tip is left unset.
QAction* AddItem(QMenu* menu, const QString& name, const QString& caption, const QString& hint = {})
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    if (!hint.isEmpty())
        action->setStatusTip(hint);
    return action;
}

// A separator is an action too, so it can carry an object name like any item; those added with a
// plain addSeparator() stay unnamed.
void AddSeparator(QMenu* menu, const QString& name)
{
    menu->addSeparator()->setObjectName(name);
}

} // namespace

// The pop-up menus exist before the subsystems that open them; their items come with buildMenus().
void TfrmMain::createPopupMenus()
{
    // The table holds the addresses of the w_ pointers, not their values, so that the loop can
    // store each new menu through them. A further pop-up menu needs a row here before buildMenus()
    // may add items to it.
    const std::pair<QMenu**, const char*> menus[] = {{&w_.pupForTbls, "pupForTbls"},
                                                     {&w_.pupForFunctions, "pupForFunctions"},
                                                     {&w_.pupForViews, "pupForViews"},
                                                     {&w_.pupForDomain, "pupForDomain"},
                                                     {&w_.pupForMemoSQL, "pupForMemoSQL"},
                                                     {&w_.pupForDBGresults, "pupForDBGresults"}};
    for (const auto& [menu, name] : menus) {
        *menu = new QMenu(this);
        (*menu)->setObjectName(QLatin1String(name));
    }
}

// Every item is connected straight to the handler of the subsystem object that owns its command. (A
// lambda that calls a handler through a pointer to member is miscompiled by g++ 12 under
// -fsanitize=vptr: the object's address is read from a register that only the virtual-call branch
// sets, and the sanitizer build aborted on the first click.)
void TfrmMain::buildMenus()
{
    // Needs createPopupMenus() to have run, because items are added through the w_.pupFor...
    // pointers below. The subsystem objects used as receivers must exist as well: connect() on a
    // null receiver only logs a warning and leaves the item doing nothing.
    QMenuBar* MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));

    QMenu* connection = MainMenu1->addMenu(QStringLiteral("&DB connection"));
    connect(AddItem(connection, QStringLiteral("mnuNewConnection"), QStringLiteral("&New connection"),
                    QStringLiteral("New connection")),
            &QAction::triggered, connection_, &ConnectionCommands::mnuNewConnectionClick);
    connection->addSeparator();
    QAction* mnuQuit = AddItem(connection, QStringLiteral("mnuQuit"), QStringLiteral("&Quit"), QStringLiteral("Quit"));
    mnuQuit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(mnuQuit, &QAction::triggered, this, &TfrmMain::mnuQuitClick);
    // Offered at the top of this menu while a statement runs; the menu holds it at no other time.
    w_.mnuStop = new QAction(ToolButtonGlyph(QStringLiteral("sbtnStop")), QStringLiteral("&Stop"), this);
    // Made directly and not with AddItem, which would put it into a menu at once. Its parent is
    // the window, so it lives on while no menu holds it.
    w_.mnuStop->setObjectName(QStringLiteral("mnuStop"));
    w_.mnuStop->setStatusTip(QStringLiteral("Stop the running statement (Esc)"));
    connect(w_.mnuStop, &QAction::triggered, workbench_, &Workbench::sbtnStopClick);
    // The guard gets both the menu and the action, as it is what puts the item in and takes it
    // out.
    inputGuard_->addStopItem(connection, w_.mnuStop);

    // A menu of our own for the editor's commands that no other menu holds. The key is the editor's
    // (Ctrl+Enter there), so the item only shows it.
    QMenu* query = MainMenu1->addMenu(QStringLiteral("&Query"));
    query->setObjectName(QStringLiteral("mnuQuery"));
    // The text after the tab is shown in the menu's shortcut column but registers no key. Calling
    // setShortcut here as well would give Ctrl+Enter a second owner beside the editor.
    w_.mnuRunStatement =
        AddItem(query, QStringLiteral("mnuRunStatement"), QStringLiteral("&Run statement\tCtrl+Enter"),
                QStringLiteral("Run the statement at the caret or the selection (Ctrl+Enter)"));
    w_.mnuRunStatement->setIcon(ToolButtonGlyph(QStringLiteral("sbtnRunStatement")));
    connect(w_.mnuRunStatement, &QAction::triggered, workbench_, &Workbench::sbtnRunStatementClick);
    // The plan of a statement.
    query->addSeparator();
    QAction* explain = AddItem(query, QStringLiteral("mnuExplain"), QStringLiteral("&Explain"),
                               QStringLiteral("The plan of the selection or the statement, estimated (F7)"));
    // Unlike the item above, this one registers its key itself, so F7 works without the menu being
    // open. The key named in the hint is plain text and has to be changed along with it.
    explain->setShortcut(Qt::Key_F7);
    connect(explain, &QAction::triggered, plans_, &PlanCommands::mnuExplainClick);
    // The mnemonic is on the A because E already belongs to Explain in the same menu.
    QAction* analyze =
        AddItem(query, QStringLiteral("mnuExplainAnalyze"), QStringLiteral("Explain &analyze"),
                QStringLiteral("The plan measured by running the statement inside a savepoint (Shift+F7)"));
    analyze->setShortcut(Qt::SHIFT | Qt::Key_F7);
    connect(analyze, &QAction::triggered, plans_, &PlanCommands::mnuExplainAnalyzeClick);

    QMenu* tools = MainMenu1->addMenu(QStringLiteral("&Tools"));
    connect(AddItem(tools, QStringLiteral("mnuPsql"), QStringLiteral("&PSQL console")), &QAction::triggered,
            tools_, &ToolCommands::mnuPsqlClick);
    tools->addSeparator();
    connect(AddItem(tools, QStringLiteral("mnuDump"), QStringLiteral("&Backup DB (create sql)")),
            &QAction::triggered, tools_, &ToolCommands::mnuDumpClick);
    connect(AddItem(tools, QStringLiteral("mnuCompressedBcp"), QStringLiteral("&Compressed backup")),
            &QAction::triggered, tools_, &ToolCommands::mnuCompressedBcpClick);
    tools->addSeparator();
    connect(AddItem(tools, QStringLiteral("mnuRestoreFromSQL"), QStringLiteral("&Restore compressed backup")),
            &QAction::triggered, tools_, &ToolCommands::mnuRestoreFromSQLClick);
    tools->addSeparator();
    QAction* history = AddItem(tools, QStringLiteral("mnuQueryHistory"), QStringLiteral("Query &history"),
                               QStringLiteral("The statements run and the editor texts kept"));
    history->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    // The receiver is the window itself, which creates the history window on first use and keeps
    // it.
    connect(history, &QAction::triggered, this, &TfrmMain::mnuQueryHistoryClick);

    QMenu* help = MainMenu1->addMenu(QStringLiteral("&Help"));
    connect(AddItem(help, QStringLiteral("mnuOnlineDoc"), QStringLiteral("PostgreSQL online &doc")),
            &QAction::triggered, help_, &HelpCommands::mnuOnlineDocClick);
    help->addSeparator();
    connect(AddItem(help, QStringLiteral("mnuAbout"), QStringLiteral("&About")), &QAction::triggered, help_,
            &HelpCommands::mnuAboutClick);

    connect(AddItem(w_.pupForTbls, QStringLiteral("mnuTblFullDDL"), QStringLiteral("&Get info")),
            &QAction::triggered, tools_, &ToolCommands::mnuTblFullDDLClick);
    AddSeparator(w_.pupForTbls, QStringLiteral("MenuItem15"));
    connect(AddItem(w_.pupForTbls, QStringLiteral("mnuDropTable"), QStringLiteral("&Drop table")),
            &QAction::triggered, objectMaintenance_, &ObjectMaintenance::mnuDropTableClick);
    AddSeparator(w_.pupForTbls, QStringLiteral("MenuItem6"));
    // The two script sub-menus hold the same four items: mnuSelectScript ... mnuUpdateClipboard.
    using ScriptHandler = void (TableScripts::*)();
    // One row per script sub-menu: its object name, its caption, the suffix that ends its items'
    // names, and the four handlers. The second handler is called remove because delete is a
    // reserved word in C++.
    struct ScriptMenu {
        const char *name, *caption, *suffix;
        ScriptHandler select, remove, insert, update;
    };
    // The handlers are matched to the fields by position: select, remove, insert, update. All four
    // have the same type, so two swapped entries would still compile and the items would run each
    // other's commands.
    const ScriptMenu scriptMenus[] = {
        {"MenuItem3", "&Scrip for selected table", "Script", &TableScripts::mnuSelectScriptClick,
         &TableScripts::mnuDeleteScriptClick, &TableScripts::mnuInsertScriptClick, &TableScripts::mnuUpdateScriptClick},
        {"MenuItem4", "Script to &clipboard", "Clipboard", &TableScripts::mnuSelectClipboardClick,
         &TableScripts::mnuDeleteClipboardClick, &TableScripts::mnuInsertClipboardClick,
         &TableScripts::mnuUpdateClipboardClick}};
    for (const ScriptMenu& script : scriptMenus) {
        QMenu* subMenu = w_.pupForTbls->addMenu(QLatin1String(script.caption));
        subMenu->setObjectName(QLatin1String(script.name));
        // This order is the order shown in the menu, and each label is paired here with its
        // handler. The label also becomes part of the object name, so changing the wording changes
        // the name.
        const std::pair<const char*, ScriptHandler> items[] = {
            {"Select", script.select}, {"Delete", script.remove}, {"Insert", script.insert}, {"Update", script.update}};
        // In the first pass "Select" and "Script" give the name mnuSelectScript with the caption
        // "&Select"; in the second pass the suffix "Clipboard" gives mnuSelectClipboard with the
        // same caption. The handler, a pointer to member, goes to connect() as it is, with
        // tableScripts_ as the receiver.
        for (const auto& [kind, handler] : items)
            connect(AddItem(subMenu, QStringLiteral("mnu") + QLatin1String(kind) + QLatin1String(script.suffix),
                            QLatin1Char('&') + QLatin1String(kind)),
                    &QAction::triggered, tableScripts_, handler);
    }
    AddSeparator(w_.pupForTbls, QStringLiteral("MenuItem8"));
    connect(AddItem(w_.pupForTbls, QStringLiteral("mnuTruncateTbl"), QStringLiteral("&Truncate table")),
            &QAction::triggered, objectMaintenance_, &ObjectMaintenance::mnuTruncateTblClick);
    // The mnemonic is on the A because this menu already uses T for Truncate table and C for the
    // clipboard sub-menu.
    connect(AddItem(w_.pupForTbls, QStringLiteral("mnuTruncateTblCascaded"), QStringLiteral("Truncate c&ascaded")),
            &QAction::triggered, objectMaintenance_, &ObjectMaintenance::mnuTruncateTblCascadedClick);

    // Get info has a different owner for each kind of object: tables and views go to tools_,
    // functions to definitionViewers_.
    connect(AddItem(w_.pupForFunctions, QStringLiteral("MenuItem7"), QStringLiteral("&Get info")),
            &QAction::triggered, definitionViewers_, &DefinitionViewers::MenuItem7Click);

    connect(AddItem(w_.pupForViews, QStringLiteral("mnuViewDDL"), QStringLiteral("&Get info")),
            &QAction::triggered, tools_, &ToolCommands::mnuViewDDLClick);
    AddSeparator(w_.pupForViews, QStringLiteral("MenuItem9"));
    connect(AddItem(w_.pupForViews, QStringLiteral("mnuViewData"), QStringLiteral("&View data")),
            &QAction::triggered, objectMaintenance_, &ObjectMaintenance::mnuViewDataClick);
    AddSeparator(w_.pupForViews, QStringLiteral("MenuItem10"));
    connect(AddItem(w_.pupForViews, QStringLiteral("mnuDropView"), QStringLiteral("&Drop view")),
            &QAction::triggered, objectMaintenance_, &ObjectMaintenance::mnuDropViewClick);

    connect(AddItem(w_.pupForDomain, QStringLiteral("mnuDomainConstraint"), QStringLiteral("&Constraint info")),
            &QAction::triggered, definitionViewers_, &DefinitionViewers::mnuDomainConstraintClick);

    connect(AddItem(w_.pupForMemoSQL, QStringLiteral("mnuGetPas"), QStringLiteral("&Get pascal code")),
            &QAction::triggered, queryFiles_, &QueryFiles::mnuGetPasClick);
    w_.pupForMemoSQL->addSeparator();
    connect(AddItem(w_.pupForMemoSQL, QStringLiteral("mnuCopySQL"), QStringLiteral("&Copy to clipboard")),
            &QAction::triggered, queryFiles_, &QueryFiles::mnuCopySQLClick);

    QAction* fitColumns = AddItem(w_.pupForDBGresults, QStringLiteral("mnuFitColumns"), QStringLiteral("&Fit columns"),
                                  QStringLiteral("Fit every column to its title and values"));
    // An action held only by a pop-up menu has no place in the window from which its key could
    // fire. Adding it to the window below provides one; the menu stays its owner, as addAction()
    // does not take ownership.
    fitColumns->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    fitColumns->setShortcutContext(Qt::WindowShortcut);
    addAction(fitColumns); // the key works wherever the focus is
    connect(fitColumns, &QAction::triggered, results_, &ResultsBrowser::fitColumns);
    // With this policy the grid emits customContextMenuRequested on a right click or the menu key;
    // under the default policy the signal would not come and the pop-up would stay closed.
    w_.DBGresults->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(w_.DBGresults, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // For a scroll area such as this grid the position is given in the viewport's coordinates.
        // Mapping it from the grid itself would shift the menu by the size of the headers. popup()
        // returns at once, and the chosen item arrives through its own connection.
        w_.pupForDBGresults->popup(w_.DBGresults->viewport()->mapToGlobal(at));
    });
}
