// What the main window keeps of the user's work in the state folder: the editor's journal with the bar
// that offers a text left by a session that did not end normally, the history of the statements run
// with what became of each, and the pending counts on the transaction buttons.
#include "app/ui/UMain.h"

#include "app/ui/KeepingStart.h"

#include "common/StateFolder.h"
#include "common/ui/SqlEditor.h"
#include "db/UDMdb.h"
#include "workbench/EditorJournal.h"
#include "workbench/QueryHistory.h"
#include "workbench/ui/EditorKeeper.h"
#include "workbench/ui/HistoryWindow.h"
#include "workbench/ui/PendingBadge.h"
#include "workbench/ui/Workbench.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

KeepingStart OpenKeepingStart()
{
    KeepingStart start;
    start.folder = OpenStateFolder();
    start.instance = std::make_unique<RunningInstance>(start.folder.path);
    return start;
}

void TfrmMain::setUpKeeping(const std::function<KeepingStart()>& openKeeping)
{
    KeepingStart start = openKeeping ? openKeeping() : OpenKeepingStart();
    const StateFolder& folder = start.folder;
    instance_ = std::move(start.instance);
    // Opening the database (SQLite and its driver loaded, the fate pass) waits until the window is
    // painted; what is asked of the history before then waits for it in order.
    history_ = new QueryHistory(folder.path, instance_->id(), QueryHistory::kKeptEntries, this,
                                QueryHistory::Start::Deferred);

    recoveryBar_ = new RecoveryBar(w_.pQueryEditor);
    if (auto* editorLayout = qobject_cast<QVBoxLayout*>(w_.pQueryEditor->layout()))
        editorLayout->insertWidget(0, recoveryBar_);
    // Reached from the tool bar by Tab, before the editor.
    setTabOrder(w_.sbtnOpenQuery, recoveryBar_->restoreButton());
    setTabOrder(recoveryBar_->restoreButton(), recoveryBar_->discardButton());
    keeper_ = new EditorKeeper(w_.MemoSQL, recoveryBar_, w_.MemoMsg, *workbench_, *instance_, this);
    if (!folder.failure.isEmpty())
        w_.MemoMsg->appendPlainText(
            QStringLiteral("The program's state folder cannot be used (%1): the editor's text and the statements "
                           "run are not kept.")
                .arg(folder.failure));

    workbench_->aboutToRun = [this] { keeper_->keepNow(); };
    workbench_->statementStarts = [this](const HistoryEntry& entry) { history_->begin(entry); };
    workbench_->statementRan = [this](const HistoryEntry& entry) {
        history_->append(entry);
        updatePendingCounts();
    };
}

void TfrmMain::keepingAfterFirstPaint()
{
    history_->start();
    keeper_->pruneKept();
}

void TfrmMain::bindKeeping(TDMdb& database)
{
    database.SQLTransaction1.ended = [this](PgTransaction::Fate fate) {
        history_->settle(fate == PgTransaction::Fate::Committed ? StatementFate::Committed
                                                                : StatementFate::RolledBack);
        updatePendingCounts();
    };
}

void TfrmMain::closeKeeping()
{
    keeper_->endNormally();
    // Closing the window rolls the open transaction back.
    history_->settle(StatementFate::RolledBack);
    if (database_)
        database_->SQLTransaction1.ended = {};
    if (historyWindow_)
        historyWindow_->close();
}

void TfrmMain::updatePendingCounts()
{
    const int pending = database_ ? database_->SQLTransaction1.pendingStatementCount() : 0;
    ShowPendingCount(w_.sbtnApply, QStringLiteral("Commit"), pending);
    ShowPendingCount(w_.sbtnRollback, QStringLiteral("Cancel updates"), pending);
}

HistoryWindow& TfrmMain::historyWindow()
{
    if (!historyWindow_)
        historyWindow_ = new HistoryWindow(*history_, *keeper_, *workbench_, interaction_, this);
    return *historyWindow_;
}

void TfrmMain::mnuQueryHistoryClick()
{
    historyWindow().showWindow();
}
