/*
 * Builds the main window and joins it to the subsystems that do its work. The constructor makes
 * the widgets first, then the pop-up menus, the subsystems and the menus, since later steps use
 * the pointers that earlier ones put in w_. Clicks and editor keys are forwarded to the
 * subsystems, which get the database module afterwards through bindDatabase. Some styling waits
 * until it is first needed or the first paint is over. The closing steps run once, from closeEvent
 * or else from the destructor.
 */
#include "app/ui/UMain.h"

#include "about/ui/HelpCommands.h"
#include "common/Interaction.h"
#include "common/ProcessRunner.h"
#include "common/ui/Busy.h"
#include "common/ui/Centre.h"
#include "common/ui/Icons.h"
#include "common/ui/InputGuard.h"
#include "common/ui/SqlEditor.h"
#include "common/ui/TableAwareSqlLexer.h"
#include "connection/ui/ConnectionCommands.h"
#include "db/UDMdb.h"
#include "schema/ui/SchemaBrowser.h"
#include "scripting/ui/DefinitionViewers.h"
#include "scripting/ui/ObjectMaintenance.h"
#include "scripting/ui/TableScripts.h"
#include "tools/ui/ToolCommands.h"
#include "workbench/EditorJournal.h"
#include "workbench/QueryHistory.h"
#include "workbench/ui/EditorKeeper.h"
#include "workbench/ui/HistoryWindow.h"
#include "workbench/ui/PlanCommands.h"
#include "workbench/ui/QueryFiles.h"
#include "workbench/ui/ResultsBrowser.h"
#include "workbench/ui/Workbench.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <Qsci/qscilexerpascal.h>
#include <Qsci/qscilexersql.h>

namespace {
const char kMakerAddress[] = "tovalin.example.org";

// The keys of the SQL editor that start one of the window's commands instead of editing.
enum class EditorCommand { None, RunQuery, RunStatement, Complete };
// Only Ctrl is tested, so Ctrl+Shift+R also runs the query, while a plain Return stays ordinary
// typing. The key handler and the input guard's filter both ask this function, so a key added here
// is started and held back alike. Key_Return is the main key, Key_Enter the one on the keypad.
EditorCommand EditorCommandOf(const QKeyEvent& event)
{
    if (!event.modifiers().testFlag(Qt::ControlModifier))
        return EditorCommand::None;
    switch (event.key()) {
    case Qt::Key_R:
        return EditorCommand::RunQuery;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return EditorCommand::RunStatement;
    case Qt::Key_Space:
        return EditorCommand::Complete;
    default:
        return EditorCommand::None;
    }
}

// A pane's column: its parts stacked edge to edge, as the window's panels are.
QVBoxLayout* FlushColumn(QWidget* pane)
{
    // Giving the pane to the constructor installs the layout on it, so callers only add their
    // widgets.
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

// The editors' fonts: a fixed-pitch family at 10 points, falling back to the system's fixed-pitch font.
QFont EditorFont(const QString& family)
{
    QFont font(family);
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(10);
    return font;
}

// A lexer draws every style in one font, its default one included.
void UseFont(QsciLexer* lexer, const QFont& font)
{
    lexer->setDefaultFont(font);
    // Without a style number setFont covers every style; the default font is stored apart from
    // them and needs the call above.
    lexer->setFont(font);
}
} // namespace

TfrmMain::TfrmMain(Interaction& interaction, QWidget* parent, const std::function<KeepingStart()>& openKeeping)
    : QMainWindow(parent), interaction_(interaction)
{
    setWindowTitle(QStringLiteral("Tovalin PostgreSQL query builder"));
    setWindowIcon(ApplicationIcon());
    // Made before buildComponents, which already registers the Stop button with it.
    inputGuard_ = new InputGuard(this);
    // While a tool runs the window takes no input but Escape and Stop, as while the server works.
    ProcessRunner::setWaitWatch({[this] { inputGuard_->engage(); }, [this] { inputGuard_->release(); }});
    buildComponents();
    // While the server works the user goes on writing (Run and completion wait: they talk to the
    // server) and scrolls through the result and the tree.
    inputGuard_->keepTyping(w_.MemoSQL,
                            [](const QKeyEvent& key) { return EditorCommandOf(key) != EditorCommand::None; });
    inputGuard_->keepScrolling(w_.DBGresults);
    inputGuard_->keepScrolling(w_.treeInfo);
    // Must come before createSubsystems, which hands the pop-up menu pointers on to the schema
    // browser.
    createPopupMenus();
    createSubsystems();
    buildMenus();
    setUpAccess();
    applyTheme();
    // Calling openKeeping may block: MainProgram passes a function that waits for its warm-up
    // thread, rethrows what that thread failed with, and can be called only once because it uses
    // future::get(). Passing it on this late gives the thread the time of the whole build.
    setUpKeeping(openKeeping);
    // The 600 pixels are for the central area, so the heights of both bars are added: with bars of
    // 25 and 23 pixels the window becomes 648 high. The menus are built by now and count in the
    // hint.
    resize(1050, 600 + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
}

TfrmMain::~TfrmMain()
{
    // Covers a window that is destroyed without a close event. One that was never shown has
    // nothing to close, and closed_ prevents a second run.
    if (shown_ && !closed_)
        FormClose();
    // The database module may outlive the window and still close its connection.
    if (database_) {
        // These callbacks capture this window, so they are emptied while it still exists.
        // MainProgram declares the window after the database module and therefore destroys it
        // first.
        database_->DBConnection.setStatementWatch({});
        database_->SQLTransaction1.ended = {};
    }
    // The watch is set on the class, not on an object of this window, so its captured pointer
    // would otherwise remain after the window is gone.
    ProcessRunner::setWaitWatch({});
    delete historyWindow_;
    // The subsystems watch and drive the widgets; they go first, so that none of them is handed an
    // event of a widget that is half destroyed.
    delete help_;
    // The order is that of createSubsystems backwards. Most of them were built with references to
    // the workbench, and several to the schema browser, so those two go after their users.
    delete tools_;
    delete definitionViewers_;
    delete objectMaintenance_;
    delete tableScripts_;
    delete connection_;
    delete schema_;
    delete plans_;
    delete queryFiles_;
    delete results_;
    delete workbench_;
}

QToolButton* TfrmMain::toolButton(const QString& name, const QString& hint, std::function<void()> handler)
{
    auto* button = new QToolButton(w_.pQueryTool);
    button->setObjectName(name);
    button->setFixedSize(55, 41);
    // The object name also selects the glyph, so a renamed button asks for a different icon.
    button->setIcon(ToolButtonGlyph(name));
    button->setIconSize(QSize(28, 28));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(hint);
    button->setStatusTip(hint);
    button->setAccessibleName(hint);
    connect(button, &QToolButton::clicked, this, [handler = std::move(handler)] { handler(); });
    return button;
}

void TfrmMain::buildComponents()
{
    // Status bar: hint of what is under the mouse, the maker's address, the current database.
    const int panelWidths[] = {470, 150, 250};
    // Other code finds the panels by this index: event() writes the hints to 0 and
    // ConnectionCommands is given 2. A new panel in between would shift them.
    for (int i = 0; i < 3; ++i) {
        auto* panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i));
        panel->setFixedWidth(panelWidths[i]);
        panel->setFrameShape(QFrame::StyledPanel);
        if (i > 0)
            panel->setAlignment(Qt::AlignCenter);
        statusBar()->addWidget(panel);
        w_.StatusBar1.append(panel);
    }
    w_.StatusBar1[1]->setText(QString::fromLatin1(kMakerAddress));
    statusBar()->setSizeGripEnabled(true);

    w_.Splitter1 = new QSplitter(Qt::Horizontal, this);
    w_.Splitter1->setObjectName(QStringLiteral("Splitter1"));
    w_.Splitter1->setHandleWidth(3);
    setCentralWidget(w_.Splitter1);

    // The tree pane.
    w_.pTree = new QWidget(w_.Splitter1);
    w_.pTree->setObjectName(QStringLiteral("pTree"));
    QVBoxLayout* treeLayout = FlushColumn(w_.pTree);
    w_.sBtnRefresh = new QToolButton(w_.pTree);
    w_.sBtnRefresh->setObjectName(QStringLiteral("sBtnRefresh"));
    w_.sBtnRefresh->setText(QStringLiteral("Refresh all       "));
    w_.sBtnRefresh->setToolTip(QStringLiteral("Refresh all"));
    w_.sBtnRefresh->setStatusTip(QStringLiteral("Refresh all"));
    w_.sBtnRefresh->setAccessibleName(QStringLiteral("Refresh all"));
    w_.sBtnRefresh->setIcon(ToolButtonGlyph(QStringLiteral("sBtnRefresh")));
    w_.sBtnRefresh->setIconSize(QSize(24, 24));
    w_.sBtnRefresh->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    w_.sBtnRefresh->setLayoutDirection(Qt::RightToLeft); // glyph to the right of the caption
    w_.sBtnRefresh->setFixedHeight(41);
    w_.sBtnRefresh->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    treeLayout->addWidget(w_.sBtnRefresh);

    w_.treeInfo = new QTreeWidget(w_.pTree);
    w_.treeInfo->setObjectName(QStringLiteral("treeInfo"));
    w_.treeInfo->setHeaderHidden(true);
    w_.treeInfo->setToolTip(QStringLiteral("DblClick put item or r-click for menu"));
    w_.treeInfo->setStatusTip(QStringLiteral("DblClick put item or r-click for menu"));
    w_.treeInfo->setCursor(Qt::PointingHandCursor);
    w_.treeInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    w_.treeInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
    w_.treeInfo->setMouseTracking(true);
    w_.treeInfo->setIndentation(11);
    w_.treeInfo->setRootIsDecorated(true);
    w_.treeInfo->setIconSize(QSize(16, 16));
    // Lets the view measure one row and use that height for all. The style sheet in themeUnshown
    // sets the same 18 pixels for every item, which keeps this true.
    w_.treeInfo->setUniformRowHeights(true);
    w_.treeInfo->setExpandsOnDoubleClick(true);
    w_.treeInfo->setContextMenuPolicy(Qt::NoContextMenu);
    QPalette treePalette = w_.treeInfo->palette();
    // Qt draws with the inactive colours while another window has the focus; copying the active
    // ones keeps the selected row looking the same.
    treePalette.setColor(QPalette::Inactive, QPalette::Highlight,
                         treePalette.color(QPalette::Active, QPalette::Highlight));
    treePalette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                         treePalette.color(QPalette::Active, QPalette::HighlightedText));
    w_.treeInfo->setPalette(treePalette);
    // The signal comes before the rows exist, so the tree has its colour and row height by the
    // time its first node shows. For later rows finishUnshown returns at once.
    connect(w_.treeInfo->model(), &QAbstractItemModel::rowsAboutToBeInserted, this, &TfrmMain::finishUnshown);
    treeLayout->addWidget(w_.treeInfo);

    // The query pane.
    w_.pQuery = new QWidget(w_.Splitter1);
    w_.pQuery->setObjectName(QStringLiteral("pQuery"));
    QVBoxLayout* queryLayout = FlushColumn(w_.pQuery);

    w_.pQueryTool = new QWidget(w_.pQuery);
    w_.pQueryTool->setObjectName(QStringLiteral("pQueryTool"));
    // The parts need 54 of these 55 pixels: a margin of 1, the buttons' 41, a gap of 1, the
    // progress row's 10 and a margin of 1. The arrow is 10 high too, so the row keeps its height
    // while the bar is hidden.
    w_.pQueryTool->setFixedHeight(55);
    auto* toolColumn = new QVBoxLayout(w_.pQueryTool);
    toolColumn->setContentsMargins(2, 1, 2, 1);
    toolColumn->setSpacing(1);
    auto* toolRow = new QHBoxLayout;
    toolRow->setSpacing(0);
    toolColumn->addLayout(toolRow);

    // The handlers look up workbench_, results_ and queryFiles_ when clicked, not now, because
    // createSubsystems makes those objects only after this method has finished.
    w_.sbtnRunQuery = toolButton(QStringLiteral("sbtnRunQuery"), QStringLiteral("Run query"),
                                 [this] { workbench_->sbtnRunQueryClick(); });
    w_.sbtnRunStatement =
        toolButton(QStringLiteral("sbtnRunStatement"),
                   QStringLiteral("Run the statement at the caret or the selection (Ctrl+Enter)"),
                   [this] { workbench_->sbtnRunStatementClick(); });
    w_.sbtnStop = toolButton(QStringLiteral("sbtnStop"), QStringLiteral("Stop"),
                             [this] { workbench_->sbtnStopClick(); });
    // Keeps Stop usable while the guard holds back the rest of the window's input.
    inputGuard_->addStopButton(w_.sbtnStop);
    w_.sbtnApply = toolButton(QStringLiteral("sbtnApply"), QStringLiteral("Commit"),
                              [this] { workbench_->sbtnApplyClick(); });
    w_.sbtnRollback = toolButton(QStringLiteral("sbtnRollback"), QStringLiteral("Cancel updates"),
                                 [this] { workbench_->sbtnRollbackClick(); });
    w_.sbtnExport = toolButton(QStringLiteral("sbtnExport"), QStringLiteral("Export to CSV"),
                               [this] { results_->sbtnExportClick(); });
    w_.sbtnFirst = toolButton(QStringLiteral("sbtnFirst"), QStringLiteral("First"),
                              [this] { results_->sbtnFirstClick(); });
    w_.sbtnPrevious = toolButton(QStringLiteral("sbtnPrevious"), QStringLiteral("Previous"),
                                 [this] { results_->sbtnPreviousClick(); });
    w_.sbtnNext =
        toolButton(QStringLiteral("sbtnNext"), QStringLiteral("Next"), [this] { results_->sbtnNextClick(); });
    w_.sbtnLast =
        toolButton(QStringLiteral("sbtnLast"), QStringLiteral("Last"), [this] { results_->sbtnLastClick(); });
    w_.sbtnClearQuery = toolButton(QStringLiteral("sbtnClearQuery"), QStringLiteral("Clear query"),
                                   [this] { queryFiles_->sbtnClearQueryClick(); });
    w_.sbtnSaveQuery = toolButton(QStringLiteral("sbtnSaveQuery"), QStringLiteral("Save query"),
                                  [this] { queryFiles_->sbtnSaveQueryClick(); });
    w_.sbtnOpenQuery = toolButton(QStringLiteral("sbtnOpenQuery"), QStringLiteral("Load query"),
                                  [this] { queryFiles_->sbtnOpenQueryClick(); });

    // These lists set the order on screen; toolButton itself adds nothing to a layout.
    for (QToolButton* b :
         {w_.sbtnRunQuery, w_.sbtnRunStatement, w_.sbtnStop, w_.sbtnApply, w_.sbtnRollback, w_.sbtnExport})
        toolRow->addWidget(b);
    toolRow->addSpacing(12);
    for (QToolButton* b : {w_.sbtnFirst, w_.sbtnPrevious, w_.sbtnNext, w_.sbtnLast})
        toolRow->addWidget(b);
    toolRow->addSpacing(8);

    auto* bevel = new QFrame(w_.pQueryTool);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    bevel->setFixedSize(155, 40);
    w_.lblRecords = new QLabel(bevel);
    w_.lblRecords->setObjectName(QStringLiteral("lblRecords"));
    w_.lblRecords->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The label is placed by hand, without a layout, in the 155 by 40 frame: 10 pixels remain on
    // the left and 11 on the right, 11 above and 11 below. Changing the frame's size means
    // changing these numbers too.
    w_.lblRecords->setGeometry(10, 11, 134, 18);
    w_.lblRecords->installEventFilter(this); // finishUnshown() when it first shows a text
    toolRow->addWidget(bevel);
    // Takes up the spare width, which pushes the three query file buttons to the right edge.
    toolRow->addStretch(1);
    for (QToolButton* b : {w_.sbtnClearQuery, w_.sbtnSaveQuery, w_.sbtnOpenQuery})
        toolRow->addWidget(b);

    auto* progressRow = new QHBoxLayout;
    progressRow->setSpacing(2);
    w_.Arrow1 = new QLabel(w_.pQueryTool);
    w_.Arrow1->setObjectName(QStringLiteral("Arrow1"));
    w_.Arrow1->setPixmap(ArrowDecoration());
    w_.Arrow1->setFixedSize(10, 10);
    w_.ProgressBar1 = new QProgressBar(w_.pQueryTool);
    w_.ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    w_.ProgressBar1->setFixedHeight(10);
    w_.ProgressBar1->setTextVisible(false);
    // With minimum and maximum both 0 Qt draws a moving busy bar instead of a share of work done.
    w_.ProgressBar1->setRange(0, 0);
    w_.ProgressBar1->hide();
    progressRow->addWidget(w_.Arrow1);
    progressRow->addWidget(w_.ProgressBar1, 1);
    toolColumn->addLayout(progressRow);
    queryLayout->addWidget(w_.pQueryTool);

    w_.Splitter2 = new QSplitter(Qt::Vertical, w_.pQuery);
    w_.Splitter2->setObjectName(QStringLiteral("Splitter2"));
    w_.Splitter2->setHandleWidth(5);
    queryLayout->addWidget(w_.Splitter2, 1);

    w_.pQueryEditor = new QWidget(w_.Splitter2);
    w_.pQueryEditor->setObjectName(QStringLiteral("pQueryEditor"));
    auto* editorLayout = new QVBoxLayout(w_.pQueryEditor);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    w_.MemoSQL = new SqlEditor(w_.pQueryEditor);
    w_.MemoSQL->setObjectName(QStringLiteral("MemoSQL"));
    w_.MemoSQL->setToolTip(QStringLiteral("Ctrl+R (run query)"));
    w_.MemoSQL->setStatusTip(QStringLiteral("Ctrl+R (run query)"));
    const QFont editorFont = EditorFont(QStringLiteral("DejaVu Sans Mono"));
    // setLexer does not take ownership; the lexer is freed as a child of the editor.
    w_.SynSQLSyn1 = new TableAwareSqlLexer(w_.MemoSQL);
    w_.SynSQLSyn1->setObjectName(QStringLiteral("SynSQLSyn1"));
    UseFont(w_.SynSQLSyn1, editorFont);
    w_.SynSQLSyn1->setFoldComments(true);
    // Blank lines after a folded block stay visible instead of being folded with it.
    w_.SynSQLSyn1->setFoldCompact(false);
    w_.MemoSQL->setLexer(w_.SynSQLSyn1);
    w_.MemoSQL->setMarginsFont(editorFont);
    w_.MemoSQL->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives the point in the editor's own coordinates, while popup wants screen
    // coordinates. The menu is read from w_ on each request, as createPopupMenus makes it later.
    connect(w_.MemoSQL, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { w_.pupForMemoSQL->popup(w_.MemoSQL->mapToGlobal(at)); });
    // The answer goes back through the reference handled, which works because sender and receiver
    // share a thread and the slot runs directly, before the signal returns.
    connect(w_.MemoSQL, &SqlEditor::keyPressed, this,
            [this](QKeyEvent* e, bool& handled) { handled = MemoSQLKeyPress(e); });
    editorLayout->addWidget(w_.MemoSQL);

    w_.pQueryResults = new QWidget(w_.Splitter2);
    w_.pQueryResults->setObjectName(QStringLiteral("pQueryResults"));
    auto* resultsLayout = new QVBoxLayout(w_.pQueryResults);
    resultsLayout->setContentsMargins(0, 0, 0, 0);
    w_.PageControl1 = new QTabWidget(w_.pQueryResults);
    w_.PageControl1->setObjectName(QStringLiteral("PageControl1"));
    resultsLayout->addWidget(w_.PageControl1);

    // Made without a parent because addTab takes the page over; the same goes for the two pages
    // below.
    w_.DBGresults = new QTableView;
    w_.DBGresults->setObjectName(QStringLiteral("DBGresults"));
    w_.DBGresults->setToolTip(QStringLiteral("Click caption to sort"));
    w_.DBGresults->setStatusTip(QStringLiteral("Click caption to sort"));
    w_.DBGresults->setEditTriggers(QAbstractItemView::NoEditTriggers);
    w_.DBGresults->setSelectionBehavior(QAbstractItemView::SelectRows);
    w_.DBGresults->setSelectionMode(QAbstractItemView::SingleSelection);
    w_.DBGresults->setAlternatingRowColors(true);
    w_.DBGresults->setShowGrid(true);
    w_.DBGresults->setTabKeyNavigation(true);
    w_.DBGresults->setWordWrap(false);
    w_.DBGresults->horizontalHeader()->setSectionsMovable(true);
    w_.DBGresults->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    w_.DBGresults->horizontalHeader()->setSectionsClickable(true);
    w_.DBGresults->horizontalHeader()->setHighlightSections(false);
    w_.DBGresults->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Every row gets the font's height plus 6 pixels, so a font 17 pixels high gives rows of 23.
    // The fixed resize mode keeps the user from dragging single rows to another height.
    w_.DBGresults->verticalHeader()->setDefaultSectionSize(w_.DBGresults->fontMetrics().height() + 6);
    w_.DBGresults->verticalHeader()->setMinimumWidth(12);
    w_.PageControl1->addTab(w_.DBGresults, QStringLiteral("Result"));

    w_.MemoMsg = new QPlainTextEdit;
    w_.MemoMsg->setObjectName(QStringLiteral("MemoMsg"));
    w_.MemoMsg->setReadOnly(true);
    w_.MemoMsg->setLineWrapMode(QPlainTextEdit::NoWrap);
    w_.PageControl1->addTab(w_.MemoMsg, QStringLiteral("Messages"));

    w_.MemoPas = new SqlEditor;
    w_.MemoPas->setObjectName(QStringLiteral("MemoPas"));
    w_.MemoPas->setReadOnly(true);
    // Only created and given its font and colours here; finishUnshown attaches it to the editor.
    w_.SynPasSyn1 = new QsciLexerPascal(w_.MemoPas);
    w_.SynPasSyn1->setObjectName(QStringLiteral("SynPasSyn1"));
    UseFont(w_.SynPasSyn1, EditorFont(QStringLiteral("Courier New")));
    w_.SynPasSyn1->setColor(Qt::red, QsciLexerPascal::Identifier);
    w_.SynPasSyn1->setColor(Qt::red, QsciLexerPascal::Operator);
    w_.SynPasSyn1->setColor(Qt::blue, QsciLexerPascal::Number);
    w_.SynPasSyn1->setColor(Qt::blue, QsciLexerPascal::SingleQuotedString);
    w_.PageControl1->addTab(w_.MemoPas, QStringLiteral("Pascal code"));
    w_.PageControl1->setCurrentIndex(0);
    // Page 0 is the grid, which applyTheme has already coloured. The other two pages depend on the
    // postponed styling, so it is done as soon as one of them is chosen.
    connect(w_.PageControl1, &QTabWidget::currentChanged, this, [this](int page) {
        if (page != 0)
            finishUnshown();
    });

    w_.Splitter1->addWidget(w_.pTree);
    w_.Splitter1->addWidget(w_.pQuery);
    // With stretch 0 the tree keeps its width when the window is resized and the query pane takes
    // the difference. Splitter2 does the same with heights: the editor keeps its own and the
    // results grow.
    w_.Splitter1->setStretchFactor(0, 0);
    w_.Splitter1->setStretchFactor(1, 1);
    // The sizes add up to 1050, the window's starting width; the splitter scales them to the space
    // it really has beside its handle.
    w_.Splitter1->setSizes({253, 797});
    w_.Splitter2->setStretchFactor(0, 0);
    w_.Splitter2->setStretchFactor(1, 1);
    w_.Splitter2->setSizes({271, 260});
}

// Does the styling that the start can do without. The first tree row, the first record text, a
// change of page or the end of the first paint may call it, in whichever order they come; the
// first call does the work.
void TfrmMain::finishUnshown()
{
    if (unshownFinished_)
        return;
    // Set before the work, so that a call caused by the work itself returns at once, and from here
    // on applyTheme includes these widgets when the palette changes.
    unshownFinished_ = true;
    w_.MemoPas->setLexer(w_.SynPasSyn1);
    w_.MemoPas->setMarginsFont(EditorFont(QStringLiteral("Courier New")));
    // A style sheet costs the window's start the style sheet machinery and a slower polish of its
    // widget; on an empty tree and an empty label it shows nothing.
    themeUnshown();
}

// Runs once, queued by event(). If nothing has needed the postponed styling until now, it happens
// here, when the user already sees the window.
void TfrmMain::afterFirstPaint()
{
    keepingAfterFirstPaint();
    finishUnshown();
}

void TfrmMain::createSubsystems()
{
    // Three subsystems share this set of pointers. They are copied, so buildComponents must have
    // filled w_ before.
    WorkbenchWidgets workbench;
    workbench.MemoSQL = w_.MemoSQL;
    workbench.SynSQLSyn1 = w_.SynSQLSyn1;
    workbench.lblRecords = w_.lblRecords;
    workbench.PageControl1 = w_.PageControl1;
    workbench.MemoMsg = w_.MemoMsg;
    workbench.MemoPas = w_.MemoPas;
    // Comes first because nearly all the subsystems below take it by reference.
    workbench_ = new Workbench(workbench, interaction_, this);
    results_ = new ResultsBrowser(w_.DBGresults, w_.PageControl1, interaction_, this);
    queryFiles_ = new QueryFiles(*workbench_, workbench, interaction_, this);
    plans_ = new PlanCommands(*workbench_, workbench, interaction_, this, this);

    SchemaWidgets schema;
    schema.sBtnRefresh = w_.sBtnRefresh;
    schema.treeInfo = w_.treeInfo;
    schema.ProgressBar1 = w_.ProgressBar1;
    schema.pupForTbls = w_.pupForTbls;
    schema.pupForViews = w_.pupForViews;
    schema.pupForFunctions = w_.pupForFunctions;
    schema.pupForDomain = w_.pupForDomain;
    schema_ = new SchemaBrowser(schema, interaction_, *workbench_, this);
    // The two need each other: the schema browser takes the workbench in its constructor, so the
    // workbench can learn of the browser only now.
    workbench_->bindSchema(*schema_);

    connection_ = new ConnectionCommands(this, w_.StatusBar1[2], interaction_, *schema_, *workbench_, this);
    tableScripts_ = new TableScripts(interaction_, *workbench_, *schema_, this);
    objectMaintenance_ = new ObjectMaintenance(interaction_, *workbench_, *schema_, this);
    definitionViewers_ = new DefinitionViewers(this, interaction_, *schema_, this);
    tools_ = new ToolCommands(interaction_, *workbench_, *schema_, this);
    help_ = new HelpCommands(this, interaction_, this);
}

// Call it once the window is built and before it is shown, as MainProgram does. The address is
// kept until the destructor uses it, so the module must outlive the window.
void TfrmMain::bindDatabase(TDMdb& database)
{
    database_ = &database;
    // While the connection waits for the server the window takes no input but Escape and Stop.
    database.DBConnection.setStatementWatch({[this] { inputGuard_->engage(); },
                                             [this] { inputGuard_->release(); },
                                             [this] { connection_->connectionLost(); }});
    // A cancel from the guard takes the same path as a click on Stop.
    inputGuard_->onCancel = [this] { workbench_->sbtnStopClick(); };
    workbench_->bindDatabase(database);
    plans_->bindDatabase(database);
    bindKeeping(database);
    results_->bindDatabase(database);
    schema_->bindDatabase(database);
    connection_->bindDatabase(database);
    objectMaintenance_->bindDatabase(database);
    tableScripts_->bindDatabase(database);
    definitionViewers_->bindDatabase(database);
    tools_->bindDatabase(database);
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Qt sends a show event each time the window reappears, but centring and FormShow belong to
    // the first one. The flag is set before them because FormShow handles pending events, among
    // which another show event may come.
    if (!shown_) {
        shown_ = true;
        CentreOnDesktop(this);
        FormShow();
    }
}

void TfrmMain::FormShow()
{
    w_.lblRecords->clear();
    w_.PageControl1->setCurrentIndex(0);
    // Lets the window react to waiting events before the steps that follow hold it up.
    ProcessMessages();
    connection_->LoadConfigPath();
    schema_->clearObjectLists();
    keeper_->offerRecovery();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    if (shown_ && !closed_)
        FormClose();
    // FormClose returns no answer, so closing cannot be refused here.
    event->accept();
}

void TfrmMain::FormClose()
{
    // Set first, so that neither another close event nor the destructor repeats these steps, even
    // if one of them throws.
    closed_ = true;
    closeKeeping();
    schema_->clearObjectLists();
    // Text that the program or the user left on the clipboard does not outlive the program.
    interaction_.setClipboardText(QString());
}

void TfrmMain::mnuQuitClick()
{
    // Goes through closeEvent, so quitting from the menu and closing by the title bar do the same.
    close();
}

// Returns true for a key that started a command and false for one the editor should treat as
// typing.
bool TfrmMain::MemoSQLKeyPress(QKeyEvent* event)
{
    switch (EditorCommandOf(*event)) {
    case EditorCommand::RunQuery:
        // Clicking the button instead of calling the workbench makes the key obey the button's
        // state: a disabled button ignores click(). The key still counts as handled then.
        w_.sbtnRunQuery->click();
        return true;
    case EditorCommand::RunStatement:
        w_.sbtnRunStatement->click();
        return true;
    case EditorCommand::Complete:
        // Completion has no button among these widgets, so the workbench is called directly.
        workbench_->showCompletion();
        return true;
    case EditorCommand::None:
        break;
    }
    return false;
}

void TfrmMain::setStatusPanel(int panel, const QString& text)
{
    // The panel number must be 0, 1 or 2. Text set in panel 0 lasts only until the next status tip
    // replaces it.
    w_.StatusBar1[panel]->setText(text);
}

QString TfrmMain::statusPanel(int panel) const
{
    return w_.StatusBar1[panel]->text();
}

void TfrmMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Colours worked out from the old palette do not follow by themselves, for example when the
    // desktop turns dark, so they are computed anew. applyTheme changes the palette of the grid,
    // not of the window, so that step does not bring this event back.
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
}

bool TfrmMain::event(QEvent* event)
{
    // Later paints skip this, so afterFirstPaint is queued once. As the timer is tied to this
    // window, it does not fire if the window is destroyed first.
    if (event->type() == QEvent::Paint && !painted_) {
        painted_ = true;
        // On the next turn of the event loop, when this paint has reached the screen.
        QTimer::singleShot(0, this, &TfrmMain::afterFirstPaint);
    }
    if (event->type() == QEvent::StatusTip) {
        // Returning true keeps the tip from QMainWindow, which would show it as a temporary
        // message over the panels. When the mouse leaves a widget Qt sends an empty tip, and that
        // clears the panel.
        w_.StatusBar1[0]->setText(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}
