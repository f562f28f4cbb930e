// The main window as it opens: its captions, hints, menus and pages; Ctrl+R; the workspace, the
// clipboard at close, the locator file and the general error display.
#include "WindowFixture.h"

#include "app/GeneralError.h"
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

namespace {
QStringList Captions(const QMenu* menu)
{
    QStringList captions;
    for (const QAction* action : menu->actions())
        captions.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return captions;
}
} // namespace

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
        QCOMPARE(menus.size(), 3);
        QCOMPARE(menus[0]->text(), QStringLiteral("DB connection"));
        QCOMPARE(Captions(menus[0]->menu()), (QStringList{"New connection", "-", "Quit"}));
        QCOMPARE(menus[0]->menu()->actions()[0]->statusTip(), QStringLiteral("New connection"));
        QCOMPARE(menus[1]->text(), QStringLiteral("Tools"));
        QCOMPARE(Captions(menus[1]->menu()),
                 (QStringList{"PSQL console", "-", "Backup DB (create sql)", "Compressed backup", "-",
                              "Restore compressed backup"}));
        QCOMPARE(menus[2]->text(), QStringLiteral("Help"));
        QCOMPARE(Captions(menus[2]->menu()), (QStringList{"PostgreSQL online doc", "-", "About"}));
        QCOMPARE(Captions(w.pupForMemoSQL), (QStringList{"Get pascal code", "-", "Copy to clipboard"}));

        const QList<QPair<QToolButton*, QString>> buttons{{w.sbtnRunQuery, "Run query"},
                                                          {w.sbtnApply, "Commit"},
                                                          {w.sbtnRollback, "Cancel updates"},
                                                          {w.sbtnExport, "Export to CSV"},
                                                          {w.sbtnFirst, "First"},
                                                          {w.sbtnPrevious, "Previous"},
                                                          {w.sbtnNext, "Next"},
                                                          {w.sbtnLast, "Last"},
                                                          {w.sbtnClearQuery, "Clear query"},
                                                          {w.sbtnSaveQuery, "Save query"},
                                                          {w.sbtnOpenQuery, "Load query"}};
        int previousX = -1;
        for (const auto& [button, hint] : buttons) {
            QCOMPARE(button->toolTip(), hint);
            QCOMPARE(button->size(), QSize(55, 41));
            QVERIFY(!button->icon().isNull());
            const int x = button->mapTo(&w, QPoint()).x();
            QVERIFY2(x > previousX, qPrintable(hint)); // left to right in the given order
            previousX = x;
        }
        QCOMPARE(w.sBtnRefresh->text(), QStringLiteral("Refresh all       "));
        QCOMPARE(w.sBtnRefresh->toolTip(), QStringLiteral("Refresh all"));
        QCOMPARE(w.treeInfo->toolTip(), QStringLiteral("DblClick put item or r-click for menu"));
        QCOMPARE(w.MemoSQL->toolTip(), QStringLiteral("Ctrl+R (run query)"));
        QCOMPARE(w.DBGresults->toolTip(), QStringLiteral("Click caption to sort"));
        QCOMPARE(w.DBGresults->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(w.MemoPas->isReadOnly());
        QCOMPARE(w.PageControl1->count(), 3);
        QCOMPARE(w.PageControl1->tabText(0), QStringLiteral("Result"));
        QCOMPARE(w.PageControl1->tabText(1), QStringLiteral("Messages"));
        QCOMPARE(w.PageControl1->tabText(2), QStringLiteral("Pascal code"));
        QCOMPARE(w.PageControl1->currentIndex(), 0);
        QCOMPARE(w.StatusBar1.size(), 3);
        QCOMPARE(w.StatusBar1[0]->width(), 470);
        QCOMPARE(w.StatusBar1[1]->width(), 150);
        QCOMPARE(w.StatusBar1[2]->width(), 250);
        QVERIFY(!w.StatusBar1[1]->text().isEmpty());
        QVERIFY(w.ProgressBar1->isHidden());
        QVERIFY(w.MemoSQL->marginWidth(0) > 0); // line numbers
        QVERIFY(w.MemoSQL->folding() != QsciScintilla::NoFoldStyle);
        QCOMPARE(w.ImageList1.size(), 12);
        QVERIFY(w.lblRecords->text().isEmpty());
    }

    void hintOfWhatIsUnderTheMouseGoesToTheFirstPanel()
    {
        WindowFixture f;
        QStatusTipEvent tip(QStringLiteral("Run query"));
        QCoreApplication::sendEvent(f.window.get(), &tip);
        QCOMPARE(f.window->statusPanel(0), QStringLiteral("Run query"));
    }

    void ctrlROnlyRunsTheQuery_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("text");
        QTest::newRow("ctrl+r") << int(Qt::Key_R) << int(Qt::ControlModifier)
                                << QStringList{"There is no connection..."} << "";
        QTest::newRow("r") << int(Qt::Key_R) << int(Qt::NoModifier) << QStringList{} << "r";
        QTest::newRow("ctrl+e") << int(Qt::Key_E) << int(Qt::ControlModifier) << QStringList{} << "";
    }
    void ctrlROnlyRunsTheQuery()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QStringList, boxes);
        QFETCH(QString, text);
        WindowFixture f;
        f.window->MemoSQL->setFocus();
        QTest::keyClick(f.window->MemoSQL, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(f.user.messages(), boxes);
        QCOMPARE(f.window->MemoSQL->text(), text);
    }

    void clearWorkspaceEmptiesPanesOnly()
    {
        WindowFixture f;
        TfrmMain& w = *f.window;
        w.MemoSQL->setText(QStringLiteral("select 1"));
        w.MemoMsg->setPlainText(QStringLiteral("report"));
        w.MemoPas->replaceText(QStringLiteral("sql_query:= 'x ' +"));
        w.lblRecords->setText(QStringLiteral(" Records: 3"));
        w.PageControl1->setCurrentIndex(2);
        w.ClearWorkspace();
        QVERIFY(w.MemoSQL->text().isEmpty());
        QVERIFY(w.MemoMsg->toPlainText().isEmpty());
        QVERIFY(w.MemoPas->text().isEmpty());
        QVERIFY(w.lblRecords->text().isEmpty());
        QCOMPARE(w.PageControl1->currentIndex(), 0);
        QVERIFY(w.MemoPas->isReadOnly());
    }

    void closingEmptiesTheClipboard()
    {
        WindowFixture f;
        f.user.clipboard = QStringLiteral("left by the user");
        f.window->close();
        QCOMPARE(f.user.clipboard, QString());
    }

    void locatorFile()
    {
        QTemporaryDir folder;
        const QString previous = QDir::currentPath();
        QDir::setCurrent(folder.path());
        WindowFixture f;
        QVERIFY(f.window->ConfigFile.isEmpty());
        QFile locator(QStringLiteral("cfg_file.cfg"));
        QVERIFY(locator.open(QIODevice::WriteOnly));
        locator.write("/some/where/sarnuk.cfg\r\nsecond line ignored\r\n");
        locator.close();
        f.window->LoadConfigPath();
        QCOMPARE(f.window->ConfigFile, QStringLiteral("/some/where/sarnuk.cfg"));
        QDir::setCurrent(previous);
        QVERIFY(f.user.shown.isEmpty());
    }

    // A failure no handler caught ends only that command: the display shows its text, and after OK
    // the program goes on.
    void generalErrorDisplay()
    {
        WindowFixture f;
        auto* app = static_cast<TovalinApplication*>(qApp);
        app->setInteraction(&f.user);
        bool killed = false;
        app->onKill = [&] { killed = true; };

        QTimer::singleShot(0, f.window.get(),
                           [] { throw DbError(QStringLiteral("ERROR:  relation \"x\" does not exist")); });
        QTRY_COMPARE(f.user.shown.size(), 1);
        QCOMPARE(f.user.shown[0].kind, QStringLiteral("okCancel"));
        QCOMPARE(f.user.shown[0].text,
                 QStringLiteral("ERROR:  relation \"x\" does not exist\n\nPress OK to ignore "
                                "and risk data corruption.\nPress Cancel to kill the program."));
        QVERIFY(!killed);

        f.user.okCancelAnswers.push_back(false);
        QTimer::singleShot(0, f.window.get(), [] { throw std::runtime_error("boom"); });
        QTRY_VERIFY(killed);
        app->setInteraction(nullptr);
    }

    void treeMenusHaveEveryItem()
    {
        WindowFixture f;
        TfrmMain& w = *f.window;
        QCOMPARE(Captions(w.pupForTbls),
                 (QStringList{"Get info", "-", "Drop table", "-", "Scrip for selected table",
                              "Script to clipboard", "-", "Truncate table", "Truncate cascaded"}));
        const QStringList sub{"Select", "Delete", "Insert", "Update"};
        QCOMPARE(Captions(w.pupForTbls->actions()[4]->menu()), sub);
        QCOMPARE(Captions(w.pupForTbls->actions()[5]->menu()), sub);
        QCOMPARE(Captions(w.pupForViews), (QStringList{"Get info", "-", "View data", "-", "Drop view"}));
        QCOMPARE(Captions(w.pupForFunctions), QStringList{"Get info"});
        QCOMPARE(Captions(w.pupForDomain), QStringList{"Constraint info"});
    }
};

TOVALIN_WINDOW_TEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
