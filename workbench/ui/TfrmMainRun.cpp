// The main window's side of running SQL and of the transaction buttons.
#include "app/ui/UMain.h"

#include "app/Interaction.h"
#include "app/ui/SqlEditor.h"
#include "db/DbError.h"
#include "db/UDMdb.h"
#include "workbench/RunReport.h"
#include "workbench/StatementClassifier.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>

namespace {
// Runs the editor's SQL over the shared connection, reports what came of it, and commits or rolls
// back on request. A run first passes checks on the connection, the text length and the statement
// kind. Kind 0 then opens through QGeneral so that its rows can be shown, and the other permitted
// kinds execute directly on DBConnection. Both ways write their report to MemoMsg and hand a
// DbError to ReportFailedStatement. Neither way commits by itself: the work stays pending until
// the commit or rollback handler runs, unless the statement ended the transaction.
const QString kNoConnection = QStringLiteral("There is no connection...");
const QString kPleaseWait = QStringLiteral(" Please wait ...");
const QString kError = QStringLiteral(" Error...");

// After a failure, a rollback that fails too has nothing more to tell the user.
void RollbackQuietly(PgTransaction& transaction)
{
    try {
        transaction.rollbackRetaining();
    } catch (const DbError&) {
    }
}

void AppendLines(QPlainTextEdit* pane, const QStringList& lines)
{
    // The pane holds plain lines; a statement's own CR LF breaks become its line breaks.
    for (const QString& line : lines)
        pane->appendPlainText(QString(line).replace(QLatin1String("\r\n"), QLatin1String("\n")));
}
} // namespace

void TfrmMain::sbtnRunQueryClick()
{
    if (!DMdb().DBConnection.connected()) {
        ui().message(kNoConnection);
        return;
    }
    const QString text = EditorText(MemoSQL->lines());
    // The length is taken before comments are stripped, so a text of nothing but a comment, such
    // as "-- note", passes this check.
    if (text.size() < 5) {
        ui().message(QStringLiteral("Missing SQL text?"));
        return;
    }
    const QString statement = StripComments(text);
    // Kept in the member, not a local, because ExecuteAndReport picks its closing message by it.
    QueryType = ClassifyStatement(statement);
    if (QueryType == 8) {
        ui().message(QStringLiteral("This action is not allowed."));
        return;
    }
    if (QueryType == 0)
        OpenAndShow(statement);
    else
        ExecuteAndReport(statement);
}

void TfrmMain::ExecuteAndReport(const QString& statement)
{
    setWaitCursor();
    lblRecords->setText(kPleaseWait);
    processMessages();
    PageControl1->setCurrentIndex(0);
    processMessages();
    DMdb().QGeneral.close();
    processMessages();
    MemoMsg->clear();

    PgConnection& connection = DMdb().DBConnection;
    // Started after the repaints and the closing of the old result, so the reported time covers
    // the statement alone.
    QElapsedTimer timer;
    timer.start();
    StatementOutcome outcome;
    try {
        outcome = connection.execute(statement);
    } catch (const DbError& error) {
        // This call also restores the wait cursor, so the early return leaves nothing to undo.
        ReportFailedStatement(error.message());
        return;
    }
    const QString timeLine = QueryTimeLine(timer.elapsed());

    restoreCursor();
    lblRecords->clear();
    processMessages();
    AppendLines(MemoMsg, CommandReport(timeLine, statement, QString(), outcome.endedTransaction));
    processMessages();
    ui().message(OutcomeMessage(QueryType));
    PageControl1->setCurrentIndex(1);
    processMessages();
}

void TfrmMain::OpenAndShow(const QString& statement)
{
    setWaitCursor();
    lblRecords->setText(kPleaseWait);
    processMessages();
    PageControl1->setCurrentIndex(0);
    processMessages();
    PgQuery& query = DMdb().QGeneral;
    query.close();
    processMessages();
    query.setSql(statement);
    MemoMsg->clear();
    // Each way out of the open has to pair this with enableControls(): the catch block does it
    // before reporting, the normal path after the columns are narrowed.
    query.disableControls();

    QElapsedTimer timer;
    timer.start();
    try {
        query.open();
    } catch (const DbError& error) {
        query.enableControls();
        ReportFailedStatement(error.message());
        return;
    }
    // Read at once, so that setting the column widths does not count as query time.
    const qint64 elapsed = timer.elapsed();
    NarrowResultColumns();
    const QString timeLine = QueryTimeLine(elapsed);

    restoreCursor();
    query.enableControls();
    processMessages();

    // Returning no rows differs from returning an empty set: a SELECT that matches nothing passes
    // this test and reaches the branch for 0 records below.
    if (!query.returnedRows()) {
        // The text changed something instead of returning rows (CALL, DO, SELECT ... INTO, several
        // statements...): report it as a command, so that the pending change is not silent.
        lblRecords->clear();
        AppendLines(MemoMsg,
                    CommandReport(timeLine, query.sql(), query.commandTag(), query.endedTransaction()));
        processMessages();
        ui().message(query.commandTag() + QStringLiteral(", ok."));
        PageControl1->setCurrentIndex(1);
        processMessages();
        return;
    }
    const int records = query.recordCount();
    if (records == 0) {
        processMessages();
        ui().message(QStringLiteral("No records..."));
        lblRecords->setText(QStringLiteral(" No records..."));
    } else {
        lblRecords->setText(RecordsLabel(records));
    }
    processMessages();
    // Written without switching pages, so the result page stays in front; only commands and
    // failures bring page 1 forward.
    AppendLines(MemoMsg, ResultReport(timeLine, query.sql(), records));
    processMessages();
}

// Shared end of both failure paths. It appends to MemoMsg without clearing it, relying on the
// callers having emptied the pane before the statement ran.
void TfrmMain::ReportFailedStatement(const QString& message)
{
    // A failure discards all uncommitted work, not only this statement.
    RollbackQuietly(DMdb().SQLTransaction1);
    lblRecords->setText(kError);
    processMessages();
    MemoMsg->appendPlainText(message);
    PageControl1->setCurrentIndex(1);
    restoreCursor();
    processMessages();
}

void TfrmMain::NarrowResultColumns()
{
    PgQuery& query = DMdb().QGeneral;
    // Works on the fields of the result now open, so it has to follow a successful open(); with no
    // fields the loop does nothing.
    for (int field = 0; field < query.fieldCount(); ++field)
        query.setDisplayWidth(field, 5);
}

void TfrmMain::ClearReportPanes()
{
    MemoMsg->clear();
    MemoPas->replaceText(QString());
    lblRecords->clear();
    PageControl1->setCurrentIndex(0);
    processMessages();
}

void TfrmMain::sbtnApplyClick()
{
    if (!DMdb().DBConnection.connected()) {
        ui().message(kNoConnection);
        return;
    }
    ClearReportPanes();
    PgTransaction::CommitResult result;
    try {
        // A commit can fail in two ways: by throwing, or by returning RolledBack, since PostgreSQL
        // answers COMMIT in a failed transaction with a rollback and no error. Both must be
        // handled before success is announced.
        result = DMdb().SQLTransaction1.commitRetaining();
    } catch (const DbError& error) {
        RollbackQuietly(DMdb().SQLTransaction1);
        ui().message(error.message());
        return;
    }
    if (result == PgTransaction::CommitResult::RolledBack) {
        ui().message(QStringLiteral("The transaction had failed on the server, so it was rolled back: "
                                    "changes are discarded."));
        return;
    }
    ui().message(QStringLiteral("Commit, changes are saved"));
}

void TfrmMain::sbtnRollbackClick()
{
    if (!DMdb().DBConnection.connected()) {
        ui().message(kNoConnection);
        return;
    }
    ClearReportPanes();
    try {
        DMdb().SQLTransaction1.rollbackRetaining();
    } catch (const DbError& error) {
        // Tries the rollback once more; a second failure is swallowed, so the user sees the first
        // error.
        RollbackQuietly(DMdb().SQLTransaction1);
        ui().message(error.message());
        return;
    }
    ui().message(QStringLiteral("Rollback, changes are discarded."));
}
