#pragma once

#include "workbench/WorkbenchPort.h"
#include "workbench/CompletionList.h"
#include "workbench/QueryHistory.h"

#include <QObject>
#include <functional>

class CompletionPopup;
class DbError;
class RunMarks;
class SentStatement;
class Interaction;
class QLabel;
class QPlainTextEdit;
class QTabWidget;
class SchemaPort;
class SqlEditor;
class TableAwareSqlLexer;
class TDMdb;

// The widgets of the query pane that the workbench drives; the main window builds them.
struct WorkbenchWidgets {
    SqlEditor* MemoSQL = nullptr;
    TableAwareSqlLexer* SynSQLSyn1 = nullptr;
    QLabel* lblRecords = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QPlainTextEdit* MemoMsg = nullptr;
    SqlEditor* MemoPas = nullptr;
};

// Running the editor's SQL, the transaction buttons, the report panes and completion.
class Workbench final : public QObject, public WorkbenchPort {
    Q_OBJECT
public:
    Workbench(const WorkbenchWidgets& widgets, Interaction& interaction, QObject* parent = nullptr);

    void bindDatabase(TDMdb& database);
    void bindSchema(SchemaPort& schema) { schema_ = &schema; }

    void sbtnRunQueryClick();
    // Ctrl+Enter, the "Run statement" button and menu item: the selection, or else the statement at the
    // caret, down the run command's road as if the editor held only that text.
    void sbtnRunStatementClick();
    // Escape, the "Stop" button and menu item: cancels the statement that runs.
    void sbtnStopClick();
    void sbtnApplyClick();
    void sbtnRollbackClick();
    // Run with the statement kind set before by the caller.
    void ExecuteAndReport(const QString& statement);
    void OpenAndShow(const QString& statement);
    void NarrowResultColumns();
    // The failure path of both ways of running: everything uncommitted is rolled back and the
    // server's text shown.
    void ReportFailedStatement(const QString& message);
    void ClearReportPanes();
    void showCompletion();
    CompletionPopup& completion() const { return *SQLCompletion_; }
    int QueryType() const { return int(QueryType_); }
    // A statement of the run command (or of a tree command) is under way.
    bool running() const { return running_; }

    // Every way of running the user's SQL tells this of each statement it ran (never of the program's
    // own lookups): its text, when it started, how long it took, and what it gave (rows, the command
    // tag, or the error). The connection's server, database and user are added here.
    // A statement that failed, or ended the transaction itself (COMMIT, ROLLBACK...), has its fate already.
    void recordStatement(const QString& statement, qint64 startedMs, qint64 elapsedMs, const QString& outcome,
                         bool failed, bool endedTransaction = false);
    // A statement of the user's is sent now: the history keeps it at once, so that a kill during the
    // run leaves it there too; recordStatement() of the same text completes it.
    void noteStatementStarts(const QString& statement, qint64 startedMs);
    HistoryEntry historyEntry(const QString& statement, qint64 startedMs) const;
    // Where the statements go (the history), and a run is about to start (the editor's journal).
    std::function<void(const HistoryEntry&)> statementStarts;
    std::function<void(const HistoryEntry&)> statementRan;
    std::function<void()> aboutToRun;

    // WorkbenchPort
    void replaceEditorText(const QString& text) override;
    void clearEditor() override;
    void insertIntoEditor(const QString& text) override;
    void ClearWorkspace() override;
    void runCommand(const QString& statement, QueryKind queryType) override;
    void openRows(const QString& statement) override;
    void closeResult() override;
    void showInMessages(const QString& text) override;
    void setHighlightedTables(const QStringList& names) override;

private:
    TDMdb& db() const { return *db_; }
    void startRun();
    // No run under way and a connection; else nothing, or the box that says there is no connection.
    bool mayRun();
    // The run command's road for a text of the editor that starts at Scintilla position `from`; the
    // range up to `markTo` is marked while it runs, when given.
    void runEditorText(QString chosen, long from, long markTo = -1);
    // After a failure of the editor's text: the caret to where the server found the error.
    void showErrorPlace(const DbError& error);
    void fillCompletion(const QString& word, QStringList& entries);

    WorkbenchWidgets w_;
    Interaction& interaction_;
    TDMdb* db_ = nullptr;
    SchemaPort* schema_ = nullptr;
    CompletionPopup* SQLCompletion_ = nullptr;
    QualifiedColumnTexts completionTexts_; // the "table.column" texts the completion offers
    RunMarks* marks_ = nullptr;
    // The editor's text under way, and where it starts in the editor.
    const SentStatement* sent_ = nullptr;
    long sentFrom_ = 0;
    quint64 sentChanges_ = 0; // the editor's count of changes when the run began
    QueryKind QueryType_ = QueryKind::Rows;
    // The statement running was built by the program: one statement at most reaches the server.
    bool programStatement_ = false;
    // The editor was emptied for a text on its way: replacing it first takes the emptying back, so
    // that one Undo brings the user's text.
    bool clearedForReplacement_ = false;
    bool running_ = false;
};
