// Running the editor's SQL and the transaction buttons.
#include "workbench/ui/Workbench.h"

#include "common/Interaction.h"
#include "common/ui/Busy.h"
#include "common/ui/SqlEditor.h"
#include "common/ui/TableAwareSqlLexer.h"
#include "db/DbError.h"
#include "db/UDMdb.h"
#include "schema/SchemaPort.h"
#include "workbench/CompletionList.h"
#include "workbench/RunReport.h"
#include "workbench/StatementClassifier.h"
#include "workbench/ui/CompletionPopup.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTabWidget>

namespace {
const QString kNoConnection = QStringLiteral("There is no connection...");
const QString kPleaseWait = QStringLiteral(" Please wait ...");
const QString kError = QStringLiteral(" Error...");

// A run lets window events run between its steps. Whatever asks for another run, a commit or a
// rollback meanwhile is refused, so that nothing runs twice or in the middle of another.
class RunningGuard final {
public:
    explicit RunningGuard(bool& running) : running_(running) { running_ = true; }
    ~RunningGuard() { running_ = false; }
    RunningGuard(const RunningGuard&) = delete;
    RunningGuard& operator=(const RunningGuard&) = delete;

private:
    bool& running_;
};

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

Workbench::Workbench(const WorkbenchWidgets& widgets, Interaction& interaction, QObject* parent)
    : QObject(parent), w_(widgets), interaction_(interaction)
{
    SQLCompletion_ = new CompletionPopup(
        *w_.MemoSQL, [this](const QString& word, QStringList& entries) { fillCompletion(word, entries); },
        this);
}

// Keywords and the names of the last tree refresh, with the columns of every table from the
// connection's column cache (read in one exchange after each refresh or change of the schema).
void Workbench::fillCompletion(const QString& word, QStringList& entries)
{
    const SchemaObjectLists lists = schema_->objectLists();
    PgConnection& connection = db().DBConnection;
    // Without a connection the names belong to a database that is no longer there to ask about
    // its columns: keywords are all there is to offer.
    auto keywordsOnly = [&] {
        FillCompletionList(
            word, {}, [](int) { return QStringList(); }, {}, {}, {}, entries);
    };
    if (!connection.connected()) {
        keywordsOnly();
        return;
    }
    std::vector<QStringList> columns;
    bool fetched = false;
    auto columnsOf = [&](int table) {
        if (!fetched) {
            columns = connection.columnNamesOfEach(lists.tables.items());
            fetched = true;
        }
        return columns[table];
    };
    try {
        FillCompletionList(word, lists.tables.items(), columnsOf, lists.functions.items(),
                           lists.views.items(), lists.types.items(), entries);
    } catch (const DbError&) {
        // The server went away under the listing.
        if (connection.connected())
            throw;
        keywordsOnly();
    }
}

void Workbench::showCompletion()
{
    SQLCompletion_->open();
}

void Workbench::ClearWorkspace()
{
    w_.MemoSQL->replaceTextUndoably(QString());
    w_.lblRecords->clear();
    w_.MemoMsg->clear();
    w_.MemoPas->replaceText(QString());
    w_.PageControl1->setCurrentIndex(0);
    ProcessMessages();
}

void Workbench::replaceEditorText(const QString& text)
{
    if (clearedForReplacement_ && w_.MemoSQL->text().isEmpty() && w_.MemoSQL->isUndoAvailable())
        w_.MemoSQL->undo();
    clearedForReplacement_ = false;
    w_.MemoSQL->replaceTextUndoably(text);
}

void Workbench::clearEditor()
{
    w_.MemoSQL->replaceTextUndoably(QString());
    clearedForReplacement_ = true;
}

void Workbench::insertIntoEditor(const QString& text)
{
    w_.MemoSQL->insertAtCaret(text);
}

void Workbench::runCommand(const QString& statement, int queryType)
{
    QueryType_ = queryType;
    programStatement_ = true;
    const auto reset = qScopeGuard([this] { programStatement_ = false; });
    ExecuteAndReport(statement);
}

void Workbench::openRows(const QString& statement)
{
    QueryType_ = 0;
    programStatement_ = true;
    const auto reset = qScopeGuard([this] { programStatement_ = false; });
    OpenAndShow(statement);
}

void Workbench::closeResult()
{
    db().QGeneral.close();
    w_.lblRecords->clear();
}

void Workbench::showInMessages(const QString& text)
{
    w_.MemoMsg->setPlainText(text);
}

void Workbench::setHighlightedTables(const QStringList& names)
{
    w_.SynSQLSyn1->setTableNames(names);
    // The lexer reads its keyword sets when it is set on the editor.
    w_.MemoSQL->setLexer(w_.SynSQLSyn1);
}

void Workbench::bindDatabase(TDMdb& database)
{
    db_ = &database;
    // The grid shows the rows while they arrive, already in the narrow columns that the finished result
    // gets, so that nothing jumps at the end.
    db_->QGeneral.columnsKnown = [this] { NarrowResultColumns(); };
}

void Workbench::sbtnStopClick()
{
    db().DBConnection.cancel();
}

void Workbench::sbtnRunQueryClick()
{
    if (running_)
        return;
    if (!db().DBConnection.connected()) {
        interaction_.message(kNoConnection);
        return;
    }
    const QString text = EditorText(w_.MemoSQL->lines());
    if (text.size() < 5) {
        interaction_.message(QStringLiteral("Missing SQL text?"));
        return;
    }
    const QString statement = StripComments(text);
    QueryType_ = ClassifyStatement(statement);
    if (QueryType_ == 8) {
        interaction_.message(QStringLiteral("This action is not allowed."));
        return;
    }
    if (QueryType_ == 0)
        OpenAndShow(statement);
    else
        ExecuteAndReport(statement);
}

// How both ways of running begin: the wait cursor, " Please wait ...", the "Result" page, and the
// previous result closed, with the window repainted between the steps.
void Workbench::startRun()
{
    SetWaitCursor();
    w_.lblRecords->setText(kPleaseWait);
    ProcessMessages();
    w_.PageControl1->setCurrentIndex(0);
    ProcessMessages();
    db().QGeneral.close();
    ProcessMessages();
}

void Workbench::ExecuteAndReport(const QString& statement)
{
    if (running_)
        return;
    const RunningGuard running(running_);
    startRun();
    w_.MemoMsg->clear();

    PgConnection& connection = db().DBConnection;
    connection.forgetColumnCache();
    QElapsedTimer timer;
    timer.start();
    StatementOutcome outcome;
    try {
        outcome = programStatement_ ? connection.executeSingle(statement) : connection.execute(statement);
    } catch (const DbError& error) {
        ReportFailedStatement(error.message());
        return;
    }
    const QString timeLine = QueryTimeLine(timer.elapsed());
    db().SQLTransaction1.countPendingStatement();

    RestoreCursor();
    w_.lblRecords->clear();
    ProcessMessages();
    AppendLines(w_.MemoMsg, CommandReport(timeLine, statement, QString(), outcome.endedTransaction));
    ProcessMessages();
    interaction_.message(OutcomeMessage(QueryType_));
    w_.PageControl1->setCurrentIndex(1);
    ProcessMessages();
}

void Workbench::OpenAndShow(const QString& statement)
{
    if (running_)
        return;
    const RunningGuard running(running_);
    startRun();
    PgQuery& query = db().QGeneral;
    query.setSql(statement);
    if (!IsPlainSelect(statement))
        db().DBConnection.forgetColumnCache();
    w_.MemoMsg->clear();
    query.disableControls();

    QElapsedTimer timer;
    timer.start();
    try {
        if (programStatement_)
            query.openSingle();
        else
            query.open();
    } catch (const DbError& error) {
        query.enableControls();
        ReportFailedStatement(error.message());
        return;
    }
    const qint64 elapsed = timer.elapsed();
    // A plain SELECT leaves nothing to commit.
    if (!IsPlainSelect(statement))
        db().SQLTransaction1.countPendingStatement();
    NarrowResultColumns();
    const QString timeLine = QueryTimeLine(elapsed);

    RestoreCursor();
    query.enableControls();
    ProcessMessages();

    if (!query.returnedRows()) {
        // The text changed something instead of returning rows (CALL, DO, SELECT ... INTO, several
        // statements...): report it as a command, so that the pending change is not silent.
        w_.lblRecords->clear();
        AppendLines(w_.MemoMsg,
                    CommandReport(timeLine, query.sql(), query.commandTag(), query.endedTransaction()));
        ProcessMessages();
        interaction_.message(query.commandTag() + QStringLiteral(", ok."));
        w_.PageControl1->setCurrentIndex(1);
        ProcessMessages();
        return;
    }
    const int records = query.recordCount();
    if (records == 0) {
        ProcessMessages();
        interaction_.message(QStringLiteral("No records..."));
        w_.lblRecords->setText(QStringLiteral(" No records..."));
    } else {
        w_.lblRecords->setText(RecordsLabel(records));
    }
    ProcessMessages();
    AppendLines(w_.MemoMsg, ResultReport(timeLine, query.sql(), records));
    ProcessMessages();
}

void Workbench::ReportFailedStatement(const QString& message)
{
    // A failure discards all uncommitted work, not only this statement; the user is told what went.
    const int discarded = db().SQLTransaction1.pendingStatementCount();
    RollbackQuietly(db().SQLTransaction1);
    w_.lblRecords->setText(kError);
    ProcessMessages();
    w_.MemoMsg->appendPlainText(message);
    if (discarded > 0)
        w_.MemoMsg->appendPlainText(DiscardedStatementsLine(discarded));
    w_.PageControl1->setCurrentIndex(1);
    RestoreCursor();
    ProcessMessages();
}

void Workbench::NarrowResultColumns()
{
    PgQuery& query = db().QGeneral;
    for (int field = 0; field < query.fieldCount(); ++field)
        query.setDisplayWidth(field, 5);
}

void Workbench::ClearReportPanes()
{
    w_.MemoMsg->clear();
    w_.MemoPas->replaceText(QString());
    w_.lblRecords->clear();
    w_.PageControl1->setCurrentIndex(0);
    ProcessMessages();
}

void Workbench::sbtnApplyClick()
{
    if (running_)
        return;
    if (!db().DBConnection.connected()) {
        interaction_.message(kNoConnection);
        return;
    }
    ClearReportPanes();
    PgTransaction::CommitResult result;
    try {
        result = db().SQLTransaction1.commitRetaining();
    } catch (const DbError& error) {
        RollbackQuietly(db().SQLTransaction1);
        interaction_.message(error.message());
        return;
    }
    if (result == PgTransaction::CommitResult::RolledBack) {
        interaction_.message(
            QStringLiteral("The transaction had failed on the server, so it was rolled back: "
                           "changes are discarded."));
        return;
    }
    interaction_.message(QStringLiteral("Commit, changes are saved"));
}

void Workbench::sbtnRollbackClick()
{
    if (running_)
        return;
    if (!db().DBConnection.connected()) {
        interaction_.message(kNoConnection);
        return;
    }
    ClearReportPanes();
    try {
        db().SQLTransaction1.rollbackRetaining();
    } catch (const DbError& error) {
        RollbackQuietly(db().SQLTransaction1);
        interaction_.message(error.message());
        return;
    }
    interaction_.message(QStringLiteral("Rollback, changes are discarded."));
}
