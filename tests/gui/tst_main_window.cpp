// The main window as it opens: its captions, hints, menus and pages; Ctrl+R; the workspace, the
// clipboard at close, the locator file and the general error display.
#include "WindowFixture.h"

#include "common/GeneralError.h"
#include "db/DbError.h"

#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <Qsci/qscilexerpascal.h>

namespace {
// Gives one string per action in menu order, with "-" for each separator, so a single list
// comparison pins wording, order and grouping at once. A submenu appears only as the caption of
// its parent action; its own entries need a second call on that action's menu().
QStringList Captions(const QMenu* menu)
{
    QStringList captions;
    for (const QAction* action : menu->actions())
        captions.append(action->isSeparator() ? QStringLiteral("-") : Caption(action));
    return captions;
}
} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the one it is named after. Every test builds its own window, so whatever one of them types,
// clears or closes does not reach the next.
class MainWindowTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void captionsAndHints()
    {
        WindowFixture f;
        TfrmMain& w = *f.window;
        QCOMPARE(w.windowTitle(), QStringLiteral("Tovalin PostgreSQL query builder"));
        QCOMPARE(qApp->applicationDisplayName(), QStringLiteral("Tovalin"));

        const QList<QAction*> menus = w.menuBar()->actions();
        // A failed QCOMPARE returns from the slot, so the indexes 0 to 3 used below are in range
        // once this has passed.
        QCOMPARE(menus.size(), 4);
        QCOMPARE(Caption(menus[0]), QStringLiteral("DB connection"));
        // The extra parentheses around a braced list are for the preprocessor: without them the
        // commas between the items would split the macro's arguments. A list of one item does
        // without them.
        QCOMPARE(Captions(menus[0]->menu()), (QStringList{"New connection", "-", "Quit"}));
        QCOMPARE(menus[0]->menu()->actions()[0]->statusTip(), QStringLiteral("New connection"));
        // The menu of our own commands.
        QCOMPARE(Caption(menus[1]), QStringLiteral("Query"));
        // In a Qt menu the text after the tab is drawn in the shortcut column. It is part of the
        // compared caption, so changing it in the menu means changing it here.
        QCOMPARE(Captions(menus[1]->menu()), (QStringList{"Run statement\tCtrl+Enter", "-", "Explain", "Explain analyze"}));
        QCOMPARE(Caption(menus[2]), QStringLiteral("Tools"));
        // The described items first; the program's own ("Query history") follow after a separator.
        QCOMPARE(Captions(menus[2]->menu()).mid(0, 6),
                 (QStringList{"PSQL console", "-", "Backup DB (create sql)", "Compressed backup", "-",
                              "Restore compressed backup"}));
        // The first six entries were compared above. Matching everything from index 6 on also
        // proves the menu ends there, at eight entries with the separators counted.
        QCOMPARE(Captions(menus[2]->menu()).mid(6), (QStringList{"-", "Query history"}));
        QCOMPARE(Caption(menus[3]), QStringLiteral("Help"));
        QCOMPARE(Captions(menus[3]->menu()), (QStringList{"PostgreSQL online doc", "-", "About"}));
        QCOMPARE(Captions(w.widgets().pupForMemoSQL),
                 (QStringList{"Get pascal code", "-", "Copy to clipboard"}));

        // The order of the pairs matters as well as the hints: the loop below expects the buttons
        // on screen from left to right in this same order.
        const QList<QPair<QToolButton*, QString>> buttons{{w.widgets().sbtnRunQuery, "Run query"},
                                                          {w.widgets().sbtnRunStatement,
                                                           "Run the statement at the caret or the selection "
                                                           "(Ctrl+Enter)"},
                                                          {w.widgets().sbtnApply, "Commit"},
                                                          {w.widgets().sbtnRollback, "Cancel updates"},
                                                          {w.widgets().sbtnExport, "Export to CSV"},
                                                          {w.widgets().sbtnFirst, "First"},
                                                          {w.widgets().sbtnPrevious, "Previous"},
                                                          {w.widgets().sbtnNext, "Next"},
                                                          {w.widgets().sbtnLast, "Last"},
                                                          {w.widgets().sbtnClearQuery, "Clear query"},
                                                          {w.widgets().sbtnSaveQuery, "Save query"},
                                                          {w.widgets().sbtnOpenQuery, "Load query"}};
        // Starts below zero so that a first button at x = 0 still passes the strict comparison.
        int previousX = -1;
        for (const auto& [button, hint] : buttons) {
            QCOMPARE(button->toolTip(), hint);
            QCOMPARE(button->size(), QSize(55, 41));
            QVERIFY(!button->icon().isNull());
            // Mapped to the window because x() is relative to the parent widget, and positions are
            // comparable only in one common coordinate system.
            const int x = button->mapTo(&w, QPoint()).x();
            QVERIFY2(x > previousX, qPrintable(hint)); // left to right in the given order
            previousX = x;
        }
        // The trailing spaces belong to the button's text and are compared too; the hint on the
        // next line has none.
        QCOMPARE(w.widgets().sBtnRefresh->text(), QStringLiteral("Refresh all       "));
        QCOMPARE(w.widgets().sBtnRefresh->toolTip(), QStringLiteral("Refresh all"));
        QCOMPARE(w.widgets().treeInfo->toolTip(), QStringLiteral("DblClick put item or r-click for menu"));
        QCOMPARE(w.widgets().MemoSQL->toolTip(), QStringLiteral("Ctrl+R (run query)"));
        QCOMPARE(w.widgets().DBGresults->toolTip(), QStringLiteral("Click caption to sort"));
        QCOMPARE(w.widgets().DBGresults->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(w.widgets().MemoPas->isReadOnly());
        QCOMPARE(w.widgets().PageControl1->count(), 3);
        QCOMPARE(w.widgets().PageControl1->tabText(0), QStringLiteral("Result"));
        QCOMPARE(w.widgets().PageControl1->tabText(1), QStringLiteral("Messages"));
        QCOMPARE(w.widgets().PageControl1->tabText(2), QStringLiteral("Pascal code"));
        QCOMPARE(w.widgets().PageControl1->currentIndex(), 0);
        QCOMPARE(w.widgets().StatusBar1.size(), 3);
        QCOMPARE(w.widgets().StatusBar1[0]->width(), 470);
        QCOMPARE(w.widgets().StatusBar1[1]->width(), 150);
        QCOMPARE(w.widgets().StatusBar1[2]->width(), 250);
        QVERIFY(!w.widgets().StatusBar1[1]->text().isEmpty());
        // isHidden() is true only for a widget that was itself hidden, whereas !isVisible() would
        // also hold when just its window is not on screen.
        QVERIFY(w.widgets().ProgressBar1->isHidden());
        QVERIFY(w.widgets().MemoSQL->marginWidth(0) > 0); // line numbers
        QVERIFY(w.widgets().MemoSQL->folding() != QsciScintilla::NoFoldStyle);
        QCOMPARE(w.schemaBrowser().ImageList1().size(), 12);
        QVERIFY(w.widgets().lblRecords->text().isEmpty());
    }

    void hintOfWhatIsUnderTheMouseGoesToTheFirstPanel()
    {
        WindowFixture f;
        // Qt sends this event when the mouse enters an action or widget with a status tip. Sending
        // it directly needs no mouse, and sendEvent returns only after it is handled, so the panel
        // can be read at once.
        QStatusTipEvent tip(QStringLiteral("Run query"));
        QCoreApplication::sendEvent(f.window.get(), &tip);
        QCOMPARE(f.window->statusPanel(0), QStringLiteral("Run query"));
    }

    void ctrlROnlyRunsTheQuery_data()
    {
        // Key and modifiers travel as plain ints and are cast back to the Qt types at the key
        // click. "boxes" holds the messages the user should get, "text" what the editor should
        // contain afterwards.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("text");
        // With no connection open, the message is the sign that the query run was attempted. The
        // empty text shows that the shortcut did not also type an "r".
        QTest::newRow("ctrl+r") << int(Qt::Key_R) << int(Qt::ControlModifier)
                                << QStringList{"There is no connection..."} << "";
        QTest::newRow("r") << int(Qt::Key_R) << int(Qt::NoModifier) << QStringList{} << "r";
        // Another Ctrl combination must neither run the query nor leave a character in the editor.
        QTest::newRow("ctrl+e") << int(Qt::Key_E) << int(Qt::ControlModifier) << QStringList{} << "";
    }
    void ctrlROnlyRunsTheQuery()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QStringList, boxes);
        QFETCH(QString, text);
        WindowFixture f;
        f.window->widgets().MemoSQL->setFocus();
        QTest::keyClick(f.window->widgets().MemoSQL, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(f.user.messages(), boxes);
        QCOMPARE(f.window->widgets().MemoSQL->text(), text);
    }

    void clearWorkspaceEmptiesPanesOnly()
    {
        WindowFixture f;
        TfrmMain& w = *f.window;
        // Each pane gets content first, and the page is moved off the first tab, so the checks
        // after ClearWorkspace() cannot pass merely because nothing was ever there.
        w.widgets().MemoSQL->setText(QStringLiteral("select 1"));
        w.widgets().MemoMsg->setPlainText(QStringLiteral("report"));
        w.widgets().MemoPas->replaceText(QStringLiteral("sql_query:= 'x ' +"));
        w.widgets().lblRecords->setText(QStringLiteral(" Records: 3"));
        w.widgets().PageControl1->setCurrentIndex(2);
        w.workbench().ClearWorkspace();
        QVERIFY(w.widgets().MemoSQL->text().isEmpty());
        QVERIFY(w.widgets().MemoMsg->toPlainText().isEmpty());
        QVERIFY(w.widgets().MemoPas->text().isEmpty());
        QVERIFY(w.widgets().lblRecords->text().isEmpty());
        QCOMPARE(w.widgets().PageControl1->currentIndex(), 0);
        // Emptying the Pascal pane must not leave it open for typing.
        QVERIFY(w.widgets().MemoPas->isReadOnly());
    }

    // What the first screen does not show (the pages behind the first tab, the text colours of the
    // empty tree and record label) gets its looks as soon as something shows it, even before the
    // window's first paint, or else just after that paint.
    void unshownPartsAreFinishedWhenFirstShown_data()
    {
        QTest::addColumn<QString>("shownBy");
        QTest::newRow("a page behind the first tab") << "page";
        QTest::newRow("the tree's first item") << "tree";
        QTest::newRow("the record label's first text") << "label";
        QTest::newRow("the window's first paint") << "paint";
    }
    void unshownPartsAreFinishedWhenFirstShown()
    {
        QFETCH(QString, shownBy);
        ScriptedInteraction user;
        TDMdb database;
        // Built without the fixture so that each row decides what happens to the window; only the
        // "paint" row calls show(). The user and the database are declared before the window, so
        // they are destroyed after it.
        TfrmMain w(user);
        w.bindDatabase(database);
        const MainWidgets& parts = w.widgets();
        if (shownBy == QLatin1String("page")) {
            parts.PageControl1->setCurrentIndex(2);
        } else if (shownBy == QLatin1String("tree")) {
            // The tree takes ownership of the item.
            parts.treeInfo->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("Tables")}));
        } else if (shownBy == QLatin1String("label")) {
            parts.lblRecords->setText(QStringLiteral(" Records: 1"));
            // grab() renders the label into a pixmap, which makes it paint although its window was
            // never shown.
            parts.lblRecords->grab(); // painted
        } else {
            w.show();
            // The first paint comes through the event loop, so this row has to wait. The other
            // rows go straight to the checks below, which demands that their trigger has finished
            // the work by the time it returns.
            QTRY_VERIFY(parts.MemoPas->lexer() == parts.SynPasSyn1);
        }
        // All four looks are checked in every row, whichever part was the trigger: showing the
        // tree's first item, for example, must also have given the Pascal page its lexer.
        QVERIFY(parts.MemoPas->lexer() == parts.SynPasSyn1);
        QCOMPARE(parts.MemoMsg->styleSheet(), QStringLiteral("color: navy;"));
        QCOMPARE(parts.treeInfo->styleSheet(),
                 QStringLiteral("QTreeWidget { color: navy; } QTreeWidget::item { height: 18px; }"));
        QCOMPARE(parts.lblRecords->styleSheet(), QStringLiteral("color: navy;"));
    }

    void closingEmptiesTheClipboard()
    {
        WindowFixture f;
        // This is the clipboard of the scripted user, a plain string, so the test does not touch
        // the desktop's own.
        f.user.clipboard = QStringLiteral("left by the user");
        f.window->close();
        QCOMPARE(f.user.clipboard, QString());
    }

    void locatorFile()
    {
        QTemporaryDir folder;
        const QString previous = QDir::currentPath();
        // Set before the window is built, because the locator file is looked up by a relative
        // name. In the new, empty folder there is none, hence the empty ConfigFile() at first.
        QDir::setCurrent(folder.path());
        WindowFixture f;
        QVERIFY(f.window->connection().ConfigFile().isEmpty());
        QFile locator(QStringLiteral("cfg_file.cfg"));
        QVERIFY(locator.open(QIODevice::WriteOnly));
        // Only the first line counts, and its ending must go completely: a carriage return left at
        // the end of the path would fail the comparison below.
        locator.write("/some/where/sarnuk.cfg\r\nsecond line ignored\r\n");
        locator.close();
        f.window->connection().LoadConfigPath();
        QCOMPARE(f.window->connection().ConfigFile(), QStringLiteral("/some/where/sarnuk.cfg"));
        // Goes back before the temporary folder is removed at the end of the test.
        QDir::setCurrent(previous);
        QVERIFY(f.user.shown.isEmpty());
    }

    // A failure no handler caught ends only that command: the display shows its text, and after OK
    // the program goes on.
    void generalErrorDisplay()
    {
        WindowFixture f;
        // The cast is unchecked, so the test relies on the running application object being a
        // TovalinApplication.
        auto* app = static_cast<TovalinApplication*>(qApp);
        app->setInteraction(&f.user);
        bool killed = false;
        // Replaces the real kill with a flag, so that choosing Cancel can be observed while the
        // test process lives on.
        app->onKill = [&] { killed = true; };

        // Thrown from a timer so that the exception rises out of an event handler, as a failing
        // command's would. Thrown directly, it would leave the test function instead of reaching
        // the application's display.
        QTimer::singleShot(0, f.window.get(),
                           [] { throw DbError(QStringLiteral("ERROR:  relation \"x\" does not exist")); });
        QTRY_COMPARE(f.user.shown.size(), 1);
        QCOMPARE(f.user.shown[0].kind, QStringLiteral("okCancel"));
        QCOMPARE(f.user.shown[0].text,
                 QStringLiteral("ERROR:  relation \"x\" does not exist\n\nPress OK to ignore "
                                "and risk data corruption.\nPress Cancel to kill the program."));
        // No answer was queued for this first box and the program was not killed, so the scripted
        // user's reply counted as OK.
        QVERIFY(!killed);

        // false stands for Cancel and must be queued before the box opens. The second failure is a
        // plain std::runtime_error, which shows that the display is not limited to database
        // errors.
        f.user.okCancelAnswers.push_back(false);
        QTimer::singleShot(0, f.window.get(), [] { throw std::runtime_error("boom"); });
        QTRY_VERIFY(killed);
        // The scripted user belongs to the fixture and dies with it, while the application lives
        // on, so the pointer is taken back here.
        app->setInteraction(nullptr);
    }

    void treeMenusHaveEveryItem()
    {
        WindowFixture f;
        TfrmMain& w = *f.window;
        QCOMPARE(Captions(w.widgets().pupForTbls),
                 (QStringList{"Get info", "-", "Drop table", "-", "Scrip for selected table",
                              "Script to clipboard", "-", "Truncate table", "Truncate cascaded"}));
        const QStringList sub{"Select", "Delete", "Insert", "Update"};
        // Indexes count separators too: "Get info" is 0, "Drop table" 2, and the two script
        // entries with submenus are 4 and 5. An entry inserted above them shifts both numbers.
        QCOMPARE(Captions(w.widgets().pupForTbls->actions()[4]->menu()), sub);
        QCOMPARE(Captions(w.widgets().pupForTbls->actions()[5]->menu()), sub);
        QCOMPARE(Captions(w.widgets().pupForViews),
                 (QStringList{"Get info", "-", "View data", "-", "Drop view"}));
        QCOMPARE(Captions(w.widgets().pupForFunctions), QStringList{"Get info"});
        QCOMPARE(Captions(w.widgets().pupForDomain), QStringList{"Constraint info"});
    }
};

// The class with Q_OBJECT is defined in this .cpp and not in a header, so the moc output has to be
// included after it.
TOVALIN_WINDOW_TEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
