#include "app/ui/UMain.h"

#include "app/Interaction.h"
#include "app/ui/Centre.h"
#include "app/ui/Icons.h"
#include "app/ui/SqlEditor.h"
#include "app/ui/TableAwareSqlLexer.h"
#include "db/UDMdb.h"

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
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <Qsci/qscilexerpascal.h>
#include <Qsci/qscilexersql.h>

namespace {
const QColor kNavy(0, 0, 128);
const char kMakerAddress[] = "tovalin.example.org";
} // namespace

TfrmMain::TfrmMain(Interaction& interaction, QWidget* parent) : QMainWindow(parent), interaction_(interaction)
{
    setWindowTitle(QStringLiteral("Tovalin PostgreSQL query builder"));
    setWindowIcon(ApplicationIcon());
    buildComponents();
    buildMenus();
    resize(1050, 600 + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
    FormCreate();
}

TfrmMain::~TfrmMain()
{
    if (shown_ && !closed_)
        FormClose();
}

QToolButton* TfrmMain::toolButton(const QString& name, const QString& hint, void (TfrmMain::*handler)())
{
    auto* button = new QToolButton(pQueryTool);
    button->setObjectName(name);
    button->setFixedSize(55, 41);
    button->setIcon(ToolButtonGlyph(name));
    button->setIconSize(QSize(28, 28));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(hint);
    button->setStatusTip(hint);
    button->setAccessibleName(hint);
    connect(button, &QToolButton::clicked, this, handler);
    return button;
}

void TfrmMain::buildComponents()
{
    for (int i = 0; i < 12; ++i)
        ImageList1.append(TreeImage(i));

    // Status bar: hint of what is under the mouse, the maker's address, the current database.
    const int panelWidths[] = {470, 150, 250};
    for (int i = 0; i < 3; ++i) {
        auto* panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i));
        panel->setFixedWidth(panelWidths[i]);
        panel->setFrameShape(QFrame::StyledPanel);
        if (i > 0)
            panel->setAlignment(Qt::AlignCenter);
        statusBar()->addWidget(panel);
        StatusBar1.append(panel);
    }
    StatusBar1[1]->setText(QString::fromLatin1(kMakerAddress));
    statusBar()->setSizeGripEnabled(true);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(3);
    setCentralWidget(Splitter1);

    // The tree pane.
    pTree = new QWidget(Splitter1);
    pTree->setObjectName(QStringLiteral("pTree"));
    auto* treeLayout = new QVBoxLayout(pTree);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->setSpacing(0);
    sBtnRefresh = new QToolButton(pTree);
    sBtnRefresh->setObjectName(QStringLiteral("sBtnRefresh"));
    sBtnRefresh->setText(QStringLiteral("Refresh all       "));
    sBtnRefresh->setToolTip(QStringLiteral("Refresh all"));
    sBtnRefresh->setStatusTip(QStringLiteral("Refresh all"));
    sBtnRefresh->setAccessibleName(QStringLiteral("Refresh all"));
    sBtnRefresh->setIcon(ToolButtonGlyph(QStringLiteral("sBtnRefresh")));
    sBtnRefresh->setIconSize(QSize(24, 24));
    sBtnRefresh->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    sBtnRefresh->setLayoutDirection(Qt::RightToLeft); // glyph to the right of the caption
    sBtnRefresh->setFixedHeight(41);
    sBtnRefresh->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(sBtnRefresh, &QToolButton::clicked, this, &TfrmMain::sBtnRefreshClick);
    treeLayout->addWidget(sBtnRefresh);

    treeInfo = new QTreeWidget(pTree);
    treeInfo->setObjectName(QStringLiteral("treeInfo"));
    treeInfo->setHeaderHidden(true);
    treeInfo->setToolTip(QStringLiteral("DblClick put item or r-click for menu"));
    treeInfo->setStatusTip(QStringLiteral("DblClick put item or r-click for menu"));
    treeInfo->setCursor(Qt::PointingHandCursor);
    treeInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    treeInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
    treeInfo->setMouseTracking(true);
    treeInfo->setIndentation(11);
    treeInfo->setRootIsDecorated(true);
    treeInfo->setIconSize(QSize(16, 16));
    treeInfo->setUniformRowHeights(true);
    treeInfo->setExpandsOnDoubleClick(true);
    treeInfo->setContextMenuPolicy(Qt::NoContextMenu);
    treeInfo->setStyleSheet(
        QStringLiteral("QTreeWidget { color: navy; } QTreeWidget::item { height: 18px; }"));
    QPalette treePalette = treeInfo->palette();
    treePalette.setColor(QPalette::Inactive, QPalette::Highlight,
                         treePalette.color(QPalette::Active, QPalette::Highlight));
    treePalette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                         treePalette.color(QPalette::Active, QPalette::HighlightedText));
    treeInfo->setPalette(treePalette);
    treeLayout->addWidget(treeInfo);
    // A right click opens the menu of the node selected before; it must not move the selection.
    treeInfo->viewport()->installEventFilter(this);
    connect(treeInfo, &QTreeWidget::itemDoubleClicked, this, [this] { treeInfoDblClick(); });

    // The query pane.
    pQuery = new QWidget(Splitter1);
    pQuery->setObjectName(QStringLiteral("pQuery"));
    auto* queryLayout = new QVBoxLayout(pQuery);
    queryLayout->setContentsMargins(0, 0, 0, 0);
    queryLayout->setSpacing(0);

    pQueryTool = new QWidget(pQuery);
    pQueryTool->setObjectName(QStringLiteral("pQueryTool"));
    pQueryTool->setFixedHeight(55);
    auto* toolColumn = new QVBoxLayout(pQueryTool);
    toolColumn->setContentsMargins(2, 1, 2, 1);
    toolColumn->setSpacing(1);
    auto* toolRow = new QHBoxLayout;
    toolRow->setSpacing(0);
    toolColumn->addLayout(toolRow);

    sbtnRunQuery =
        toolButton(QStringLiteral("sbtnRunQuery"), QStringLiteral("Run query"), &TfrmMain::sbtnRunQueryClick);
    sbtnApply = toolButton(QStringLiteral("sbtnApply"), QStringLiteral("Commit"), &TfrmMain::sbtnApplyClick);
    sbtnRollback = toolButton(QStringLiteral("sbtnRollback"), QStringLiteral("Cancel updates"),
                              &TfrmMain::sbtnRollbackClick);
    sbtnExport =
        toolButton(QStringLiteral("sbtnExport"), QStringLiteral("Export to CSV"), &TfrmMain::sbtnExportClick);
    sbtnFirst = toolButton(QStringLiteral("sbtnFirst"), QStringLiteral("First"), &TfrmMain::sbtnFirstClick);
    sbtnPrevious =
        toolButton(QStringLiteral("sbtnPrevious"), QStringLiteral("Previous"), &TfrmMain::sbtnPreviousClick);
    sbtnNext = toolButton(QStringLiteral("sbtnNext"), QStringLiteral("Next"), &TfrmMain::sbtnNextClick);
    sbtnLast = toolButton(QStringLiteral("sbtnLast"), QStringLiteral("Last"), &TfrmMain::sbtnLastClick);
    sbtnClearQuery = toolButton(QStringLiteral("sbtnClearQuery"), QStringLiteral("Clear query"),
                                &TfrmMain::sbtnClearQueryClick);
    sbtnSaveQuery = toolButton(QStringLiteral("sbtnSaveQuery"), QStringLiteral("Save query"),
                               &TfrmMain::sbtnSaveQueryClick);
    sbtnOpenQuery = toolButton(QStringLiteral("sbtnOpenQuery"), QStringLiteral("Load query"),
                               &TfrmMain::sbtnOpenQueryClick);

    for (QToolButton* b : {sbtnRunQuery, sbtnApply, sbtnRollback, sbtnExport})
        toolRow->addWidget(b);
    toolRow->addSpacing(12);
    for (QToolButton* b : {sbtnFirst, sbtnPrevious, sbtnNext, sbtnLast})
        toolRow->addWidget(b);
    toolRow->addSpacing(8);

    auto* bevel = new QFrame(pQueryTool);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    bevel->setFixedSize(155, 40);
    lblRecords = new QLabel(bevel);
    lblRecords->setObjectName(QStringLiteral("lblRecords"));
    lblRecords->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    lblRecords->setGeometry(10, 11, 134, 18);
    lblRecords->setStyleSheet(QStringLiteral("color: navy;"));
    toolRow->addWidget(bevel);
    toolRow->addStretch(1);
    for (QToolButton* b : {sbtnClearQuery, sbtnSaveQuery, sbtnOpenQuery})
        toolRow->addWidget(b);

    auto* progressRow = new QHBoxLayout;
    progressRow->setSpacing(2);
    Arrow1 = new QLabel(pQueryTool);
    Arrow1->setObjectName(QStringLiteral("Arrow1"));
    Arrow1->setPixmap(ArrowDecoration());
    Arrow1->setFixedSize(10, 10);
    ProgressBar1 = new QProgressBar(pQueryTool);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setFixedHeight(10);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 0);
    ProgressBar1->hide();
    progressRow->addWidget(Arrow1);
    progressRow->addWidget(ProgressBar1, 1);
    toolColumn->addLayout(progressRow);
    queryLayout->addWidget(pQueryTool);

    Splitter2 = new QSplitter(Qt::Vertical, pQuery);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setHandleWidth(5);
    queryLayout->addWidget(Splitter2, 1);

    pQueryEditor = new QWidget(Splitter2);
    pQueryEditor->setObjectName(QStringLiteral("pQueryEditor"));
    auto* editorLayout = new QVBoxLayout(pQueryEditor);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    MemoSQL = new SqlEditor(pQueryEditor);
    MemoSQL->setObjectName(QStringLiteral("MemoSQL"));
    MemoSQL->setToolTip(QStringLiteral("Ctrl+R (run query)"));
    MemoSQL->setStatusTip(QStringLiteral("Ctrl+R (run query)"));
    QFont editorFont(QStringLiteral("DejaVu Sans Mono"));
    editorFont.setStyleHint(QFont::Monospace);
    editorFont.setPointSize(10);
    SynSQLSyn1 = new TableAwareSqlLexer(MemoSQL);
    SynSQLSyn1->setObjectName(QStringLiteral("SynSQLSyn1"));
    SynSQLSyn1->setDefaultFont(editorFont);
    SynSQLSyn1->setFont(editorFont);
    SynSQLSyn1->setFoldComments(true);
    SynSQLSyn1->setFoldCompact(false);
    MemoSQL->setLexer(SynSQLSyn1);
    MemoSQL->setMarginsFont(editorFont);
    MemoSQL->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(MemoSQL, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pupForMemoSQL->popup(MemoSQL->mapToGlobal(at)); });
    connect(MemoSQL, &SqlEditor::keyPressed, this,
            [this](QKeyEvent* e, bool& handled) { handled = MemoSQLKeyPress(e); });
    editorLayout->addWidget(MemoSQL);

    pQueryResults = new QWidget(Splitter2);
    pQueryResults->setObjectName(QStringLiteral("pQueryResults"));
    auto* resultsLayout = new QVBoxLayout(pQueryResults);
    resultsLayout->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(pQueryResults);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    resultsLayout->addWidget(PageControl1);

    DBGresults = new QTableView;
    DBGresults->setObjectName(QStringLiteral("DBGresults"));
    DBGresults->setToolTip(QStringLiteral("Click caption to sort"));
    DBGresults->setStatusTip(QStringLiteral("Click caption to sort"));
    DBGresults->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGresults->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGresults->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGresults->setAlternatingRowColors(true);
    DBGresults->setShowGrid(true);
    DBGresults->setTabKeyNavigation(true);
    DBGresults->setWordWrap(false);
    DBGresults->horizontalHeader()->setSectionsMovable(true);
    DBGresults->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    DBGresults->horizontalHeader()->setSectionsClickable(true);
    DBGresults->horizontalHeader()->setHighlightSections(false);
    DBGresults->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DBGresults->verticalHeader()->setDefaultSectionSize(DBGresults->fontMetrics().height() + 6);
    DBGresults->verticalHeader()->setMinimumWidth(12);
    QPalette gridPalette = DBGresults->palette();
    gridPalette.setColor(QPalette::Base, QColor(192, 192, 192));
    gridPalette.setColor(QPalette::AlternateBase, QColor(200, 200, 200).lighter(112));
    gridPalette.setColor(QPalette::Inactive, QPalette::Highlight,
                         gridPalette.color(QPalette::Active, QPalette::Highlight));
    DBGresults->setPalette(gridPalette);
    connect(DBGresults->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TfrmMain::DBGresultsTitleClick);
    PageControl1->addTab(DBGresults, QStringLiteral("Result"));

    MemoMsg = new QPlainTextEdit;
    MemoMsg->setObjectName(QStringLiteral("MemoMsg"));
    MemoMsg->setReadOnly(true);
    MemoMsg->setStyleSheet(QStringLiteral("color: navy;"));
    MemoMsg->setLineWrapMode(QPlainTextEdit::NoWrap);
    PageControl1->addTab(MemoMsg, QStringLiteral("Messages"));

    MemoPas = new SqlEditor;
    MemoPas->setObjectName(QStringLiteral("MemoPas"));
    MemoPas->setReadOnly(true);
    QFont pascalFont(QStringLiteral("Courier New"));
    pascalFont.setStyleHint(QFont::Monospace);
    pascalFont.setPointSize(10);
    SynPasSyn1 = new QsciLexerPascal(MemoPas);
    SynPasSyn1->setObjectName(QStringLiteral("SynPasSyn1"));
    SynPasSyn1->setDefaultFont(pascalFont);
    SynPasSyn1->setFont(pascalFont);
    SynPasSyn1->setColor(Qt::red, QsciLexerPascal::Identifier);
    SynPasSyn1->setColor(Qt::red, QsciLexerPascal::Operator);
    SynPasSyn1->setColor(Qt::blue, QsciLexerPascal::Number);
    SynPasSyn1->setColor(Qt::blue, QsciLexerPascal::SingleQuotedString);
    MemoPas->setLexer(SynPasSyn1);
    MemoPas->setMarginsFont(pascalFont);
    PageControl1->addTab(MemoPas, QStringLiteral("Pascal code"));
    PageControl1->setCurrentIndex(0);

    Splitter1->addWidget(pTree);
    Splitter1->addWidget(pQuery);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({253, 797});
    Splitter2->setStretchFactor(0, 0);
    Splitter2->setStretchFactor(1, 1);
    Splitter2->setSizes({271, 260});
}

void TfrmMain::bindDatabase(TDMdb& database)
{
    DMdb_ = &database;
    bindGrid();
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!shown_) {
        shown_ = true;
        CentreOnDesktop(this);
        FormShow();
    }
}

void TfrmMain::FormShow()
{
    ObjectCount = 0;
    lblRecords->clear();
    PageControl1->setCurrentIndex(0);
    processMessages();
    LoadConfigPath();
    clearObjectLists();
    clipboardReady = true;
}

void TfrmMain::clearObjectLists()
{
    for (ObjectList* list : {&lstDomains, &lstSequences, &lstTables, &lstTypes, &lstViews, &lstTriggers,
                             &lstFunctions, &lstColumns})
        list->clear();
    tableObjects.clear();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    if (shown_ && !closed_)
        FormClose();
    event->accept();
}

void TfrmMain::FormClose()
{
    closed_ = true;
    clearObjectLists();
    // Text that the program or the user left on the clipboard does not outlive the program.
    interaction_.setClipboardText(QString());
    clipboardReady = false;
}

void TfrmMain::mnuQuitClick()
{
    close();
}

bool TfrmMain::MemoSQLKeyPress(QKeyEvent* event)
{
    const bool control = event->modifiers().testFlag(Qt::ControlModifier);
    if (control && event->key() == Qt::Key_R) {
        sbtnRunQuery->click();
        return true;
    }
    if (control && event->key() == Qt::Key_Space) {
        showCompletion();
        return true;
    }
    return false;
}

void TfrmMain::ClearWorkspace()
{
    MemoSQL->selectAll();
    MemoSQL->removeSelectedText();
    MemoSQL->clear();
    lblRecords->clear();
    MemoMsg->selectAll();
    MemoMsg->textCursor().removeSelectedText();
    MemoMsg->clear();
    MemoPas->replaceText(QString());
    PageControl1->setCurrentIndex(0);
    processMessages();
}

void TfrmMain::LoadConfigPath()
{
    ConfigFile.clear();
    QFile locator(QStringLiteral("cfg_file.cfg"));
    if (!locator.open(QIODevice::ReadOnly))
        return;
    QByteArray line = locator.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    ConfigFile = QString::fromUtf8(line);
}

void TfrmMain::setWaitCursor()
{
    if (!QApplication::overrideCursor())
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TfrmMain::restoreCursor()
{
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void TfrmMain::processMessages()
{
    QCoreApplication::processEvents();
}

void TfrmMain::setStatusPanel(int panel, const QString& text)
{
    StatusBar1[panel]->setText(text);
}

QString TfrmMain::statusPanel(int panel) const
{
    return StatusBar1[panel]->text();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == treeInfo->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            treeInfoMouseDown(mouse->button(), QCursor::pos());
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TfrmMain::event(QEvent* event)
{
    if (event->type() == QEvent::StatusTip) {
        StatusBar1[0]->setText(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}
