#pragma once

#include "workbench/WorkbenchPort.h"

#include <QObject>

class CompletionPopup;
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
    void bindSchema(const SchemaPort& schema) { schema_ = &schema; }

    void sbtnRunQueryClick();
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
    int QueryType() const { return QueryType_; }
    // A statement of the run command (or of a tree command) is under way.
    bool running() const { return running_; }

    // WorkbenchPort
    void replaceEditorText(const QString& text) override;
    void clearEditor() override;
    void insertIntoEditor(const QString& text) override;
    void ClearWorkspace() override;
    void runCommand(const QString& statement, int queryType) override;
    void openRows(const QString& statement) override;
    void closeResult() override;
    void showInMessages(const QString& text) override;
    void setHighlightedTables(const QStringList& names) override;

private:
    TDMdb& db() const { return *db_; }
    void startRun();
    void fillCompletion(const QString& word, QStringList& entries);

    WorkbenchWidgets w_;
    Interaction& interaction_;
    TDMdb* db_ = nullptr;
    const SchemaPort* schema_ = nullptr;
    CompletionPopup* SQLCompletion_ = nullptr;
    int QueryType_ = 0;
    // The statement running was built by the program: one statement at most reaches the server.
    bool programStatement_ = false;
    // The editor was emptied for a text on its way: replacing it first takes the emptying back, so
    // that one Undo brings the user's text.
    bool clearedForReplacement_ = false;
    bool running_ = false;
};
