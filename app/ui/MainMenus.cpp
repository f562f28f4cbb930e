// The main window's menus and pop-up menus, and the binding of the results grid.
#include "app/ui/UMain.h"

#include "app/Interaction.h"
#include "app/ui/SqlEditor.h"
#include "db/UDMdb.h"

#include <QHeaderView>
#include <QItemSelectionModel>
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

    QMenu* connection = MainMenu1->addMenu(QStringLiteral("DB connection"));
    connect(AddItem(connection, QStringLiteral("mnuNewConnection"), QStringLiteral("New connection"),
                    QStringLiteral("New connection")),
            &QAction::triggered, this, &TfrmMain::mnuNewConnectionClick);
    connection->addSeparator();
    connect(AddItem(connection, QStringLiteral("mnuQuit"), QStringLiteral("Quit"), QStringLiteral("Quit")),
            &QAction::triggered, this, &TfrmMain::mnuQuitClick);

    QMenu* tools = MainMenu1->addMenu(QStringLiteral("Tools"));
    connect(AddItem(tools, QStringLiteral("mnuPsql"), QStringLiteral("PSQL console")), &QAction::triggered,
            this, &TfrmMain::mnuPsqlClick);
    tools->addSeparator();
    connect(AddItem(tools, QStringLiteral("mnuDump"), QStringLiteral("Backup DB (create sql)")),
            &QAction::triggered, this, &TfrmMain::mnuDumpClick);
    connect(AddItem(tools, QStringLiteral("mnuCompressedBcp"), QStringLiteral("Compressed backup")),
            &QAction::triggered, this, &TfrmMain::mnuCompressedBcpClick);
    tools->addSeparator();
    connect(AddItem(tools, QStringLiteral("mnuRestoreFromSQL"), QStringLiteral("Restore compressed backup")),
            &QAction::triggered, this, &TfrmMain::mnuRestoreFromSQLClick);

    QMenu* help = MainMenu1->addMenu(QStringLiteral("Help"));
    connect(AddItem(help, QStringLiteral("mnuOnlineDoc"), QStringLiteral("PostgreSQL online doc")),
            &QAction::triggered, this, &TfrmMain::mnuOnlineDocClick);
    help->addSeparator();
    connect(AddItem(help, QStringLiteral("mnuAbout"), QStringLiteral("About")), &QAction::triggered, this,
            &TfrmMain::mnuAboutClick);

    auto command = [this](QAction* action, const char* handler) {
        const QString name = QString::fromLatin1(handler);
        connect(action, &QAction::triggered, this, [this, name] { treeMenuCommand(name); });
    };

    pupForTbls = new QMenu(this);
    pupForTbls->setObjectName(QStringLiteral("pupForTbls"));
    command(AddItem(pupForTbls, QStringLiteral("mnuTblFullDDL"), QStringLiteral("Get info")),
            "mnuTblFullDDLClick");
    AddSeparator(pupForTbls, QStringLiteral("MenuItem15"));
    command(AddItem(pupForTbls, QStringLiteral("mnuDropTable"), QStringLiteral("Drop table")),
            "mnuDropTableClick");
    AddSeparator(pupForTbls, QStringLiteral("MenuItem6"));
    // The two script sub-menus hold the same four items: mnuSelectScript ... mnuUpdateClipboard.
    const QList<QPair<QString, QString>> scriptMenus{
        {QStringLiteral("Scrip for selected table"), QStringLiteral("Script")},
        {QStringLiteral("Script to clipboard"), QStringLiteral("Clipboard")}};
    int subMenuNumber = 3; // MenuItem3, MenuItem4
    for (const auto& [caption, suffix] : scriptMenus) {
        QMenu* subMenu = pupForTbls->addMenu(caption);
        subMenu->setObjectName(QStringLiteral("MenuItem%1").arg(subMenuNumber++));
        for (const char* kind : {"Select", "Delete", "Insert", "Update"}) {
            const QString name = QStringLiteral("mnu") + QLatin1String(kind) + suffix;
            command(AddItem(subMenu, name, QLatin1String(kind)),
                    (name + QStringLiteral("Click")).toLatin1().constData());
        }
    }
    AddSeparator(pupForTbls, QStringLiteral("MenuItem8"));
    command(AddItem(pupForTbls, QStringLiteral("mnuTruncateTbl"), QStringLiteral("Truncate table")),
            "mnuTruncateTblClick");
    command(
        AddItem(pupForTbls, QStringLiteral("mnuTruncateTblCascaded"), QStringLiteral("Truncate cascaded")),
        "mnuTruncateTblCascadedClick");

    pupForFunctions = new QMenu(this);
    pupForFunctions->setObjectName(QStringLiteral("pupForFunctions"));
    command(AddItem(pupForFunctions, QStringLiteral("MenuItem7"), QStringLiteral("Get info")),
            "MenuItem7Click");

    pupForViews = new QMenu(this);
    pupForViews->setObjectName(QStringLiteral("pupForViews"));
    command(AddItem(pupForViews, QStringLiteral("mnuViewDDL"), QStringLiteral("Get info")),
            "mnuViewDDLClick");
    AddSeparator(pupForViews, QStringLiteral("MenuItem9"));
    command(AddItem(pupForViews, QStringLiteral("mnuViewData"), QStringLiteral("View data")),
            "mnuViewDataClick");
    AddSeparator(pupForViews, QStringLiteral("MenuItem10"));
    command(AddItem(pupForViews, QStringLiteral("mnuDropView"), QStringLiteral("Drop view")),
            "mnuDropViewClick");

    pupForDomain = new QMenu(this);
    pupForDomain->setObjectName(QStringLiteral("pupForDomain"));
    command(AddItem(pupForDomain, QStringLiteral("mnuDomainConstraint"), QStringLiteral("Constraint info")),
            "mnuDomainConstraintClick");

    pupForMemoSQL = new QMenu(this);
    pupForMemoSQL->setObjectName(QStringLiteral("pupForMemoSQL"));
    connect(AddItem(pupForMemoSQL, QStringLiteral("mnuGetPas"), QStringLiteral("Get pascal code")),
            &QAction::triggered, this, &TfrmMain::mnuGetPasClick);
    pupForMemoSQL->addSeparator();
    connect(AddItem(pupForMemoSQL, QStringLiteral("mnuCopySQL"), QStringLiteral("Copy to clipboard")),
            &QAction::triggered, this, &TfrmMain::mnuCopySQLClick);
}

void TfrmMain::bindGrid()
{
    DBGresults->setModel(&DMdb_->DSGeneral);
    PgQuery& query = DMdb_->QGeneral;
    query.keepResponsive = [this] { processMessages(); };
    // The grid shows the current row and follows every move; a row chosen in the grid moves the query.
    connect(&query, &PgQuery::currentMoved, this, [this](int position) {
        if (DMdb_->QGeneral.isEmpty())
            return;
        const QModelIndex current = DBGresults->currentIndex();
        const int column = current.isValid() ? current.column() : 0;
        DBGresults->setCurrentIndex(DMdb_->DSGeneral.index(position, column));
    });
    connect(DBGresults->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    DMdb_->QGeneral.moveTo(current.row());
            });
    connect(&DMdb_->DSGeneral, &QAbstractItemModel::modelReset, this, [this] {
        // Columns start as wide as the fields' display widths.
        const int charWidth = DBGresults->fontMetrics().horizontalAdvance(QLatin1Char('0'));
        for (int field = 0; field < DMdb_->QGeneral.fieldCount(); ++field)
            DBGresults->setColumnWidth(field, DMdb_->QGeneral.displayWidth(field) * charWidth + 8);
    });
}
