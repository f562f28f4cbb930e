// Running the editor's SQL and the transaction buttons.
#include "workbench/ui/Workbench.h"

#include "common/Interaction.h"
#include "common/ProcessRunner.h"
#include "common/ui/Busy.h"
#include "common/ui/ConnectedCheck.h"
#include "common/ui/SqlEditor.h"
#include "common/ui/TableAwareSqlLexer.h"
#include "db/DbError.h"
#include "db/NoticeCollector.h"
#include "db/UDMdb.h"
#include "schema/SchemaCatalog.h"
#include "schema/SchemaPort.h"
#include "workbench/CompletionList.h"
#include "workbench/RunReport.h"
#include "workbench/SentStatement.h"
#include "workbench/StatementClassifier.h"
#include "workbench/ui/CompletionPopup.h"
#include "workbench/ui/EditorStatement.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTabWidget>

namespace {
const QString kPleaseWait = QStringLiteral(" Please wait ...");
const QString kError = QStringLiteral(" Error...");

// A run lets window events run between its steps. Whatever asks for another run, a commit or a
// rollback meanwhile is refused, so that nothing runs twice or in the middle of another; and the
// run holds the connection's talk, so no refresh starts between its statement and its report.
class RunInProgress final {
public:
    RunInProgress(ServerTalk& talk, bool& running) : talk_(talk.join()), running_(running) { running_ = true; }
    ~RunInProgress() { running_ = false; }
    RunInProgress(const RunInProgress&) = delete;
    RunInProgress& operator=(const RunInProgress&) = delete;

private:
    const ServerTalk::Hold talk_;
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
    marks_ = new RunMarks(*w_.MemoSQL);
}

// Keywords and the names of the last tree refresh, with the columns of every table from the
// catalog's column cache (read in one exchange after each refresh or change of the schema).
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
    // The columns are asked of the server, which must not be in the middle of another command's talk;
    // meanwhile the names come without their columns.
    const auto talk = db().serverTalk.begin();
    if (!talk) {
        FillCompletionList(
            word, lists.tables.items(), [](int) { return QStringList(); }, lists.functions.items(),
            lists.views.items(), lists.types.items(), entries);
        return;
    }
    const std::vector<QStringList>* qualified = nullptr;
    auto qualifiedColumnsOf = [&](int table) {
        if (!qualified) {
            const QStringList& tables = lists.tables.items();
            qualified = &completionTexts_.of(tables, schema_->catalog().columnCache().columnNamesOfEach(tables));
        }
        return (*qualified)[std::size_t(table)];
    };
    try {
        FillCompletionList(word, lists.tables.items(), qualifiedColumnsOf, lists.functions.items(),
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

void Workbench::runCommand(const QString& statement, QueryKind queryType)
{
    QueryType_ = queryType;
    programStatement_ = true;
    const auto reset = qScopeGuard([this] { programStatement_ = false; });
    ExecuteAndReport(statement);
}

void Workbench::openRows(const QString& statement)
{
    QueryType_ = QueryKind::Rows;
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
    // While a tool runs the window waits for it, not for the server: Stop and Escape end the tool.
    if (StopRunningChild())
        return;
    db().DBConnection.cancel();
}

bool Workbench::mayRun()
{
    if (running_)
        return false;
    if (!ConnectedOrSay(db().DBConnection, interaction_))
        return false;
    return true;
}

void Workbench::sbtnRunQueryClick()
{
    const auto talk = db().serverTalk.begin();
    if (talk && mayRun())
        runEditorText(w_.MemoSQL->allText(), 0);
}

void Workbench::sbtnRunStatementClick()
{
    const auto talk = db().serverTalk.begin();
    if (!talk || !mayRun())
        return;
    const StatementChoice choice = ChooseStatement(
        *w_.MemoSQL, {.backslashEscapesInStrings = !db().DBConnection.standardConformingStrings()});
    if (!choice.refusal.isEmpty()) {
        interaction_.message(choice.refusal);
        return;
    }
    runEditorText(w_.MemoSQL->textBetween(choice.from, choice.to), choice.from, choice.to);
}

void Workbench::runEditorText(QString chosen, long from, long markTo)
{
    const SentStatement sent(chosen);
    chosen = QString(); // the editor holds it, and a script may be large
    if (sent.editorText().size() < 5) {
        interaction_.message(QStringLiteral("Missing SQL text?"));
        return;
    }
    QueryType_ = QueryKind(ClassifyStatement(sent.statement()));
    if (QueryType_ == QueryKind::Vacuum) {
        interaction_.message(QStringLiteral("This action is not allowed."));
        return;
    }
    sent_ = &sent;
    sentFrom_ = from;
    sentChanges_ = w_.MemoSQL->changeCount();
    if (markTo >= 0)
        marks_->markRan(from, markTo);
    const auto done = qScopeGuard([&] {
        sent_ = nullptr;
        if (markTo >= 0)
            marks_->ranFinished();
    });
    if (QueryType_ == QueryKind::Rows)
        OpenAndShow(sent.statement());
    else
        ExecuteAndReport(sent.statement());
}

void Workbench::showErrorPlace(const DbError& error)
{
    if (!sent_ || programStatement_ || error.statementPosition() <= 0)
        return;
    const qsizetype index = sent_->chosenIndex(error.statementPosition());
    // Typed into while the statement ran, the editor no longer holds the sent text where it did; the
    // messages pane still says where the server found the error.
    if (index >= 0 && w_.MemoSQL->changeCount() == sentChanges_)
        marks_->markError(EditorPosition(*w_.MemoSQL, sentFrom_, index));
}

// How both ways of running begin: the wait cursor, " Please wait ...", the "Result" page, and the
// previous result closed, with the window repainted between the steps.
void Workbench::startRun()
{
    if (aboutToRun)
        aboutToRun();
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
    const RunInProgress run(db().serverTalk, running_);
    startRun();
    w_.MemoMsg->clear();

    PgConnection& connection = db().DBConnection;
    connection.noteSchemaMayHaveChanged();
    const NoticeCollector notices(connection);
    QElapsedTimer timer;
    timer.start();
    const qint64 startedMs = QDateTime::currentMSecsSinceEpoch();
    noteStatementStarts(statement, startedMs);
    StatementOutcome outcome;
    try {
        outcome = programStatement_ ? connection.executeSingle(statement) : connection.execute(statement);
    } catch (const DbError& error) {
        recordStatement(statement, startedMs, timer.elapsed(), error.message(), true);
        ReportFailedStatement(error.message());
        showErrorPlace(error);
        // A session the server ended says why in the failure's text.
        if (db().DBConnection.connected())
            AppendLines(w_.MemoMsg, NoticeLines(notices.texts(), notices.more()));
        return;
    }
    const QString timeLine = QueryTimeLine(timer.elapsed());
    db().SQLTransaction1.countPendingStatement();
    recordStatement(statement, startedMs, timer.elapsed(), outcome.commandTag, false, outcome.endedTransaction);

    RestoreCursor();
    w_.lblRecords->clear();
    ProcessMessages();
    AppendLines(w_.MemoMsg, CommandReport(timeLine, statement, QString(), outcome.endedTransaction));
    AppendLines(w_.MemoMsg, NoticeLines(notices.texts(), notices.more()));
    ProcessMessages();
    interaction_.message(OutcomeMessage(int(QueryType_)));
    w_.PageControl1->setCurrentIndex(1);
    ProcessMessages();
}

void Workbench::OpenAndShow(const QString& statement)
{
    if (running_)
        return;
    const RunInProgress run(db().serverTalk, running_);
    startRun();
    PgQuery& query = db().QGeneral;
    query.setSql(statement);
    if (!IsPlainSelect(statement))
        db().DBConnection.noteSchemaMayHaveChanged();
    w_.MemoMsg->clear();
    query.disableControls();

    const NoticeCollector notices(db().DBConnection);
    QElapsedTimer timer;
    timer.start();
    const qint64 startedMs = QDateTime::currentMSecsSinceEpoch();
    noteStatementStarts(statement, startedMs);
    try {
        if (programStatement_)
            query.openSingle();
        else
            query.open();
    } catch (const DbError& error) {
        query.enableControls();
        recordStatement(statement, startedMs, timer.elapsed(), error.message(), true);
        ReportFailedStatement(error.message());
        showErrorPlace(error);
        // A session the server ended says why in the failure's text.
        if (db().DBConnection.connected())
            AppendLines(w_.MemoMsg, NoticeLines(notices.texts(), notices.more()));
        return;
    }
    const qint64 elapsed = timer.elapsed();
    // A plain SELECT leaves nothing to commit.
    if (!IsPlainSelect(statement))
        db().SQLTransaction1.countPendingStatement();
    recordStatement(statement, startedMs, elapsed,
                    query.returnedRows() ? QStringLiteral("%1 rows").arg(query.recordCount()) : query.commandTag(),
                    false, query.endedTransaction());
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
        AppendLines(w_.MemoMsg, NoticeLines(notices.texts(), notices.more()));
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
    AppendLines(w_.MemoMsg, NoticeLines(notices.texts(), notices.more()));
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
    const auto talk = db().serverTalk.begin();
    if (!talk)
        return;
    if (!ConnectedOrSay(db().DBConnection, interaction_))
        return;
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
    const auto talk = db().serverTalk.begin();
    if (!talk)
        return;
    if (!ConnectedOrSay(db().DBConnection, interaction_))
        return;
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

HistoryEntry Workbench::historyEntry(const QString& statement, qint64 startedMs) const
{
    const PgConnection& connection = db().DBConnection;
    HistoryEntry entry;
    // The editor's form ends every line with a break; put back into the editor, the last one would
    // add an empty line.
    qsizetype end = statement.size();
    while (end > 0 && (statement[end - 1] == QLatin1Char('\n') || statement[end - 1] == QLatin1Char('\r')))
        --end;
    entry.statement = statement.left(end);
    entry.server = connection.hostName();
    entry.database = connection.databaseName();
    entry.user = connection.userName();
    entry.startedMs = startedMs;
    return entry;
}

void Workbench::noteStatementStarts(const QString& statement, qint64 startedMs)
{
    if (statementStarts)
        statementStarts(historyEntry(statement, startedMs));
}

void Workbench::recordStatement(const QString& statement, qint64 startedMs, qint64 elapsedMs, const QString& outcome,
                                bool failed, bool endedTransaction)
{
    if (!statementRan)
        return;
    HistoryEntry entry = historyEntry(statement, startedMs);
    entry.durationMs = elapsedMs;
    entry.outcome = outcome.section(QLatin1Char('\n'), 0, 0);
    entry.failed = failed;
    // A failure rolls back everything uncommitted, this statement included, also when the connection
    // was lost on the way (and the rollback was told of before this statement).
    if (failed)
        entry.fate = StatementFate::RolledBack;
    else if (endedTransaction)
        entry.fate = outcome == QLatin1String("ROLLBACK") ? StatementFate::RolledBack : StatementFate::Committed;
    statementRan(entry);
}
