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

    // A menu of our own for the editor's commands that no other menu holds. The key is the editor's
    // (Ctrl+Enter there), so the item only shows it.
    QMenu* query = MainMenu1->addMenu(QStringLiteral("&Query"));
    query->setObjectName(QStringLiteral("mnuQuery"));
    w_.mnuRunStatement =
        AddItem(query, QStringLiteral("mnuRunStatement"), QStringLiteral("&Run statement\tCtrl+Enter"),
                QStringLiteral("Run the statement at the caret or the selection (Ctrl+Enter)"));
    w_.mnuRunStatement->setIcon(ToolButtonGlyph(QStringLiteral("sbtnRunStatement")));
    connect(w_.mnuRunStatement, &QAction::triggered, this, [this] { workbench_->sbtnRunStatementClick(); });
    // The plan of a statement.
    query->addSeparator();
    QAction* explain = AddItem(query, QStringLiteral("mnuExplain"), QStringLiteral("&Explain"),
                               QStringLiteral("The plan of the selection or the statement, estimated (F7)"));
    explain->setShortcut(Qt::Key_F7);
    connect(explain, &QAction::triggered, this, [this] { plans_->mnuExplainClick(); });
    QAction* analyze =
        AddItem(query, QStringLiteral("mnuExplainAnalyze"), QStringLiteral("Explain &analyze"),
                QStringLiteral("The plan measured by running the statement inside a savepoint (Shift+F7)"));
    analyze->setShortcut(Qt::SHIFT | Qt::Key_F7);
    connect(analyze, &QAction::triggered, this, [this] { plans_->mnuExplainAnalyzeClick(); });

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
    tools->addSeparator();
    QAction* history = AddItem(tools, QStringLiteral("mnuQueryHistory"), QStringLiteral("Query &history"),
                               QStringLiteral("The statements run and the editor texts kept"));
    history->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    connect(history, &QAction::triggered, this, [this] { mnuQueryHistoryClick(); });

    QMenu* help = MainMenu1->addMenu(QStringLiteral("&Help"));
    connect(AddItem(help, QStringLiteral("mnuOnlineDoc"), QStringLiteral("PostgreSQL online &doc")),
            &QAction::triggered, this, [this] { help_->mnuOnlineDocClick(); });
    help->addSeparator();
    connect(AddItem(help, QStringLiteral("mnuAbout"), QStringLiteral("&About")), &QAction::triggered, this,
            [this] { help_->mnuAboutClick(); });

    // Each item calls its handler by name: g++ 12 under -fsanitize=vptr miscompiles a lambda's call
    // through a pointer to member (the sanitizer build aborted on the first tree menu command).
    auto on = [this](QAction* action, auto handler) { connect(action, &QAction::triggered, this, handler); };

    w_.pupForTbls = new QMenu(this);
    w_.pupForTbls->setObjectName(QStringLiteral("pupForTbls"));
    on(AddItem(w_.pupForTbls, QStringLiteral("mnuTblFullDDL"), QStringLiteral("&Get info")),
       [this] { tools_->mnuTblFullDDLClick(); });
    AddSeparator(w_.pupForTbls, QStringLiteral("MenuItem15"));
    on(AddItem(w_.pupForTbls, QStringLiteral("mnuDropTable"), QStringLiteral("&Drop table")),
       [this] { objectMaintenance_->mnuDropTableClick(); });
    AddSeparator(w_.pupForTbls, QStringLiteral("MenuItem6"));
    // The two script sub-menus hold the same four items: mnuSelectScript ... mnuUpdateClipboard.
    QMenu* toEditor = w_.pupForTbls->addMenu(QStringLiteral("&Scrip for selected table"));
    toEditor->setObjectName(QStringLiteral("MenuItem3"));
    on(AddItem(toEditor, QStringLiteral("mnuSelectScript"), QStringLiteral("&Select")),
       [this] { tableScripts_->mnuSelectScriptClick(); });
    on(AddItem(toEditor, QStringLiteral("mnuDeleteScript"), QStringLiteral("&Delete")),
       [this] { tableScripts_->mnuDeleteScriptClick(); });
    on(AddItem(toEditor, QStringLiteral("mnuInsertScript"), QStringLiteral("&Insert")),
       [this] { tableScripts_->mnuInsertScriptClick(); });
    on(AddItem(toEditor, QStringLiteral("mnuUpdateScript"), QStringLiteral("&Update")),
       [this] { tableScripts_->mnuUpdateScriptClick(); });
    QMenu* toClipboard = w_.pupForTbls->addMenu(QStringLiteral("Script to &clipboard"));
    toClipboard->setObjectName(QStringLiteral("MenuItem4"));
    on(AddItem(toClipboard, QStringLiteral("mnuSelectClipboard"), QStringLiteral("&Select")),
       [this] { tableScripts_->mnuSelectClipboardClick(); });
    on(AddItem(toClipboard, QStringLiteral("mnuDeleteClipboard"), QStringLiteral("&Delete")),
       [this] { tableScripts_->mnuDeleteClipboardClick(); });
    on(AddItem(toClipboard, QStringLiteral("mnuInsertClipboard"), QStringLiteral("&Insert")),
       [this] { tableScripts_->mnuInsertClipboardClick(); });
    on(AddItem(toClipboard, QStringLiteral("mnuUpdateClipboard"), QStringLiteral("&Update")),
       [this] { tableScripts_->mnuUpdateClipboardClick(); });
    AddSeparator(w_.pupForTbls, QStringLiteral("MenuItem8"));
    on(AddItem(w_.pupForTbls, QStringLiteral("mnuTruncateTbl"), QStringLiteral("&Truncate table")),
       [this] { objectMaintenance_->mnuTruncateTblClick(); });
    on(AddItem(w_.pupForTbls, QStringLiteral("mnuTruncateTblCascaded"), QStringLiteral("Truncate c&ascaded")),
       [this] { objectMaintenance_->mnuTruncateTblCascadedClick(); });

    w_.pupForFunctions = new QMenu(this);
    w_.pupForFunctions->setObjectName(QStringLiteral("pupForFunctions"));
    on(AddItem(w_.pupForFunctions, QStringLiteral("MenuItem7"), QStringLiteral("&Get info")),
       [this] { definitionViewers_->MenuItem7Click(); });

    w_.pupForViews = new QMenu(this);
    w_.pupForViews->setObjectName(QStringLiteral("pupForViews"));
    on(AddItem(w_.pupForViews, QStringLiteral("mnuViewDDL"), QStringLiteral("&Get info")),
       [this] { tools_->mnuViewDDLClick(); });
    AddSeparator(w_.pupForViews, QStringLiteral("MenuItem9"));
    on(AddItem(w_.pupForViews, QStringLiteral("mnuViewData"), QStringLiteral("&View data")),
       [this] { objectMaintenance_->mnuViewDataClick(); });
    AddSeparator(w_.pupForViews, QStringLiteral("MenuItem10"));
    on(AddItem(w_.pupForViews, QStringLiteral("mnuDropView"), QStringLiteral("&Drop view")),
       [this] { objectMaintenance_->mnuDropViewClick(); });

    w_.pupForDomain = new QMenu(this);
    w_.pupForDomain->setObjectName(QStringLiteral("pupForDomain"));
    on(AddItem(w_.pupForDomain, QStringLiteral("mnuDomainConstraint"), QStringLiteral("&Constraint info")),
       [this] { definitionViewers_->mnuDomainConstraintClick(); });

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
