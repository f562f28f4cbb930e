// Statements that take long, against the real server: the window repaints meanwhile, the editor takes
// typing, and no command but Escape and Stop runs; a cancel takes the failure path; rows show while they
// arrive; a session
// the server ended says so in plain words; a cancelled refresh builds the tree from what it loaded;
// long values are painted short and copied whole.
#include "WindowFixture.h"
#include "support/ServerGate.h"
#include "support/Ticker.h"

#include "common/ui/InputGuard.h"
#include "common/ui/SqlEditor.h"
#include "connection/ui/UConnection.h"
#include "workbench/RunReport.h"

#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

const QString kLost = u"The connection to the server was lost; uncommitted changes are discarded."_s;
const QString kCancelled = u"ERROR:  canceling statement due to user request"_s;

// Counts the paint events of one widget.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

QStringList Captions(const QMenu* menu)
{
    QStringList captions;
    for (const QAction* action : menu->actions())
        captions.append(action->isSeparator() ? u"-"_s : Caption(action));
    return captions;
}

} // namespace

class LongStatementsTest final : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<WindowFixture> f;
    QTemporaryDir home;

    int pid() const { return PQbackendPID(f->database->DBConnection.handle()); }
    QString activity(const QString& column, int backend)
    {
        // Inside a transaction of its own the test's session would keep reading the first snapshot.
        db->exec(u"SELECT pg_stat_clear_snapshot()"_s);
        return db->value(u"SELECT %1 FROM pg_stat_activity WHERE pid = %2"_s.arg(column).arg(backend));
    }
    // The window shows that it waits, and its statement is running on the server, where a cancel
    // finds it.
    bool visiblyWaiting(int backend)
    {
        return f->window->inputGuard().showingWait() && activity(u"state"_s, backend) == u"active"_s;
    }
    QMenu* connectionMenu() const { return f->window->menuBar()->actions()[0]->menu(); }
    void clickInMenu(QMenu* menu, QAction* item)
    {
        menu->popup(f->window->mapToGlobal(QPoint(20, 20)));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }
    QString count(const QString& table) { return db->value(u"SELECT count(*) FROM "_s + table); }

private Q_SLOTS:
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>(u"longstatements"_s);
        qputenv("PGPASSFILE", QFile::encodeName(home.filePath(u"pgpass"_s)));
    }
    void cleanupTestCase() { db.reset(); }
    void init()
    {
        db->exec(u"DROP TABLE IF EXISTS t, a, b CASCADE; DROP TYPE IF EXISTS pair"_s);
        db->exec(u"CREATE TABLE t(id int)"_s);
        f = std::make_unique<WindowFixture>();
        f->connectTo(*db);
        f->window->setStatusPanel(2, u"Current database: %1@%2"_s.arg(db->name(), db->server().host));
    }
    void cleanup() { f.reset(); }

    void windowRepaintsWhileTheServerWorks()
    {
        QLabel* label = f->window->widgets().lblRecords;
        PaintCounter counter(label);
        bool waitCursor = false;
        QString labelMeanwhile;
        ServerGate gate(*db);
        Ticker ticker([&] {
            label->update();
            if (f->window->inputGuard().showingWait()) {
                waitCursor = QApplication::overrideCursor() &&
                             QApplication::overrideCursor()->shape() == Qt::WaitCursor;
                labelMeanwhile = label->text();
            }
            if (!waitCursor || counter.paints < 10)
                return false;
            gate.open();
            return true;
        });
        QCOMPARE(f->run(u"select "_s + gate.wait()), QStringList{});
        QVERIFY2(counter.paints >= 10, qPrintable(QString::number(counter.paints)));
        QVERIFY(waitCursor);
        QCOMPARE(labelMeanwhile, u" Please wait ..."_s);
        QCOMPARE(f->recordLabel(), u" Records: 1"_s);
        QVERIFY(!QApplication::overrideCursor());
    }

    // Escape, the Stop button and the Stop item of the "DB connection" menu cancel the statement; the
    // server's text then takes the failure path: everything uncommitted is rolled back.
    void cancelTakesTheFailurePath_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape") << u"escape"_s;
        QTest::newRow("Stop button") << u"button"_s;
        QTest::newRow("Stop menu item") << u"menu"_s;
    }
    void cancelTakesTheFailurePath()
    {
        QFETCH(QString, how);
        TfrmMain& w = *f->window;
        f->run(u"insert into t values (1)"_s);
        QVERIFY(!w.widgets().sbtnStop->isEnabled());
        QStringList menuMeanwhile;
        const int backend = pid();
        Ticker ticker([&] {
            if (!visiblyWaiting(backend))
                return false;
            menuMeanwhile = Captions(connectionMenu());
            if (how == u"escape"_s)
                QTest::keyClick(w.widgets().MemoSQL, Qt::Key_Escape);
            else if (how == u"button"_s)
                QTest::mouseClick(w.widgets().sbtnStop, Qt::LeftButton);
            else
                clickInMenu(connectionMenu(), w.widgets().mnuStop);
            return true;
        });
        QCOMPARE(f->run(u"select pg_sleep(30)"_s), QStringList{});
        QVERIFY(ticker.done);
        QCOMPARE(menuMeanwhile, (QStringList{"Stop", "New connection", "-", "Quit"}));
        QCOMPARE(f->paneLines(), (QStringList{kCancelled, DiscardedStatementsLine(1)}));
        QCOMPARE(f->recordLabel(), u" Error..."_s);
        QCOMPARE(f->page(), 1);
        QCOMPARE(w.widgets().MemoSQL->text(), u"select pg_sleep(30)"_s);
        QCOMPARE(Captions(connectionMenu()), (QStringList{"New connection", "-", "Quit"}));
        QVERIFY(!w.widgets().sbtnStop->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
        w.workbench().sbtnApplyClick();
        QCOMPARE(count(u"t"_s), u"0"_s);
    }

    // Clicks, command keys and menu items reach nothing while the statement runs, not even afterwards:
    // the INSERT runs once, with the text it began with. What the user types goes into the editor, and
    // Undo takes it back there.
    void onlyTypingReachesTheWindowMeanwhile()
    {
        TfrmMain& w = *f->window;
        ServerGate gate(*db);
        const QString sql = u"insert into t select "_s + gate.wait();
        QString typed, undone;
        f->user.onModal = [](QDialog&) -> int {
            QTest::qFail("a dialog opened during the statement", __FILE__, __LINE__);
            return 0;
        };
        Ticker ticker([&] {
            if (!w.inputGuard().showingWait())
                return false;
            QTest::mouseClick(w.widgets().sbtnRunQuery, Qt::LeftButton);
            QTest::keyClick(w.widgets().MemoSQL, Qt::Key_R, Qt::ControlModifier);
            QTest::keyClick(w.widgets().MemoSQL, Qt::Key_End);
            QTest::keyClicks(w.widgets().MemoSQL, u"typed"_s);
            typed = w.widgets().MemoSQL->text();
            QTest::keyClick(w.widgets().MemoSQL, Qt::Key_Z, Qt::ControlModifier);
            undone = w.widgets().MemoSQL->text();
            QTest::keyClicks(w.widgets().MemoSQL, u" -- kept"_s);
            QTest::mouseClick(w.widgets().sbtnApply, Qt::LeftButton);
            clickInMenu(connectionMenu(), connectionMenu()->actions()[1]); // "New connection"
            connectionMenu()->hide();
            QTest::mouseClick(w.widgets().treeInfo->viewport(), Qt::LeftButton);
            gate.open();
            return true;
        });
        QCOMPARE(f->run(sql), QStringList{"Insert query ok."});
        QVERIFY(ticker.done);
        QCoreApplication::processEvents();
        f->user.onModal = nullptr;
        QCOMPARE(typed, sql + u"typed"_s);
        QCOMPARE(undone, sql);
        QCOMPARE(w.widgets().MemoSQL->text(), sql + u" -- kept"_s);
        QCOMPARE(f->user.messages(), QStringList{"Insert query ok."});
        f->user.clear();
        w.workbench().sbtnApplyClick();
        QCOMPARE(count(u"t"_s), u"1"_s);
    }

    // While a refresh waits for the server the progress bar shows and the editor takes typing and
    // Undo; Run, by its button and by its key, is refused: nothing runs meanwhile, nothing afterwards,
    // and Run runs once when the refresh is done.
    void refreshTakesTypingAndRefusesRun()
    {
        TfrmMain& w = *f->window;
        SqlEditor* editor = w.widgets().MemoSQL;
        f->run(u"set lock_timeout = '20s'"_s); // a test that misses its moment fails instead of hanging
        const QString sql = u"insert into t values (1)"_s;
        editor->setText(sql);
        const int backend = pid();
        db->exec(u"BEGIN; LOCK TABLE pg_catalog.pg_trigger IN ACCESS EXCLUSIVE MODE"_s);
        bool barShown = false;
        QString typed, undone;
        Ticker ticker([&] {
            if (activity(u"wait_event_type"_s, backend) != u"Lock"_s)
                return false;
            barShown = w.widgets().ProgressBar1->isVisible();
            editor->setFocus();
            QTest::keyClick(editor, Qt::Key_End);
            QTest::keyClicks(editor, u"typed"_s);
            typed = editor->text();
            QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
            undone = editor->text();
            QTest::keyClicks(editor, u" -- kept"_s);
            QTest::mouseClick(w.widgets().sbtnRunQuery, Qt::LeftButton);
            QTest::keyClick(editor, Qt::Key_R, Qt::ControlModifier);
            db->exec(u"ROLLBACK"_s);
            return true;
        });
        f->user.clear();
        QTest::mouseClick(w.widgets().sBtnRefresh, Qt::LeftButton);
        QVERIFY(ticker.done);
        QVERIFY(barShown);
        QCOMPARE(typed, sql + u"typed"_s);
        QCOMPARE(undone, sql);
        QCOMPARE(editor->text(), sql + u" -- kept"_s);
        QTest::qWait(50);
        QCOMPARE(f->user.messages(), QStringList{});
        QVERIFY(!w.widgets().ProgressBar1->isVisible());
        const QList<QTreeWidgetItem*> tables = w.widgets().treeInfo->findItems(u"t"_s, Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(tables.size(), 1);
        w.workbench().sbtnApplyClick();
        QCOMPARE(count(u"t"_s), u"0"_s);
        QCOMPARE(f->run(sql), QStringList{"Insert query ok."});
        w.workbench().sbtnApplyClick();
        QCOMPARE(count(u"t"_s), u"1"_s);
    }

    // The first rows show in the grid while the server still works on the last one. The result counts
    // only once complete: cancelled, or cut off by the server, the grid is empty again.
    void rowsShowWhileTheyArrive_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("pane");
        QTest::newRow("complete") << u"wait"_s << 2000 << u" Records: 2000"_s << QStringList{};
        QTest::newRow("cancelled") << u"escape"_s << 0 << u" Error..."_s << QStringList{kCancelled};
        QTest::newRow("session ended by the server")
            << u"terminate"_s << 0 << u" Error..."_s
            << QStringList{kLost, u"FATAL:  terminating connection due to administrator command"_s};
    }
    void rowsShowWhileTheyArrive()
    {
        QFETCH(QString, then);
        QFETCH(int, rows);
        QFETCH(QString, label);
        QFETCH(QStringList, pane);
        TfrmMain& w = *f->window;
        ResultTableModel& grid = f->database->DSGeneral;
        int seen = 0;
        QString firstCell, labelMeanwhile;
        const int backend = pid();
        // The last row comes only once the test has looked (or never, when the run is stopped).
        ServerGate gate(*db);
        Ticker ticker([&] {
            // All but the last row, less what the server still holds in its send buffer.
            if (grid.rowCount() < 1900)
                return false;
            seen = grid.rowCount();
            firstCell = grid.index(0, 0).data().toString();
            labelMeanwhile = f->recordLabel();
            if (then == u"escape"_s)
                QTest::keyClick(w.widgets().DBGresults, Qt::Key_Escape);
            else if (then == u"terminate"_s)
                db->exec(u"SELECT pg_terminate_backend(%1)"_s.arg(backend));
            else
                gate.open();
            return true;
        });
        f->run(u"select g, repeat('x', 200) as pad, case when g = 2000 then "_s + gate.wait() +
               u" end as late from generate_series(1, 2000) g"_s);
        gate.open();
        QVERIFY(ticker.done);
        QVERIFY2(seen < 2000, qPrintable(QString::number(seen)));
        QCOMPARE(firstCell, u"1"_s);
        QCOMPARE(labelMeanwhile, u" Please wait ..."_s);
        QCOMPARE(grid.rowCount(), rows);
        QCOMPARE(f->recordLabel(), label);
        if (pane.isEmpty())
            QCOMPARE(f->paneLines().first(), u"Records: 2000"_s);
        else
            QCOMPARE(f->paneLines(), pane);
        const bool ended = then == u"terminate"_s;
        QCOMPARE(f->database->DBConnection.connected(), !ended);
        QCOMPARE(w.statusPanel(2).isEmpty(), ended);
    }

    // When the server has ended the session (here: idle in a transaction for too long), the command
    // that finds out says in plain words that the connection was lost; the status bar forgets the
    // database; "New connection" connects again.
    void sessionEndedByTheServer_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("run query") << u"run"_s;
        QTest::newRow("commit") << u"commit"_s;
        QTest::newRow("cancel updates") << u"rollback"_s;
        QTest::newRow("refresh all") << u"refresh"_s;
    }
    void sessionEndedByTheServer()
    {
        QFETCH(QString, command);
        TfrmMain& w = *f->window;
        const int backend = pid();
        f->run(u"set idle_in_transaction_session_timeout = 100"_s);
        QTRY_COMPARE_WITH_TIMEOUT(
            db->value(u"SELECT count(*) FROM pg_stat_activity WHERE pid = %1"_s.arg(backend)), u"0"_s, 10000);
        const QString failure =
            kLost + u"\nFATAL:  terminating connection due to idle-in-transaction timeout"_s;
        f->user.clear();
        if (command == u"run"_s) {
            QCOMPARE(f->run(u"select 1"_s), QStringList{});
            QCOMPARE(f->paneLines(), failure.split(u'\n'));
            QCOMPARE(f->recordLabel(), u" Error..."_s);
        } else if (command == u"commit"_s) {
            w.workbench().sbtnApplyClick();
            QCOMPARE(f->user.messages(), QStringList{failure});
        } else if (command == u"rollback"_s) {
            w.workbench().sbtnRollbackClick();
            QCOMPARE(f->user.messages(), QStringList{failure});
        } else {
            w.schemaBrowser().sBtnRefreshClick();
            QCOMPARE(f->user.messages(), QStringList{failure});
            QCOMPARE(w.widgets().treeInfo->topLevelItemCount(), 8);
        }
        QVERIFY(!f->database->DBConnection.connected());
        QVERIFY(w.statusPanel(2).isEmpty());

        f->user.clear();
        const TestServer& s = db->server();
        f->user.onModal = [&](QDialog& dialog) {
            auto& d = static_cast<TFrmConnection&>(dialog);
            d.EditUser()->setText(s.user);
            d.EditPassword()->setText(s.password);
            d.EditDatabase()->setText(db->name());
            d.EditHost()->setText(s.host);
            d.BtnConnect()->click();
            return d.result();
        };
        w.connection().mnuNewConnectionClick();
        f->user.onModal = nullptr;
        QCOMPARE(f->user.messages(), QStringList{"Success!"});
        QCOMPARE(w.statusPanel(2), u"Current database: %1@%2"_s.arg(db->name(), s.host));
        QCOMPARE(f->run(u"select 1 as one"_s), QStringList{});
        QCOMPARE(f->recordLabel(), u" Records: 1"_s);
    }

    // Escape during a lookup of a refresh (here one that waits for a lock): the lookup's box shows the
    // server's text, nothing more is asked, and the tree shows what had been loaded. The user's
    // pending work survives, as after any failed lookup.
    void cancelledRefreshBuildsWhatItLoaded()
    {
        db->exec(u"CREATE TABLE a(x int); CREATE TABLE b(y int); CREATE TYPE pair AS (l int, r int)"_s);
        TfrmMain& w = *f->window;
        f->run(u"set lock_timeout = '20s'"_s); // a test that misses its moment fails instead of hanging
        f->run(u"insert into t values (7)"_s);
        const int backend = pid();
        db->exec(u"BEGIN; LOCK TABLE pg_catalog.pg_trigger IN ACCESS EXCLUSIVE MODE"_s);
        Ticker ticker([&] {
            if (activity(u"wait_event_type"_s, backend) != u"Lock"_s)
                return false;
            QTest::keyClick(w.widgets().treeInfo, Qt::Key_Escape);
            return true;
        });
        f->user.clear();
        w.schemaBrowser().sBtnRefreshClick();
        db->exec(u"ROLLBACK"_s);
        QVERIFY(ticker.done);
        QCOMPARE(f->user.messages(), QStringList{kCancelled});
        QCOMPARE(activity(u"query"_s, backend), u"RELEASE SAVEPOINT tovalin_lookup"_s);

        QTreeWidget* tree = w.widgets().treeInfo;
        QStringList groups, children;
        for (int i = 1; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* group = tree->topLevelItem(i);
            groups << group->text(0);
            for (int j = 0; j < group->childCount(); ++j)
                children << group->child(j)->text(0) + u"/%1"_s.arg(group->child(j)->childCount());
        }
        QCOMPARE(groups,
                 (QStringList{"Domains", "Sequences", "Tables", "Types", "Views", "Triggers", "Functions"}));
        // Loaded before the views query, which waited for the lock; no columns or attributes asked for.
        QCOMPARE(children, (QStringList{"a/0", "b/0", "t/0", "pair/0"}));
        w.workbench().sbtnApplyClick();
        QCOMPARE(count(u"t"_s), u"1"_s);
    }

    // The grid paints the first few thousand characters of a long value and an ellipsis, its tooltip
    // too; copying the cell and exporting the result give the whole value.
    void longValuesArePaintedShortAndCopiedWhole()
    {
        f->run(u"select repeat('é', 100000) as long, repeat('b', 3000) as exact"_s);
        const ResultTableModel& grid = f->database->DSGeneral;
        const QString whole(100000, u'é');
        const QString shown = QString(3000, u'é') + QChar(0x2026);
        QCOMPARE(grid.index(0, 0).data(Qt::DisplayRole).toString(), shown);
        QCOMPARE(grid.index(0, 0).data(Qt::ToolTipRole).toString(), shown);
        QCOMPARE(grid.index(0, 1).data(Qt::DisplayRole).toString(), QString(3000, u'b'));

        QTableView* view = f->window->widgets().DBGresults;
        view->setCurrentIndex(grid.index(0, 0));
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(f->user.clipboard, whole);

        const QString path = home.filePath(u"long.csv"_s);
        f->user.fileAnswers.push_back(path);
        f->user.clear();
        f->window->results().sbtnExportClick();
        QCOMPARE(f->user.messages(), QStringList{"Success!"});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()),
                 u"long;exact\r\n"_s + whole + u';' + QString(3000, u'b') + u"\r\n"_s);
    }

    // "Commit" and "Cancel updates" leave the session idle, not idle in a transaction.
    void transactionButtonsLeaveTheSessionIdle()
    {
        const int backend = pid();
        f->run(u"insert into t values (1)"_s);
        QCOMPARE(activity(u"state"_s, backend), u"idle in transaction"_s);
        f->window->workbench().sbtnApplyClick();
        QCOMPARE(activity(u"state"_s, backend), u"idle"_s);
        f->run(u"insert into t values (2)"_s);
        f->window->workbench().sbtnRollbackClick();
        QCOMPARE(activity(u"state"_s, backend), u"idle"_s);
        QCOMPARE(count(u"t"_s), u"1"_s);
    }
};

TOVALIN_WINDOW_TEST_MAIN(LongStatementsTest)
#include "tst_long_statements.moc"
