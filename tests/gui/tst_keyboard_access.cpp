// What a keyboard user and a screen reader meet in the main window and its dialogs: the names of the
// controls without a caption, the focus order, F10, Escape, and the editor's undo, redo and find.
#include "WindowFixture.h"

#include "about/Links.h"
#include "about/ui/UAbout.h"
#include "common/ui/FindBar.h"
#include "connection/ui/UConnection.h"
#include "support/Files.h"

#include <QAccessible>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QSplitter>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

// What assistive technology reads: the accessible interface's name, not the property alone.
QString SpokenName(QObject* object)
{
    // Asking for the interface makes the tests see names that Qt or a custom interface works out,
    // such as a label's shown text, as well as names set by hand.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    // An object without an interface yields a marker text, so the comparison fails with a readable
    // value instead of dereferencing null.
    return face ? face->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

// Turns a widget into text for focus comparisons, so a failure prints which widget had the focus.
// Null is allowed because QApplication::focusWidget() returns null when no widget of the
// application has the focus. An unnamed widget shows up as its class name.
QString Describe(const QWidget* widget)
{
    if (!widget)
        return QStringLiteral("nothing");
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

} // namespace

// Tests of the main window and its dialogs by simulated keys and accessible interfaces. QTest runs
// init() and cleanup() around every test function and every data row, so typed text, focus and the
// recorded URLs of one row do not reach the next.
class KeyboardAccessTest final : public QObject {
    Q_OBJECT
    std::unique_ptr<WindowFixture> f;

    SqlEditor* editor() const { return f->window->widgets().MemoSQL; }
    // Looked up by type on every call, so it gives null if the window has no find bar among its
    // children.
    FindBar* findBar() const { return f->window->findChild<FindBar*>(); }
    // Tests that read QApplication::focusWidget() call this first, since it stays null until the
    // window is active. A failed QVERIFY here leaves only this helper: the test is marked as
    // failed, but its body goes on.
    void activate()
    {
        f->window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f->window.get()));
    }

private Q_SLOTS:
    void init() { f = std::make_unique<WindowFixture>(); }
    void cleanup() { f.reset(); }

    // Each row pairs the object name used to find the widget with the name that must be spoken.
    // The lookup does not need the widget to be visible, so controls on tab pages at the back can
    // be listed too.
    void controlsWithoutCaptionHaveNames_data()
    {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("name");
        QTest::newRow("tree") << "treeInfo"
                              << "Schema";
        QTest::newRow("editor") << "MemoSQL"
                                << "SQL editor";
        QTest::newRow("grid") << "DBGresults"
                              << "Result grid";
        QTest::newRow("messages") << "MemoMsg"
                                  << "Messages";
        QTest::newRow("pascal") << "MemoPas"
                                << "Pascal code";
        QTest::newRow("record frame") << "Bevel1"
                                      << "Records";
        QTest::newRow("arrow") << "Arrow1"
                               << "Progress arrow";
        QTest::newRow("progress") << "ProgressBar1"
                                  << "Schema loading";
        QTest::newRow("tool button") << "sbtnRunQuery"
                                     << "Run query";
        QTest::newRow("refresh") << "sBtnRefresh"
                                 << "Refresh all";
        QTest::newRow("find") << "FindField"
                              << "Find in SQL editor";
    }
    void controlsWithoutCaptionHaveNames()
    {
        QFETCH(QString, objectName);
        QFETCH(QString, name);
        QWidget* widget = f->window->findChild<QWidget*>(objectName);
        // Stops the row when the object name finds nothing and prints that name, so a renamed
        // widget is not mistaken for a wrong spoken name.
        QVERIFY2(widget, qPrintable(objectName));
        QCOMPARE(SpokenName(widget), name);
    }

    // What a screen reader announces beyond names: the tool bar as a tool bar, the record label without
    // the blank its texts begin with, the saved-connection list and its text field by their label.
    void rolesAndNamesOfTheToolBarTheRecordLabelAndTheList()
    {
        const MainWidgets& w = f->window->widgets();
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(w.pQueryTool);
        QCOMPARE(bar->role(), QAccessible::ToolBar);
        QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("Tool bar"));
        // The leading blank is set here on purpose: the next two checks show that it is dropped
        // from the spoken name only and stays in the label's text.
        w.lblRecords->setText(QStringLiteral(" Records: 3"));
        QCOMPARE(SpokenName(w.lblRecords), QStringLiteral("Records: 3"));
        QCOMPARE(w.lblRecords->text(), QStringLiteral(" Records: 3")); // the text itself as it was
        // The dialog is never shown, as accessible names can be read from hidden widgets.
        TFrmConnection dialog(*f->database, f->user, f->window.get());
        // With an entry in the list, the checks below show that the label's caption is spoken as
        // the name, not the entry's text.
        dialog.cmbConnection()->addItem(QStringLiteral("DEMO -h 127.0.0.1"));
        QCOMPARE(SpokenName(dialog.cmbConnection()), QStringLiteral("Existent"));
        QCOMPARE(SpokenName(dialog.cmbConnection()->lineEdit()), QStringLiteral("Existent"));
    }

    // Guards against a spoken name being given by changing something the user sees: tool tips, the
    // button caption with its trailing blanks, and tab captions must stay exactly as they are.
    // Labels and status panels must be read by their current text, not by a fixed name.
    void namesLeaveCaptionsHintsAndTextsAlone()
    {
        const MainWidgets& w = f->window->widgets();
        QCOMPARE(w.MemoSQL->toolTip(), QStringLiteral("Ctrl+R (run query)"));
        QCOMPARE(w.treeInfo->toolTip(), QStringLiteral("DblClick put item or r-click for menu"));
        QCOMPARE(w.DBGresults->toolTip(), QStringLiteral("Click caption to sort"));
        QCOMPARE(w.sBtnRefresh->text(), QStringLiteral("Refresh all       "));
        // A label is read out by what it shows.
        w.lblRecords->setText(QStringLiteral(" 3 records"));
        QCOMPARE(SpokenName(w.lblRecords), QStringLiteral("3 records")); // read without the leading blank
        f->window->setStatusPanel(2, QStringLiteral("Current database: demo@127.0.0.1"));
        QCOMPARE(SpokenName(w.StatusBar1[2]), QStringLiteral("Current database: demo@127.0.0.1"));
        // A splitter's handle 0 is always hidden; handle 1 is the one between its first and second
        // widget.
        QCOMPARE(SpokenName(w.Splitter1->handle(1)), QStringLiteral("Schema and query divider"));
        QCOMPARE(SpokenName(w.Splitter2->handle(1)), QStringLiteral("Editor and results divider"));
        QStringList tabs;
        for (int i = 0; i < w.PageControl1->count(); ++i)
            tabs << w.PageControl1->tabText(i);
        QCOMPARE(tabs, (QStringList{"Result", "Messages", "Pascal code"}));
    }

    // Walks one full round of the focus chain, from the editor back to the editor, then takes one
    // step backwards.
    void focusStartsInTheEditorAndWalksInReadingOrder()
    {
        activate();
        QCOMPARE(Describe(QApplication::focusWidget()), QStringLiteral("MemoSQL"));
        // Tab indents in the editor; Ctrl+Tab leaves it, and leaves the grid whose Tab walks the cells.
        QTest::keyClick(editor(), Qt::Key_Tab);
        // The editor starts empty, so a single tab character proves that the key was typed and did
        // not move the focus.
        QCOMPARE(editor()->text(), QStringLiteral("\t"));
        QCOMPARE(Describe(QApplication::focusWidget()), QStringLiteral("MemoSQL"));
        // Expected stops after leaving the editor, with the editor itself last to close the
        // circle. The first entry is the object name Qt gives to the tab bar inside a tab widget.
        const QStringList forward{
            "qt_tabwidget_tabbar", "DBGresults", "sBtnRefresh",  "treeInfo",       "sbtnRunQuery",
            "sbtnRunStatement",    "sbtnApply",  "sbtnRollback", "sbtnExport",     "sbtnFirst",
            "sbtnPrevious",        "sbtnNext",   "sbtnLast",     "sbtnClearQuery", "sbtnSaveQuery",
            "sbtnOpenQuery",       "MemoSQL"};
        QStringList walked;
        for (qsizetype i = 0; i < forward.size(); ++i) {
            QWidget* from = QApplication::focusWidget();
            // Only the editor and the grid keep a plain Tab for themselves; from the other stops
            // the walk goes on without Ctrl.
            const bool control = from == editor() || from == f->window->widgets().DBGresults;
            QTest::keyClick(from, Qt::Key_Tab, control ? Qt::ControlModifier : Qt::NoModifier);
            walked << Describe(QApplication::focusWidget());
        }
        // Comparing the whole walk at the end lets the failure message name the first stop that
        // differs.
        QCOMPARE(walked, forward);
        // Qt reports Shift+Tab as Key_Backtab with Shift held. One step back from the editor must
        // reach the stop listed just before it.
        QTest::keyClick(editor(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(Describe(QApplication::focusWidget()), QStringLiteral("sbtnOpenQuery"));
    }

    // The page numbers are tab indexes: 0 is "Result", 1 "Messages" and 2 "Pascal code".
    void readOnlyPanesLetTabMoveOn_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("pane");
        QTest::newRow("messages") << 1 << "MemoMsg";
        QTest::newRow("pascal code") << 2 << "MemoPas";
    }
    void readOnlyPanesLetTabMoveOn()
    {
        QFETCH(int, page);
        QFETCH(QString, pane);
        activate();
        // The page has to come to the front before setFocus(), because a hidden widget does not
        // get the focus at once.
        f->window->widgets().PageControl1->setCurrentIndex(page);
        QWidget* widget = f->window->findChild<QWidget*>(pane);
        widget->setFocus();
        QCOMPARE(Describe(QApplication::focusWidget()), pane);
        QTest::keyClick(widget, Qt::Key_Tab);
        // The same stop that follows the grid in the full walk, so every page of the tab widget
        // leads on to the same place.
        QCOMPARE(Describe(QApplication::focusWidget()), QStringLiteral("sBtnRefresh"));
    }

    void f10OpensTheFirstMenu()
    {
        activate();
        QTest::keyClick(editor(), Qt::Key_F10);
        QMenuBar* bar = f->window->menuBar();
        QVERIFY(bar->activeAction());
        QCOMPARE(Caption(bar->activeAction()), QStringLiteral("DB connection"));
        // Polled, since the menu may appear only after further events are handled.
        QTRY_VERIFY(bar->activeAction()->menu()->isVisible());
        QTest::keyClick(bar->activeAction()->menu(), Qt::Key_Escape);
        // Goes through the bar's first action, because activeAction() may be null once the menu
        // has closed.
        QTRY_VERIFY(!bar->actions().first()->menu()->isVisible());
        QCOMPARE(editor()->text(), QString()); // F10 typed nothing
    }

    // Sends Escape to the widget a user would be in, so the key has to travel from there to the
    // dialog: from an edit field in the connection dialog and from the text editor in the
    // definition window.
    void escapeClosesTheDialogs()
    {
        TFrmConnection connection(*f->database, f->user, f->window.get());
        connection.show();
        QVERIFY(QTest::qWaitForWindowExposed(&connection));
        QTest::keyClick(connection.EditUser(), Qt::Key_Escape);
        QVERIFY(!connection.isVisible());
        QCOMPARE(connection.result(), int(QDialog::Rejected)); // as the close box, not "Abort"

        TFrmAbout about(f->user, f->window.get());
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QTest::keyClick(&about, Qt::Key_Escape);
        QVERIFY(!about.isVisible());

        // The definition window's text has the focus; its editor must not keep the key to itself.
        TfrmSpDDL definition(f->window.get());
        definition.setDefinition(QStringLiteral("f"), QStringLiteral("CREATE FUNCTION f() RETURNS int"));
        definition.show();
        QVERIFY(QTest::qWaitForWindowExposed(&definition));
        auto* text = definition.findChild<SqlEditor*>();
        QVERIFY(text);
        text->setFocus();
        QTest::keyClick(text, Qt::Key_Escape);
        QVERIFY(!definition.isVisible());
    }

    // An empty database column stands for a text that matches no saved connection; the test then
    // expects the fields to stay empty and the focus not to move to the password.
    void enterOnASavedConnectionPicksIt_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("database");
        QTest::newRow("as listed") << "DEMO -h 127.0.0.1"
                                   << "demo";
        QTest::newRow("other letter case") << "demo -h 127.0.0.1"
                                           << "demo";
        QTest::newRow("no such connection") << "DEMO -h elsewhere"
                                            << "";
    }
    void enterOnASavedConnectionPicksIt()
    {
        QFETCH(QString, typed);
        QFETCH(QString, database);
        QTemporaryDir folder;
        const QString profiles = folder.filePath(QStringLiteral("sarnuk.cfg"));
        // The section name is what the list shows, and the entries under it fill the fields: my_db
        // gives "demo" and my_user gives "postgres".
        QVERIFY(PutFile(profiles, "[DEMO -h 127.0.0.1]\nmy_user=postgres\nmy_db=demo\nmy_host=127.0.0.1\n"));
        TFrmConnection dialog(*f->database, f->user, f->window.get());
        dialog.SetConfigFile(profiles);
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QCOMPARE(dialog.focusWidget(), dialog.cmbConnection());
        QCOMPARE(dialog.cmbConnection()->currentText(), QStringLiteral("DEMO -h 127.0.0.1"));
        // Replaces the text without choosing an entry, so only the Enter key below can fill the
        // fields.
        dialog.cmbConnection()->setEditText(typed);
        QTest::keyClick(dialog.cmbConnection()->lineEdit(), Qt::Key_Return);
        QCOMPARE(dialog.EditDatabase()->text(), database);
        QCOMPARE(dialog.EditUser()->text(), database.isEmpty() ? QString() : QStringLiteral("postgres"));
        // Compares two truth values, which checks both directions: a match moves the focus to the
        // password field, and an unknown connection must not.
        QCOMPARE(dialog.focusWidget() == dialog.EditPassword(), !database.isEmpty());
        QVERIFY(dialog.isVisible()); // Enter there presses no button
        // Not even an unknown connection may bring up a message.
        QVERIFY(f->user.shown.isEmpty());
    }

    void aboutLinksOpenFromTheKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void aboutLinksOpenFromTheKeyboard()
    {
        QFETCH(int, key);
        TFrmAbout about(f->user, f->window.get());
        about.show();
        QCOMPARE(SpokenName(about.Image1()), QStringLiteral("Tovalin software"));
        QCOMPARE(SpokenName(about.Image2()), QStringLiteral("Qt home page"));
        // The casts give both links one common type, which the braced list needs.
        for (QWidget* link :
             {static_cast<QWidget*>(about.Image1()), static_cast<QWidget*>(about.Label14())}) {
            // A link that Tab cannot reach would still answer the simulated key, so the focus
            // policy is checked separately.
            QVERIFY(link->focusPolicy() & Qt::TabFocus);
            QTest::keyClick(link, Qt::Key(key));
        }
        // Checks order and number as well: one key press on each link opens exactly one address,
        // first the image's and then the label's.
        QCOMPARE(f->user.openedUrls, (QStringList{Links::kMakerSite, Links::kProjectHome}));
    }

    void undoAndRedo_data()
    {
        QTest::addColumn<QKeySequence>("redo");
        QTest::newRow("Ctrl+Y") << QKeySequence(Qt::CTRL | Qt::Key_Y);
        QTest::newRow("Ctrl+Shift+Z") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    }
    void undoAndRedo()
    {
        QFETCH(QKeySequence, redo);
        activate();
        QTest::keyClicks(editor(), QStringLiteral("select 1"));
        // A single Undo must remove all eight typed characters, so continuous typing has to count
        // as one step.
        QTest::keyClick(editor(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(editor()->text(), QString());
        QTest::keySequence(editor(), redo);
        QCOMPARE(editor()->text(), QStringLiteral("select 1"));
    }

    // The text holds three matches, given as line:column from zero: 0:7, 2:6 in capitals and 2:21
    // in the trailing comment. Search therefore ignores case and does not skip SQL comments.
    void findWalksTheMatchesBothWaysAndWraps()
    {
        activate();
        editor()->setText(QStringLiteral("select name\nfrom orders\nwhere NAME <> 'x' -- name"));
        // Puts the caret before the first match, so that the expected order starts at 0:7.
        editor()->setCursorPosition(0, 0);
        QTest::keyClick(editor(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(findBar()->isVisible());
        QCOMPARE(QApplication::focusWidget(), findBar()->field());
        QTest::keyClicks(findBar()->field(), QStringLiteral("name"));
        // Reads the editor's selection as "line:column text", so one comparison checks both the
        // place and the matched spelling.
        auto at = [this] {
            int line = 0, index = 0, lineTo = 0, indexTo = 0;
            editor()->getSelection(&line, &index, &lineTo, &indexTo);
            return QStringLiteral("%1:%2 %3").arg(line).arg(index).arg(editor()->selectedText());
        };
        // Typing alone has already selected the first match; Enter has not been pressed yet.
        QCOMPARE(at(), QStringLiteral("0:7 name"));
        QTest::keyClick(findBar()->field(), Qt::Key_Return);
        QCOMPARE(at(), QStringLiteral("2:6 NAME"));
        QTest::keyClick(findBar()->field(), Qt::Key_F3);
        QCOMPARE(at(), QStringLiteral("2:21 name"));
        QTest::keyClick(findBar()->field(), Qt::Key_Return);
        QCOMPARE(at(), QStringLiteral("0:7 name")); // round the end
        QTest::keyClick(findBar()->field(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(at(), QStringLiteral("2:21 name")); // and back round the start
        QTest::keyClick(findBar()->field(), Qt::Key_Escape);
        QVERIFY(!findBar()->isVisible());
        QCOMPARE(QApplication::focusWidget(), editor());
        // F3 in the editor goes on with the same word.
        QTest::keyClick(editor(), Qt::Key_F3, Qt::ShiftModifier);
        // The selection was left at 2:21, so one step back with Shift+F3 lands on 2:6 although the
        // find bar is closed.
        QCOMPARE(at(), QStringLiteral("2:6 NAME"));
        // None of the search keys may have changed the text.
        QCOMPARE(editor()->text(), QStringLiteral("select name\nfrom orders\nwhere NAME <> 'x' -- name"));
    }

    // The result is checked through the field's accessible description, where a screen reader can
    // pick it up while the focus stays in the field.
    void findSaysWhenThereIsNoMatch()
    {
        activate();
        editor()->setText(QStringLiteral("select 1"));
        QTest::keyClick(editor(), Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(findBar()->field(), QStringLiteral("zz"));
        QCOMPARE(findBar()->field()->accessibleDescription(), QStringLiteral("Not found"));
        QTest::keyClick(findBar()->field(), Qt::Key_Backspace);
        QTest::keyClick(findBar()->field(), Qt::Key_Backspace);
        // Two Backspaces take "zz" to an empty field, and an empty search must not go on saying
        // that nothing was found.
        QCOMPARE(findBar()->field()->accessibleDescription(), QString());
    }
};

TOVALIN_WINDOW_TEST_MAIN(KeyboardAccessTest)
#include "tst_keyboard_access.moc"
