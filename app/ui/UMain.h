#pragma once

#include "db/PgConnection.h"
#include "schema/ObjectList.h"

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QString>

class Interaction;
class TDMdb;
class SqlEditor;
class QsciScintilla;
class TableAwareSqlLexer;
class QsciLexerPascal;
class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QSplitter;
class QTabWidget;
class QTableView;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QKeyEvent;
class CompletionPopup;

// The main window. Its handlers stay thin: each calls into the subsystem that owns the behaviour,
// and the handlers of each subsystem are defined in that subsystem's ui/ folder.
class TfrmMain final : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(Interaction& interaction, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The database module is created after the window and bound to it here, with the grid's
    // data source.
    void bindDatabase(TDMdb& database);
    TDMdb& DMdb() const { return *DMdb_; }
    Interaction& ui() const { return interaction_; }

    // --- Application shell
    void FormCreate();
    void FormShow();
    void FormClose();
    void mnuQuitClick();
    bool MemoSQLKeyPress(QKeyEvent* event);
    void ClearWorkspace();
    void LoadConfigPath();

    // --- Connecting
    void mnuNewConnectionClick();
    void OpenConnectionDialog();

    // --- Running SQL and the transaction
    void sbtnRunQueryClick();
    void ExecuteAndReport(const QString& statement);
    void OpenAndShow(const QString& statement);
    void NarrowResultColumns();
    // The failure path of both: everything uncommitted is rolled back and the server's text shown.
    void ReportFailedStatement(const QString& message);
    void ClearReportPanes();
    void sbtnApplyClick();
    void sbtnRollbackClick();

    // --- Results
    void sbtnFirstClick();
    void sbtnPreviousClick();
    void sbtnNextClick();
    void sbtnLastClick();
    void DBGresultsTitleClick(int column);
    void sbtnExportClick();

    // --- Query files, clipboard, Pascal code, completion
    void sbtnClearQueryClick();
    void sbtnSaveQueryClick();
    void sbtnOpenQueryClick();
    void mnuCopySQLClick();
    void mnuGetPasClick();
    void showCompletion();

    // --- Schema browser
    void sBtnRefreshClick();
    void RefreshSchemaAfterConnect();
    void ClearSchema();
    void LoadObjectLists();
    void BuildSchemaTree();
    void treeInfoDblClick();
    void treeInfoMouseDown(Qt::MouseButton button, const QPoint& globalPosition);
    bool schemaBuildRunning() const { return schemaBuildRunning_; }

    // --- Tools and help (menus exist; their commands arrive with their own subsystems)
    void mnuPsqlClick();
    void mnuDumpClick();
    void mnuCompressedBcpClick();
    void mnuRestoreFromSQLClick();
    void mnuOnlineDocClick();
    void mnuAboutClick();
    // --- Tree menus (commands arrive with the scripting subsystem)
    void treeMenuCommand(const QString& handlerName);

    // Private state shared by the subsystems.
    int ObjectCount = 0;
    int QueryType = 0;
    bool clipboardReady = false; // the window's own hold on the clipboard, from FormShow to FormClose
    QString ConfigFile;
    CompletionPopup* SQLCompletion = nullptr;
    ObjectList lstDomains, lstSequences, lstTables, lstTypes, lstViews, lstTriggers, lstFunctions, lstColumns;
    QStringList highlighterTables;         // the SQL highlighter's table-name list
    std::vector<ListedTable> tableObjects; // the exact table behind each lstTables entry

    // Components.
    QWidget* pTree = nullptr;
    QToolButton* sBtnRefresh = nullptr;
    QTreeWidget* treeInfo = nullptr;
    QSplitter* Splitter1 = nullptr;
    QWidget* pQuery = nullptr;
    QWidget* pQueryTool = nullptr;
    QLabel* lblRecords = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* Arrow1 = nullptr;
    QWidget* pQueryEditor = nullptr;
    SqlEditor* MemoSQL = nullptr;
    QSplitter* Splitter2 = nullptr;
    QWidget* pQueryResults = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QTableView* DBGresults = nullptr;
    QPlainTextEdit* MemoMsg = nullptr;
    SqlEditor* MemoPas = nullptr;
    TableAwareSqlLexer* SynSQLSyn1 = nullptr;
    QsciLexerPascal* SynPasSyn1 = nullptr;
    QList<QLabel*> StatusBar1; // the three panels
    QToolButton *sbtnRunQuery = nullptr, *sbtnApply = nullptr, *sbtnRollback = nullptr, *sbtnExport = nullptr,
                *sbtnFirst = nullptr, *sbtnPrevious = nullptr, *sbtnNext = nullptr, *sbtnLast = nullptr,
                *sbtnClearQuery = nullptr, *sbtnSaveQuery = nullptr, *sbtnOpenQuery = nullptr;
    QMenu *pupForTbls = nullptr, *pupForViews = nullptr, *pupForFunctions = nullptr, *pupForDomain = nullptr,
          *pupForMemoSQL = nullptr;
    QMenu* lastOpenedPopup = nullptr; // for tests: the menu that the last right click opened
    QList<QIcon> ImageList1;
    QString openQueryFolder; // OpenQueryDialog keeps its last folder and file between runs
    QString openQueryFile;

    // The cursor, set and restored around long steps.
    void setWaitCursor();
    void restoreCursor();
    void processMessages();
    void setStatusPanel(int panel, const QString& text);
    QString statusPanel(int panel) const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildComponents();
    void clearObjectLists();
    void buildMenus();
    QToolButton* toolButton(const QString& name, const QString& hint, void (TfrmMain::*handler)());
    void bindGrid();

    Interaction& interaction_;
    TDMdb* DMdb_ = nullptr;
    bool shown_ = false;
    bool closed_ = false;
    bool schemaBuildRunning_ = false;
    friend class SchemaBuildGuard;
};
