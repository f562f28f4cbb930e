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
#include "workbench/ui/QueryFiles.h"
#include "workbench/ui/ResultsBrowser.h"
#include "workbench/ui/Workbench.h"

#include <QMenu>
#include <QMenuBar>
#include <QTableView>

namespace {

QAction* AddItem(QMenu* menu, const QString& name, const QString& caption, const QString& hint = {})
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    if (!hint.isEmpty())
        action->setStatusTip(hint);
    return action;
}

void AddSeparator(QMenu* menu, const QString& name)
{
    menu->addSeparator()->setObjectName(name);
}

} // namespace

void TfrmMain::buildMenus()
{
    QMenuBar* MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));

    QMenu* connection = MainMenu1->addMenu(QStringLiteral("&DB connection"));
    connect(AddItem(connection, QStringLiteral("mnuNewConnection"), QStringLiteral("&New connection"),
                    QStringLiteral("New connection")),
            &QAction::triggered, this, [this] { connection_->mnuNewConnectionClick(); });
    connection->addSeparator();
    QAction* mnuQuit = AddItem(connection, QStringLiteral("mnuQuit"), QStringLiteral("&Quit"), QStringLiteral("Quit"));
    mnuQuit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(mnuQuit, &QAction::triggered, this, [this] { mnuQuitClick(); });
    // Offered at the top of this menu while a statement runs; the menu holds it at no other time.
    w_.mnuStop = new QAction(ToolButtonGlyph(QStringLiteral("sbtnStop")), QStringLiteral("&Stop"), this);
    w_.mnuStop->setObjectName(QStringLiteral("mnuStop"));
    w_.mnuStop->setStatusTip(QStringLiteral("Stop the running statement (Esc)"));
    connect(w_.mnuStop, &QAction::triggered, this, [this] { workbench_->sbtnStopClick(); });
    inputGuard_->addStopItem(connection, w_.mnuStop);

    QMenu* tools = MainMenu1->addMenu(QStringLiteral("&Tools"));
    connect(AddItem(tools, QStringLiteral("mnuPsql"), QStringLiteral("&PSQL console")), &QAction::triggered,
            this, [this] { tools_->mnuPsqlClick(); });
    tools->addSeparator();
    connect(AddItem(tools, QStringLiteral("mnuDump"), QStringLiteral("&Backup DB (create sql)")),
            &QAction::triggered, this, [this] { tools_->mnuDumpClick(); });
    connect(AddItem(tools, QStringLiteral("mnuCompressedBcp"), QStringLiteral("&Compressed backup")),
            &QAction::triggered, this, [this] { tools_->mnuCompressedBcpClick(); });
    tools->addSeparator();
    connect(AddItem(tools, QStringLiteral("mnuRestoreFromSQL"), QStringLiteral("&Restore compressed backup")),
            &QAction::triggered, this, [this] { tools_->mnuRestoreFromSQLClick(); });

    QMenu* help = MainMenu1->addMenu(QStringLiteral("&Help"));
    connect(AddItem(help, QStringLiteral("mnuOnlineDoc"), QStringLiteral("PostgreSQL online &doc")),
            &QAction::triggered, this, [this] { help_->mnuOnlineDocClick(); });
    help->addSeparator();
    connect(AddItem(help, QStringLiteral("mnuAbout"), QStringLiteral("&About")), &QAction::triggered, this,
            [this] { help_->mnuAboutClick(); });

    auto script = [this](QAction* action, void (TableScripts::*handler)()) {
        connect(action, &QAction::triggered, this, [this, handler] { (tableScripts_->*handler)(); });
    };
    auto maintain = [this](QAction* action, void (ObjectMaintenance::*handler)()) {
        connect(action, &QAction::triggered, this, [this, handler] { (objectMaintenance_->*handler)(); });
    };
    auto define = [this](QAction* action, void (DefinitionViewers::*handler)()) {
        connect(action, &QAction::triggered, this, [this, handler] { (definitionViewers_->*handler)(); });
    };
    auto tool = [this](QAction* action, void (ToolCommands::*handler)()) {
        connect(action, &QAction::triggered, this, [this, handler] { (tools_->*handler)(); });
    };

    w_.pupForTbls = new QMenu(this);
    w_.pupForTbls->setObjectName(QStringLiteral("pupForTbls"));
    tool(AddItem(w_.pupForTbls, QStringLiteral("mnuTblFullDDL"), QStringLiteral("&Get info")),
         &ToolCommands::mnuTblFullDDLClick);
    AddSeparator(w_.pupForTbls, QStringLiteral("MenuItem15"));
    maintain(AddItem(w_.pupForTbls, QStringLiteral("mnuDropTable"), QStringLiteral("&Drop table")),
             &ObjectMaintenance::mnuDropTableClick);
    AddSeparator(w_.pupForTbls, QStringLiteral("MenuItem6"));
    // The two script sub-menus hold the same four items: mnuSelectScript ... mnuUpdateClipboard.
    using Handler = void (TableScripts::*)();
    struct ScriptMenu {
        QString caption, suffix;
        Handler select, remove, insert, update;
    };
    const ScriptMenu scriptMenus[] = {
        {QStringLiteral("&Scrip for selected table"), QStringLiteral("Script"),
         &TableScripts::mnuSelectScriptClick, &TableScripts::mnuDeleteScriptClick,
         &TableScripts::mnuInsertScriptClick, &TableScripts::mnuUpdateScriptClick},
        {QStringLiteral("Script to &clipboard"), QStringLiteral("Clipboard"),
         &TableScripts::mnuSelectClipboardClick, &TableScripts::mnuDeleteClipboardClick,
         &TableScripts::mnuInsertClipboardClick, &TableScripts::mnuUpdateClipboardClick}};
    int subMenuNumber = 3; // MenuItem3, MenuItem4
    for (const ScriptMenu& menu : scriptMenus) {
        QMenu* subMenu = w_.pupForTbls->addMenu(menu.caption);
        subMenu->setObjectName(QStringLiteral("MenuItem%1").arg(subMenuNumber++));
        const QPair<const char*, Handler> items[] = {{"Select", menu.select},
                                                     {"Delete", menu.remove},
                                                     {"Insert", menu.insert},
                                                     {"Update", menu.update}};
        for (const auto& [kind, handler] : items)
            script(AddItem(subMenu, QStringLiteral("mnu") + QLatin1String(kind) + menu.suffix,
                           QLatin1Char('&') + QLatin1String(kind)),
                   handler);
    }
    AddSeparator(w_.pupForTbls, QStringLiteral("MenuItem8"));
    maintain(AddItem(w_.pupForTbls, QStringLiteral("mnuTruncateTbl"), QStringLiteral("&Truncate table")),
             &ObjectMaintenance::mnuTruncateTblClick);
    maintain(
        AddItem(w_.pupForTbls, QStringLiteral("mnuTruncateTblCascaded"), QStringLiteral("Truncate c&ascaded")),
        &ObjectMaintenance::mnuTruncateTblCascadedClick);

    w_.pupForFunctions = new QMenu(this);
    w_.pupForFunctions->setObjectName(QStringLiteral("pupForFunctions"));
    define(AddItem(w_.pupForFunctions, QStringLiteral("MenuItem7"), QStringLiteral("&Get info")),
           &DefinitionViewers::MenuItem7Click);

    w_.pupForViews = new QMenu(this);
    w_.pupForViews->setObjectName(QStringLiteral("pupForViews"));
    tool(AddItem(w_.pupForViews, QStringLiteral("mnuViewDDL"), QStringLiteral("&Get info")),
         &ToolCommands::mnuViewDDLClick);
    AddSeparator(w_.pupForViews, QStringLiteral("MenuItem9"));
    maintain(AddItem(w_.pupForViews, QStringLiteral("mnuViewData"), QStringLiteral("&View data")),
             &ObjectMaintenance::mnuViewDataClick);
    AddSeparator(w_.pupForViews, QStringLiteral("MenuItem10"));
    maintain(AddItem(w_.pupForViews, QStringLiteral("mnuDropView"), QStringLiteral("&Drop view")),
             &ObjectMaintenance::mnuDropViewClick);

    w_.pupForDomain = new QMenu(this);
    w_.pupForDomain->setObjectName(QStringLiteral("pupForDomain"));
    define(AddItem(w_.pupForDomain, QStringLiteral("mnuDomainConstraint"), QStringLiteral("&Constraint info")),
           &DefinitionViewers::mnuDomainConstraintClick);

    w_.pupForMemoSQL = new QMenu(this);
    w_.pupForMemoSQL->setObjectName(QStringLiteral("pupForMemoSQL"));
    connect(AddItem(w_.pupForMemoSQL, QStringLiteral("mnuGetPas"), QStringLiteral("&Get pascal code")),
            &QAction::triggered, this, [this] { queryFiles_->mnuGetPasClick(); });
    w_.pupForMemoSQL->addSeparator();
    connect(AddItem(w_.pupForMemoSQL, QStringLiteral("mnuCopySQL"), QStringLiteral("&Copy to clipboard")),
            &QAction::triggered, this, [this] { queryFiles_->mnuCopySQLClick(); });

    w_.pupForDBGresults = new QMenu(this);
    w_.pupForDBGresults->setObjectName(QStringLiteral("pupForDBGresults"));
    QAction* fitColumns = AddItem(w_.pupForDBGresults, QStringLiteral("mnuFitColumns"), QStringLiteral("&Fit columns"),
                                  QStringLiteral("Fit every column to its title and values"));
    fitColumns->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    fitColumns->setShortcutContext(Qt::WindowShortcut);
    addAction(fitColumns); // the key works wherever the focus is
    connect(fitColumns, &QAction::triggered, this, [this] { results_->fitColumns(); });
    w_.DBGresults->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(w_.DBGresults, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        w_.pupForDBGresults->popup(w_.DBGresults->viewport()->mapToGlobal(at));
    });
}
