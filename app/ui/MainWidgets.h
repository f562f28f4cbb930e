#pragma once

#include <QList>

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
class QWidget;
class QsciLexerPascal;
class SqlEditor;
class TableAwareSqlLexer;

// Every component of the main window, built by the window and handed in parts to the subsystems that
// drive them.
struct MainWidgets {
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
    // The grid's own pop-up menu ("Fit columns"), beyond the window's described menus.
    QMenu* pupForDBGresults = nullptr;
    // Cancel the running statement: the tool button beside "Run query", and the item that the
    // "DB connection" menu offers while a statement runs.
    QToolButton* sbtnStop = nullptr;
    QAction* mnuStop = nullptr;
    // Runs the selection or the statement at the caret: the tool button right of "Run query" (Ctrl+Enter
    // in the editor) and the "Query" menu's item.
    QToolButton* sbtnRunStatement = nullptr;
    QAction* mnuRunStatement = nullptr;
};
