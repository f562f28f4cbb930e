// The window's side of what is kept: each statement the user runs goes into the history with its
// outcome and later its transaction's fate, the transaction buttons count what is pending, the
// history window is driven by its keys, the bar above the editor offers the text of a session that
// did not end normally, and a journal or history that cannot be used is said once.
#include "WindowFixture.h"

#include "support/Files.h"
#include "workbench/EditorJournal.h"
#include "workbench/QueryHistory.h"
#include "workbench/ui/EditorKeeper.h"
#include "workbench/ui/HistoryWindow.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {
// Each value needs a row in fatesFollowTheTransaction_data() and a case in that test's switch.
// Failure, OwnCommit, OwnRollback and LostConnection run a fourth statement of their own; the
// other four only act on the three already run.
enum class Ending { Commit, CancelUpdates, Failure, OwnCommit, OwnRollback, ConnectionClosed, LostConnection, Closing };

// One history entry as plain values, with the statement's text fetched by its id, so that it can
// still be compared when the window or the QueryHistory it was read from is gone.
struct Kept {
    QString statement, outcome;
    bool failed;
    StatementFate fate;
};

// The history as another instance reads it afterwards.
QList<Kept> HistoryOf(const QString& folder)
{
    // The instance is declared first because its id goes into the QueryHistory, and so it is also
    // destroyed after it.
    RunningInstance reader(folder);
    QueryHistory history(folder, reader.id());
    QList<Kept> kept;
    const QList<HistoryEntry> entries = history.search(QString(), 1000);
    // search() lists the newest statement first. Walking it backwards gives the order of running,
    // so kept[0] is the first statement of a test. The limit of 1000 is far above what a test
    // runs.
    for (auto e = entries.rbegin(); e != entries.rend(); ++e)
        kept.append({history.statementOf(e->id), e->outcome, e->failed, e->fate});
    return kept;
}
} // namespace

// Lets the enum travel through addColumn and QFETCH as a test value. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Ending)

class KeepingTest final : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<QTemporaryDir> state;

    // The folder the window itself uses, below XDG_STATE_HOME. Tests put files here before they
    // build a WindowFixture, to let it start on a prepared state. Needs freshState() to have run.
    QString folder() const { return state->filePath(QStringLiteral("tovalin")); }
    void freshState()
    {
        // The assignment deletes the previous folder with its history and journals, so no test
        // sees what an earlier one kept. The variable has to be set before a window is built.
        state = std::make_unique<QTemporaryDir>();
        qputenv("XDG_STATE_HOME", QFile::encodeName(state->path()));
    }
    // Unlike HistoryOf(), this asks the open window's own history, so the transaction is still
    // running and a fate can be seen as Pending. Closing the window first would settle it.
    static QList<Kept> HistoryNow(WindowFixture& f)
    {
        // Statements just run may still be waiting to be written; without the flush the search
        // could miss the last of them.
        f.window->history().flush();
        RunningInstance reader(f.window->editorKeeper().folder());
        Q_UNUSED(reader);
        QList<Kept> kept;
        const QList<HistoryEntry> entries = f.window->history().search(QString(), 1000);
        for (auto e = entries.rbegin(); e != entries.rend(); ++e)
            kept.append({f.window->history().statementOf(e->id), e->outcome, e->failed, e->fate});
        return kept;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // One database serves the whole class. Only the state folder is renewed for each test, so
        // a test that commits rows to t has to empty it again.
        db = std::make_unique<TestDatabase>(QStringLiteral("keeping"));
        db->exec(QStringLiteral("CREATE TABLE t(n int)"));
    }
    // Qt Test calls this before each test function and also before each data row, so every ending
    // below starts with an empty history.
    void init() { freshState(); }

    // Every way a transaction ends, and what the history says of its statements afterwards. The buttons
    // count the pending statements until then.
    void fatesFollowTheTransaction_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<StatementFate>("fate");
        QTest::newRow("Commit") << Ending::Commit << StatementFate::Committed;
        QTest::newRow("Cancel updates") << Ending::CancelUpdates << StatementFate::RolledBack;
        QTest::newRow("a failure") << Ending::Failure << StatementFate::RolledBack;
        QTest::newRow("the user's own COMMIT") << Ending::OwnCommit << StatementFate::Committed;
        QTest::newRow("the user's own ROLLBACK") << Ending::OwnRollback << StatementFate::RolledBack;
        QTest::newRow("the connection closed (New connection)") << Ending::ConnectionClosed << StatementFate::RolledBack;
        QTest::newRow("a lost connection") << Ending::LostConnection << StatementFate::RolledBack;
        QTest::newRow("closing the window") << Ending::Closing << StatementFate::RolledBack;
    }
    // Runs the same three statements, ends the transaction in the row's way, then closes the
    // window and compares three things: the buttons, the history as read from its file, and the
    // rows the server holds.
    void fatesFollowTheTransaction()
    {
        QFETCH(Ending, ending);
        QFETCH(StatementFate, fate);
        auto f = std::make_unique<WindowFixture>();
        f->connectTo(*db);
        QToolButton* commit = f->window->widgets().sbtnApply;
        QToolButton* cancel = f->window->widgets().sbtnRollback;
        QCOMPARE(commit->toolTip(), QStringLiteral("Commit"));

        f->run(QStringLiteral("insert into t values (1)"));
        f->run(QStringLiteral("select * from t"));
        f->run(QStringLiteral("update t set n = 2"));
        // Three statements ran but two are pending: the select changes nothing and is not counted.
        // It is still kept in the history and shares the transaction's fate.
        QCOMPARE(commit->toolTip(), QStringLiteral("Commit (2 statements pending)"));
        QCOMPARE(cancel->toolTip(), QStringLiteral("Cancel updates (2 statements pending)"));
        QCOMPARE(commit->accessibleDescription(), QStringLiteral("2 statements pending"));
        QVERIFY(commit->icon().cacheKey() != f->window->widgets().sbtnRunQuery->icon().cacheKey());

        // Holds the fourth statement where an ending runs one. Left empty otherwise, which later
        // decides whether 3 or 4 entries are expected.
        QString last;
        switch (ending) {
        case Ending::Commit:
            commit->click();
            break;
        case Ending::CancelUpdates:
            cancel->click();
            break;
        case Ending::Failure:
            // The division by zero costs the whole transaction, not just this statement: the two
            // changes before it are expected as rolled back too.
            f->run(last = QStringLiteral("insert into t values (1/0)"));
            break;
        case Ending::OwnCommit:
            // The typed commit is a statement like the others, so it gets an entry of its own and
            // is itself marked Committed.
            f->run(last = QStringLiteral("commit"));
            break;
        case Ending::OwnRollback:
            f->run(last = QStringLiteral("rollback"));
            break;
        case Ending::ConnectionClosed:
            // Closed with the transaction open, so the server rolls it back. The history has to
            // learn of it from the connection, as no button was pressed.
            f->database->DBConnection.close();
            break;
        case Ending::LostConnection:
            // Ends the window's backend from the test's own session, which spares itself by
            // pg_backend_pid(). The window does not run anything at this moment; it meets the loss
            // with the insert that follows.
            db->exec(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where datname = '%1' "
                                    "and pid <> pg_backend_pid()")
                         .arg(db->name()));
            f->run(last = QStringLiteral("insert into t values (3)"));
            break;
        case Ending::Closing:
            // Destroys the window with its transaction open. The commit and cancel pointers are
            // dead from here on, which is why the buttons are only checked while f still holds a
            // window.
            f.reset();
            break;
        }
        if (f) {
            QCOMPARE(commit->toolTip(), QStringLiteral("Commit"));
            QCOMPARE(cancel->accessibleDescription(), QString());
        }
        // The window has to be gone before the history is read, so that the final fates are in the
        // file. After Ending::Closing this is a reset of an empty pointer, which does nothing.
        f.reset();
        const QList<Kept> kept = HistoryOf(folder());
        QCOMPARE(kept.size(), last.isEmpty() ? 3 : 4);
        QCOMPARE(kept[0].statement, QStringLiteral("insert into t values (1)"));
        QCOMPARE(kept[0].outcome, QStringLiteral("INSERT 0 1"));
        // The select ran inside the transaction and so saw the one row inserted just before it,
        // whatever became of that row later.
        QCOMPARE(kept[1].outcome, QStringLiteral("1 rows"));
        // What the history says is what the server holds.
        QCOMPARE(db->value(QStringLiteral("select count(*) from t")), fate == StatementFate::Committed ? "1" : "0");
        QCOMPARE(kept[2].outcome, QStringLiteral("UPDATE 1"));
        for (const Kept& k : kept)
            QCOMPARE(k.fate, fate);
        if (ending == Ending::Failure) {
            QVERIFY(kept[3].failed);
            QCOMPARE(kept[3].outcome, QStringLiteral("ERROR:  division by zero"));
        }
        if (ending == Ending::LostConnection) {
            QVERIFY(kept[3].failed);
            // Only the beginning is compared, since the message goes on after it; the full text is
            // printed if the check fails.
            QVERIFY2(kept[3].outcome.startsWith(QLatin1String("The connection to the server was lost")),
                     qPrintable(kept[3].outcome));
        }
        // Committed rows outlive the test row. Without this, "Commit" would leave one row and "the
        // user's own COMMIT" would then count 2 instead of 1.
        db->exec(QStringLiteral("truncate t"));
    }

    // A tree command that runs a statement is kept; the refresh's catalog lookups are not.
    void treeCommandsAreKeptLookupsAreNot()
    {
        WindowFixture f;
        f.connectTo(*db);
        f.window->schemaBrowser().sBtnRefreshClick();
        QTreeWidgetItem* tables = Group(*f.window, QStringLiteral("Tables"));
        QVERIFY(tables && tables->childCount() > 0);
        f.window->widgets().treeInfo->setCurrentItem(tables->child(0));
        f.window->objectMaintenance().mnuTruncateTblClick();
        const QList<Kept> kept = HistoryNow(f);
        // Exactly one entry, although the refresh sent its catalog queries over the same
        // connection before: those left no trace in the history.
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept[0].statement, QStringLiteral("TRUNCATE TABLE \"public\".\"t\""));
        // Nothing has committed the truncate and the window is still open, so its fate is not
        // settled yet.
        QCOMPARE(kept[0].fate, StatementFate::Pending);
    }

    // The connection's password is never written, neither to the history nor to the journal.
    void noConnectionPasswordIsKept()
    {
        WindowFixture f;
        f.connectTo(*db);
        const QString password = f.database->DBConnection.password();
        // An empty password would make the search below meaningless, because every byte array
        // contains the empty one.
        QVERIFY(!password.isEmpty());
        f.run(QStringLiteral("select current_user"));
        f.run(QStringLiteral("alter role current_user password 'Fresh-Secret-77'"));
        // keepNow() does not wait for the typing delay, and waitUntilWritten() returns once the
        // journal is on disk. Both are needed before the files are read below.
        f.window->editorKeeper().keepNow();
        f.window->editorKeeper().journal().waitUntilWritten();
        f.window->history().flush();
        // Only the literal is replaced by '***'; the rest of the statement stays readable in the
        // history.
        QCOMPARE(HistoryNow(f).last().statement, QStringLiteral("alter role current_user password '***'"));
        // Takes back the new password, so the role can still log in with the old one in the tests
        // that follow.
        f.run(QStringLiteral("rollback"));
        // Reads the raw bytes of each file in the folder rather than asking the history, so a
        // password in any corner of a file would show.
        for (const QString& name : QDir(folder()).entryList(QDir::Files)) {
            const QByteArray bytes = FileBytes(QDir(folder()).filePath(name));
            QVERIFY2(!bytes.contains(password.toUtf8()), qPrintable(name));
            // The editor's files are exempt from this second check only, as they hold the text as
            // typed. The connection's own password is looked for in them as well.
            if (!name.startsWith(QLatin1String("editor-")))
                QVERIFY2(!bytes.contains("Fresh-Secret"), qPrintable(name));
        }
    }

    // Ctrl+H opens the window; the search field takes words, Enter puts the selected statement into the
    // editor with the old text one Undo away, Ctrl+Enter inserts at the caret, Delete removes, and the
    // box turns keeping off.
    void historyWindowIsDrivenByKeys()
    {
        WindowFixture f;
        f.connectTo(*db);
        for (const char* sql : {"select 'apple' as fruit", "select 'pear' as fruit", "select 42 as answer"})
            f.run(QString::fromLatin1(sql));
        f.window->history().flush();
        SqlEditor* editor = f.window->widgets().MemoSQL;
        // Gives Undo something to return to: the text that Enter in the history window will
        // replace.
        editor->setText(QStringLiteral("my own text"));
        editor->setFocus();

        auto* item = f.window->findChild<QAction*>(QStringLiteral("mnuQueryHistory"));
        QVERIFY(item);
        QCOMPARE(Caption(item), QStringLiteral("Query history"));
        QCOMPARE(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
        QTest::keyClick(editor, Qt::Key_H, Qt::ControlModifier);
        HistoryWindow& history = f.window->historyWindow();
        QTRY_VERIFY(history.isVisible());
        QCOMPARE(history.windowTitle(), QStringLiteral("Query history"));
        // The shortcut was sent to the editor itself, so this shows that it opened the window
        // without also editing the text.
        QCOMPARE(editor->text(), QStringLiteral("my own text"));
        QCOMPARE(history.model().rowCount(), 3);
        // The model lists the newest statement first, so row 0 is the last one run.
        QCOMPARE(history.model().entry(0).statement, QStringLiteral("select 42 as answer"));
        QCOMPARE(history.model().data(history.model().index(0, HistoryModel::Fate), Qt::DisplayRole).toString(),
                 QStringLiteral("pending"));
        QCOMPARE(history.model().data(history.model().index(0, HistoryModel::Outcome), Qt::DisplayRole).toString(),
                 QStringLiteral("1 rows"));
        QCOMPARE(history.model().data(history.model().index(0, HistoryModel::Database), Qt::DisplayRole).toString(),
                 QStringLiteral("%1 (%2@%3)").arg(db->name(), f.database->DBConnection.userName(),
                                                  f.database->DBConnection.hostName()));

        // "fruit" is in the apple and pear statements but not in the third, so two rows remain:
        // pear at 0 and apple, the older, at 1. The list follows the typing with a delay, hence
        // the waiting comparison.
        QTest::keyClicks(history.searchField(), QStringLiteral("fruit"));
        QTRY_COMPARE(history.model().rowCount(), 2);
        // The key goes to the search field, yet it moves the list's current row from 0 to 1, so a
        // user need not leave the field to choose.
        QTest::keyClick(history.searchField(), Qt::Key_Down);
        QCOMPARE(history.list()->currentIndex().row(), 1);
        QCOMPARE(history.textPane()->toPlainText(), QStringLiteral("select 'apple' as fruit"));
        QTest::keyClick(history.searchField(), Qt::Key_Return);
        QCOMPARE(editor->text(), QStringLiteral("select 'apple' as fruit"));
        editor->undo();
        QCOMPARE(editor->text(), QStringLiteral("my own text"));

        // The caret stands after "my " on the first line, so the statement lands between "my " and
        // "own text", and nothing is replaced.
        editor->setCursorPosition(0, 3);
        QTest::keyClick(history.list(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(editor->text(), QStringLiteral("my select 'apple' as fruitown text"));

        // Removes the apple statement, the current row. The filter is still "fruit", so only pear
        // is left in view.
        QTest::keyClick(history.list(), Qt::Key_Delete);
        QTRY_COMPARE(history.model().rowCount(), 1);
        QCOMPARE(history.model().entry(0).statement, QStringLiteral("select 'pear' as fruit"));

        // Keeping off: nothing more is written, also after a restart.
        history.keepingBox()->setFocus();
        QVERIFY(history.keepingBox()->isChecked());
        QTest::keyClick(history.keepingBox(), Qt::Key_Space);
        QVERIFY(!history.keepingBox()->isChecked());
        // Has "fruit" in it on purpose: had it been kept, the filtered list would show it as a
        // second row.
        f.run(QStringLiteral("select 'not kept' as fruit"));
        f.window->history().flush();
        QTRY_COMPARE(history.model().rowCount(), 1);
        QTest::keyClick(history.keepingBox(), Qt::Key_Space);
        QVERIFY(f.window->history().keeping());

        // Without the filter the list shows what is really left: three statements run while
        // keeping was on, less the deleted one, makes 2.
        history.searchField()->clear();
        QTRY_COMPARE(history.model().rowCount(), 2);
        // The first click is answered with no and must leave both rows. The second is confirmed
        // and empties the list.
        f.user.confirmAnswers = {false};
        findButton(history, "btnClearHistory")->click();
        QCOMPARE(history.model().rowCount(), 2);
        findButton(history, "btnClearHistory")->click();
        QCOMPARE(f.user.shown.last().text, QStringLiteral("Delete every statement of the history?"));
        QCOMPARE(history.model().rowCount(), 0);
    }

    // The texts of the last sessions are on the window's second page; Enter puts one into the editor.
    void keptTextsOfEarlierSessions()
    {
        // Each window is destroyed at the end of its round, which ends its session normally and
        // leaves one kept text behind.
        for (const char* text : {"first session\r\n", "second session\r\nline 2"}) {
            WindowFixture f;
            f.window->widgets().MemoSQL->setText(QString::fromLatin1(text));
        }
        WindowFixture f;
        QVERIFY(!f.window->recoveryBar().isVisible()); // both closed normally
        f.window->mnuQueryHistoryClick();
        HistoryWindow& history = f.window->historyWindow();
        history.pages()->setCurrentIndex(1);
        QTreeWidget* kept = history.keptTexts();
        // This session has typed nothing yet, and an empty text is not kept.
        QCOMPARE(kept->topLevelItemCount(), 2);
        // The newest session comes first. "second session\r\nline 2" counts as 2 lines, while
        // "first session\r\n" below counts as 1: a line break at the end does not begin another
        // line.
        QCOMPARE(kept->topLevelItem(0)->text(1), QStringLiteral("2"));
        QCOMPARE(kept->topLevelItem(0)->text(2), QStringLiteral("closed normally"));
        QCOMPARE(kept->topLevelItem(1)->text(1), QStringLiteral("1"));
        f.window->widgets().MemoSQL->setText(QStringLiteral("now"));
        f.window->editorKeeper().keepNow();
        f.window->editorKeeper().journal().waitUntilWritten();
        // Asking for the window again reads the kept texts anew; the list now has this session on
        // top, which pushes the second session to row 1.
        f.window->mnuQueryHistoryClick();
        QCOMPARE(kept->topLevelItemCount(), 3);
        QCOMPARE(kept->topLevelItem(0)->text(2), QStringLiteral("this session"));
        kept->setCurrentItem(kept->topLevelItem(1));
        // The pane gives its line breaks as \n, but the editor below must receive the original
        // \r\n: the text is taken from what was kept, not from the pane.
        QCOMPARE(history.textPane()->toPlainText(), QStringLiteral("second session\nline 2"));
        QTest::keyClick(kept, Qt::Key_Return);
        QCOMPARE(f.window->widgets().MemoSQL->text(), QStringLiteral("second session\r\nline 2"));
    }

    // A session that did not end normally (its journal left behind by an instance that is gone): the
    // editor starts empty and the bar offers the text; Restore is reached by Tab and puts it in with the
    // empty text one Undo away; Discard leaves the editor alone. Either way it is offered once.
    void barOffersTheTextOfAnUnendedSession_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::newRow("Restore") << true;
        QTest::newRow("Discard") << false;
    }
    void barOffersTheTextOfAnUnendedSession()
    {
        QFETCH(bool, restore);
        // Three lines, the middle one empty, as the bar's label will say. The \r\n breaks and the
        // two-byte é show that the text comes back unchanged.
        const QByteArray text = "select 1;\r\n\r\nselect 'caf\xC3\xA9';";
        // No window has run on this state yet, so the folder for the journal has to be made here.
        QDir().mkpath(folder());
        {
            // Plays the lost session: it writes its text and goes away at the end of the block
            // without the ending a closing window records. The wait makes sure that the text is on
            // disk by then.
            RunningInstance gone(folder());
            EditorJournal journal(gone);
            journal.keep(text);
            journal.waitUntilWritten();
        }
        {
            WindowFixture f;
            RecoveryBar& bar = f.window->recoveryBar();
            QVERIFY(bar.isVisible());
            QCOMPARE(bar.label()->text(),
                     QStringLiteral("The text of a session that did not end normally was kept (3 lines)."));
            QCOMPARE(bar.restoreButton()->text(), QStringLiteral("Restore"));
            QCOMPARE(bar.discardButton()->text(), QStringLiteral("Discard"));
            QCOMPARE(bar.accessibleName(), QStringLiteral("Kept text"));
            SqlEditor* editor = f.window->widgets().MemoSQL;
            QCOMPARE(editor->text(), QString());
            QCOMPARE(f.user.shown.size(), 0);
            // From the last tool button, Tab goes to the bar.
            f.window->widgets().sbtnOpenQuery->setFocus();
            QTest::keyClick(f.window->widgets().sbtnOpenQuery, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), bar.restoreButton());
            if (restore) {
                QTest::keyClick(bar.restoreButton(), Qt::Key_Space);
                QCOMPARE(editor->text(), QString::fromUtf8(text));
                editor->undo();
                QCOMPARE(editor->text(), QString());
                // Puts the restored text back after the Undo, so that this session ends with a
                // text of its own to keep; the count of 2 at the end rests on it.
                editor->redo();
            } else {
                QTest::keyClick(bar.restoreButton(), Qt::Key_Tab);
                QCOMPARE(QApplication::focusWidget(), bar.discardButton());
                QTest::keyClick(bar.discardButton(), Qt::Key_Space);
                QCOMPARE(editor->text(), QString());
            }
            QVERIFY(!bar.isVisible());
            QCOMPARE(QApplication::focusWidget(), editor);
        }
        WindowFixture again;
        QVERIFY(!again.window->recoveryBar().isVisible());
        again.window->mnuQueryHistoryClick();
        QTreeWidget* kept = again.window->historyWindow().keptTexts();
        // The text that was offered, and the text of the session that took it (an empty one is not kept).
        QCOMPARE(kept->topLevelItemCount(), restore ? 2 : 1);
    }

    // The journal cannot be written: said once in the messages pane, and typing goes on.
    void unwritableJournalIsSaidOnce()
    {
        // A plain file takes the folder's name, so the folder cannot be created and no journal can
        // be opened in it.
        PutFile(folder(), "a file where the folder should be");
        WindowFixture f;
        SqlEditor* editor = f.window->widgets().MemoSQL;
        QTest::keyClicks(editor, QStringLiteral("select"));
        // Twice the delay lets the first attempt to write happen before more is typed. The second
        // round then gives the journal another occasion to complain, and the message must still
        // appear once.
        QTest::qWait(EditorKeeper::kDelayMs * 2);
        QTest::keyClicks(editor, QStringLiteral(" 1"));
        QTest::qWait(EditorKeeper::kDelayMs * 2);
        f.window->editorKeeper().journal().waitUntilWritten();
        // Lets a report that is still queued reach the messages pane before its text is read.
        QCoreApplication::processEvents();
        const QString pane = f.window->widgets().MemoMsg->toPlainText();
        QCOMPARE(pane.count(QLatin1String("cannot be kept in its journal")), 1);
        QCOMPARE(editor->text(), QStringLiteral("select 1"));
        QCOMPARE(f.user.shown.size(), 0);
    }

    // A damaged history: the program starts and works, and the history window says what happened.
    void damagedHistoryIsSaidInTheWindow()
    {
        QDir().mkpath(folder());
        // 300 times 15 bytes, 4500 in all, which do not begin with the header of an SQLite file.
        PutFile(QDir(folder()).filePath(QStringLiteral("history.sqlite")), QByteArray("not a database\n").repeated(300));
        WindowFixture f;
        f.connectTo(*db);
        f.run(QStringLiteral("select 1"));
        QTest::keyClick(f.window->widgets().MemoSQL, Qt::Key_H, Qt::ControlModifier);
        HistoryWindow& history = f.window->historyWindow();
        QTRY_VERIFY(history.isVisible());
        QVERIFY(history.problemLabel()->isVisible());
        QVERIFY2(history.problemLabel()->text().startsWith(QLatin1String("The history file was damaged")),
                 qPrintable(history.problemLabel()->text()));
        // The statement run after the start was kept, so a new history took the place of the
        // damaged one.
        QCOMPARE(history.model().rowCount(), 1);
        // The damaged file is set aside under another name, not deleted, and this happens once.
        QCOMPARE(QDir(folder()).entryList({QStringLiteral("history.sqlite.damaged-*")}).size(), 1);
    }

private:
    // Looks through all the window's descendants by object name and gives null if none has it, so
    // the name must match the one the window sets.
    static QPushButton* findButton(QWidget& window, const char* name)
    {
        return window.findChild<QPushButton*>(QLatin1String(name));
    }
};

TOVALIN_WINDOW_TEST_MAIN(KeepingTest)
#include "tst_keeping.moc"
