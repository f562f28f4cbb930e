// Walking, sorting and exporting a result in the window, against the real server.
#include "WindowFixture.h"
#include "support/Files.h"

#include <csignal>
#include <sys/resource.h>

#include <QFile>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QTemporaryDir>

// One database serves the whole run, while each test gets a new window connected to it. A test
// runs a statement with f->run(), calls the handlers of the results page and compares the boxes
// they gave, the current record of QGeneral and the current row of the grid; the last two must
// stay in step.
class ResultsTest final : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> db;
    // Uses the database, so it has to go first: cleanup() drops it after each test, before
    // cleanupTestCase() drops the database.
    std::unique_ptr<WindowFixture> f;
    // Shared by all the tests of the class, so each must use a file name of its own.
    QTemporaryDir folder;

    // Calls the handler directly, without a mouse click. The recorded boxes are cleared first, so
    // the result holds only those of this one call.
    QStringList click(void (ResultsBrowser::*handler)())
    {
        f->user.clear();
        (f->window->results().*handler)();
        return f->user.messages();
    }
    // Row of the grid's current cell, counted from 0, or -1 if there is none.
    int gridRow() const { return f->window->widgets().DBGresults->currentIndex().row(); }
    // Reads the current record of the query and not the grid, so a test can tell when the two
    // drift apart.
    QString current(int field = 0) const { return f->database->QGeneral.asString(field); }

private Q_SLOTS:
    void initTestCase() { db = std::make_unique<TestDatabase>(QStringLiteral("results")); }
    void cleanupTestCase() { db.reset(); }
    void init()
    {
        f = std::make_unique<WindowFixture>();
        f->connectTo(*db);
    }
    void cleanup() { f.reset(); }

    void inertWithoutRows()
    {
        // Before any statement has run; the same handlers are tried below with a result that has a
        // column but no rows.
        for (auto handler : {&ResultsBrowser::sbtnFirstClick, &ResultsBrowser::sbtnPreviousClick,
                             &ResultsBrowser::sbtnNextClick, &ResultsBrowser::sbtnLastClick})
            QCOMPARE(click(handler), QStringList{});
        f->window->results().DBGresultsTitleClick(0);
        f->run(QStringLiteral("select 1 where false"));
        QCOMPARE(click(&ResultsBrowser::sbtnNextClick), QStringList{});
        // Leaves the results page, so that a handler which switched back to it would be noticed.
        f->window->widgets().PageControl1->setCurrentIndex(1);
        click(&ResultsBrowser::sbtnLastClick);
        QCOMPARE(f->page(), 1); // inert handlers do not even switch the page
    }

    void oneRow()
    {
        // Opening a result already counts as standing at its beginning, so the first step back
        // gives the box. The end is different: the first step forward finds no further row and
        // only marks the end, without a box, and the second one reports it.
        f->run(QStringLiteral("select 1 as only"));
        QCOMPARE(click(&ResultsBrowser::sbtnPreviousClick), QStringList{"First rec!"});
        QCOMPARE(click(&ResultsBrowser::sbtnNextClick), QStringList{});
        QCOMPARE(click(&ResultsBrowser::sbtnNextClick), QStringList{"Last rec!"});
    }

    void walkingMovesTheGridAlong()
    {
        f->run(QStringLiteral("select g from generate_series(1, 3) g"));
        QCOMPARE(gridRow(), 0);
        click(&ResultsBrowser::sbtnNextClick);
        QCOMPARE(current(), QStringLiteral("2"));
        QCOMPARE(gridRow(), 1);
        // From row 2 the first step goes to row 1, the second finds nothing before it and only
        // sets the mark, and the third gives the box.
        QCOMPARE(click(&ResultsBrowser::sbtnPreviousClick), QStringList{});
        QCOMPARE(click(&ResultsBrowser::sbtnPreviousClick), QStringList{}); // reaches the first row, sets BOF
        QCOMPARE(click(&ResultsBrowser::sbtnPreviousClick), QStringList{"First rec!"});
        click(&ResultsBrowser::sbtnLastClick);
        QCOMPARE(gridRow(), 2);
        f->window->widgets().PageControl1->setCurrentIndex(1);
        // Going to the last row sets the end mark at once, so a single step is enough for the box
        // here, unlike after walking there. The step also brings the results page back to the
        // front.
        QCOMPARE(click(&ResultsBrowser::sbtnNextClick), QStringList{"Last rec!"});
        QCOMPARE(f->page(), 0);
        click(&ResultsBrowser::sbtnFirstClick);
        QCOMPARE(current(), QStringLiteral("1"));
        // The first-row button likewise sets the beginning mark at once.
        QCOMPARE(click(&ResultsBrowser::sbtnPreviousClick), QStringList{"First rec!"});
        // A row chosen in the grid becomes the current row.
        f->window->widgets().DBGresults->setCurrentIndex(f->database->DSGeneral.index(2, 0));
        QCOMPARE(current(), QStringLiteral("3"));
    }

    // A title click sorts ascending by the clicked column's values and type, by its place.
    void titleClickSortsByTypeAndPlace()
    {
        // The numbers sort differently as text: 9, 10, -1 would end with "9" and not with 10. The
        // two columns named id hold different orders, so looking a column up by its name would
        // sort by the wrong one.
        f->run(
            QStringLiteral("select * from (values (9, 10, 'b'), (10, 2, 'a'), (-1, 9, 'c')) v(id, id, s)"));
        f->window->results().DBGresultsTitleClick(0);
        QCOMPARE(f->database->DSGeneral.index(0, 0).data().toString(), QStringLiteral("-1"));
        QCOMPARE(f->database->DSGeneral.index(2, 0).data().toString(), QStringLiteral("10"));
        f->window->results().DBGresultsTitleClick(1); // the second "id"
        QCOMPARE(f->database->DSGeneral.index(0, 1).data().toString(), QStringLiteral("2"));
        QCOMPARE(f->database->DSGeneral.index(2, 1).data().toString(), QStringLiteral("10"));
        f->window->results().DBGresultsTitleClick(1); // again: still ascending
        QCOMPARE(f->database->DSGeneral.index(0, 1).data().toString(), QStringLiteral("2"));
        // The row with 2 in the second id is (10, 2, 'a'): whole rows have moved, and the current
        // record is the one now on top.
        QCOMPARE(current(2), QStringLiteral("a"));
        // The order does not outlive the result.
        f->run(QStringLiteral("select * from (values (3), (1), (2)) v(n)"));
        QCOMPARE(f->database->DSGeneral.index(0, 0).data().toString(), QStringLiteral("3"));
    }

    // The window repaints during a long sort and may start another statement meanwhile: the sort is
    // then dropped and the new rows show in the server's order.
    void statementRunDuringASortReplacesIt()
    {
        // Enough rows for the sort to call keepResponsive while it is under way; the check of
        // `replaced` below fails if it never does.
        f->run(QStringLiteral("select md5(g::text) as h from generate_series(1, 200000) g"));
        bool replaced = false;
        auto& query = f->database->QGeneral;
        // A copy of the window's own function: it is still called within the replacement and is
        // put back afterwards.
        const auto repaint = query.keepResponsive;
        query.keepResponsive = [&] {
            repaint();
            if (!replaced) {
                // Set before the two calls, since they may repaint in turn and would otherwise
                // start the statement again from inside itself.
                replaced = true;
                f->window->results().DBGresultsTitleClick(0); // ignored while sorting
                f->run(QStringLiteral("select * from (values ('b'), ('a')) v(s)"));
            }
        };
        f->window->results().DBGresultsTitleClick(0);
        // The replacement refers to locals of this test, so it must not stay in the query after
        // they are gone.
        query.keepResponsive = repaint;
        QVERIFY(replaced);
        QCOMPARE(f->database->DSGeneral.rowCount(), 2);
        QCOMPARE(f->database->DSGeneral.index(0, 0).data().toString(), QStringLiteral("b"));
        // A title click is ignored while a sort is marked as running, so a dropped sort has to
        // clear that mark too; the click below proves that sorting works again.
        QVERIFY(!query.sorting());
        f->window->results().DBGresultsTitleClick(0);
        QCOMPARE(f->database->DSGeneral.index(0, 0).data().toString(), QStringLiteral("a"));
    }

    // Columns start five characters wide; a double click on a title's right edge fits that column to its
    // title and values, up to a width that leaves room for the others; "Fit columns" fits them all.
    void fittingColumns()
    {
        QTableView* grid = f->window->widgets().DBGresults;
        QHeaderView* header = grid->horizontalHeader();
        // Three cases: a title wider than its value, a value far too wide to show in full, and a
        // one-letter title over a value of 16 characters.
        f->run(QStringLiteral("select 'x' as customer_name, repeat('w', 2000) as long_value, 'abcdefghijklmnop' as c"));
        const int start = header->sectionSize(0);
        QCOMPARE(header->sectionSize(1), start);
        QVERIFY(header->sectionSizeHint(0) > start); // the title is clipped

        // The last pixel that belongs to the column: a section at 0 that is 50 wide gives x = 49.
        // The position is in the coordinates of the header's viewport, which receives the click.
        const QPoint edge(header->sectionViewportPosition(0) + header->sectionSize(0) - 1, header->height() / 2);
        QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, edge);
        QCOMPARE(header->sectionSize(0), header->sectionSizeHint(0));
        QCOMPARE(header->sectionSize(1), start);
        QCOMPARE(f->database->QGeneral.orderColumn(), -1); // the double click ordered nothing

        // The limit is the larger of 60 digits and half the visible width. With digits 8 pixels
        // wide, a view of 800 gives max(480, 400) = 480 and one of 1200 gives 600.
        const int widest = std::max(60 * grid->fontMetrics().horizontalAdvance(QLatin1Char('0')),
                                    grid->viewport()->width() / 2);
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(header->sectionSize(1), widest);
        QVERIFY(header->sectionSize(2) >= grid->fontMetrics().horizontalAdvance(QStringLiteral("abcdefghijklmnop")));

        // The same command from the grid's own menu; a new order keeps the fitted widths.
        f->run(QStringLiteral("select 'x' as customer_name, 2 as id"));
        // A new statement sets the columns back to their starting width, even for a title that was
        // fitted before.
        QCOMPARE(header->sectionSize(0), start);
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(5, 5), grid->viewport()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(grid->viewport(), &rightClick);
        // Looked up after sendEvent() has returned, so the menu has to open without waiting for a
        // choice; a menu run in a loop of its own would hold the test up here.
        QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QCOMPARE(menu->objectName(), QStringLiteral("pupForDBGresults"));
        QTest::keyClick(menu, Qt::Key_F);
        const int fitted = header->sectionSize(0);
        QVERIFY(fitted > start);
        // Emits the header's signal, standing in for a click on the title "id".
        header->sectionClicked(1);
        QCOMPARE(header->sectionSize(0), fitted);
    }

    // The column that orders the rows carries the ascending mark until the next statement.
    void sortIndicatorFollowsTheOrder()
    {
        QHeaderView* header = f->window->widgets().DBGresults->horizontalHeader();
        f->run(QStringLiteral("select 2 as a, 1 as b union all select 1, 2"));
        QVERIFY(!header->isSortIndicatorShown());
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(1) + 4, header->height() / 2));
        QCOMPARE(current(1), QStringLiteral("1"));
        QVERIFY(header->isSortIndicatorShown());
        QCOMPARE(header->sortIndicatorSection(), 1);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        header->moveSection(1, 0); // the mark goes with the column "a" to its new place
        // Header positions are asked for by logical column, which a move does not change: 0 is
        // still "a", though it is now shown second. The click therefore lands on "a" in its new
        // place and puts its 1 on top.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + 4, header->height() / 2));
        QCOMPARE(header->sortIndicatorSection(), 0);
        QCOMPARE(header->visualIndex(0), 1);
        QCOMPARE(current(0), QStringLiteral("1"));
        f->run(QStringLiteral("select 1 as a"));
        QVERIFY(!header->isSortIndicatorShown());
    }

    void exportMessages()
    {
        f->run(QStringLiteral("select 1 where false"));
        QCOMPARE(click(&ResultsBrowser::sbtnExportClick), QStringList{"Nothing to export."});
        // The result had no rows before either, yet the box now speaks of the connection: that
        // check comes before the one for rows.
        f->database->DBConnection.close();
        QCOMPARE(click(&ResultsBrowser::sbtnExportClick), QStringList{"There is no connection..."});
    }

    void exportWritesTheFileAndReturnsToTheFirstRow()
    {
        f->run(QStringLiteral(
            "select * from (values ('two words', 1.50), ('a;b', 2), ('c', NULL)) v(txt, num)"));
        // Moves off the first row, so that the return to it after the export can be seen.
        click(&ResultsBrowser::sbtnLastClick);
        const QString path = folder.filePath(QStringLiteral("out"));
        f->user.fileAnswers.push_back(path);
        QCOMPARE(click(&ResultsBrowser::sbtnExportClick), QStringList{"Success!"});
        // The question about overwriting is left to the file dialog, which is asked for it in the
        // request.
        QVERIFY(f->user.fileRequests.last().confirmOverwrite);
        QVERIFY(f->user.fileRequests.last().title.isEmpty());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Text with a space or with the separator is put in quotes, 1.50 keeps its last zero, and
        // NULL becomes an empty field, giving "c;". Every line ends with CR LF, the last one too.
        QCOMPARE(file.readAll(), QByteArray("txt;num\r\n\"two words\";1.50\r\n\"a;b\";2\r\nc;\r\n"));
        QCOMPARE(gridRow(), 0);
        QCOMPARE(current(), QStringLiteral("two words"));
        QVERIFY(!f->anyBoxWithWaitCursor());
    }

    void cancelledExportWritesNothing()
    {
        f->run(QStringLiteral("select g from generate_series(1, 3) g"));
        click(&ResultsBrowser::sbtnLastClick);
        // No file answer is queued, so the dialog counts as dismissed. Even then the first row
        // becomes current and the grid has to be attached to the query again.
        QCOMPARE(click(&ResultsBrowser::sbtnExportClick), QStringList{});
        QCOMPARE(gridRow(), 0);
        QVERIFY(!f->database->QGeneral.controlsDisabled());
    }

    void failedExportShowsTheReason_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("a folder") << QDir::tempPath();
        // /dev/full can be opened, but writing to it reports a full disk, so this row fails later
        // than the folder, which cannot be opened as a file.
        QTest::newRow("disk full") << "/dev/full";
    }
    void failedExportShowsTheReason()
    {
        QFETCH(QString, path);
        f->run(QStringLiteral("select g, repeat('x', 1000) from generate_series(1, 200) g"));
        click(&ResultsBrowser::sbtnNextClick);
        f->user.fileAnswers.push_back(path);
        const QStringList boxes = click(&ResultsBrowser::sbtnExportClick);
        QCOMPARE(boxes.size(), 1);
        // The wording comes from the system and differs between the rows, so it is enough that
        // there is a text and that it does not claim success.
        QVERIFY2(!boxes[0].isEmpty() && boxes[0] != QStringLiteral("Success!"), qPrintable(boxes[0]));
        QCOMPARE(gridRow(), 0);
        QVERIFY(!f->database->QGeneral.controlsDisabled());
        QVERIFY(!f->anyBoxWithWaitCursor());
    }

    // A disk that fills up half-way through (here: the file-size limit) must not cost the user the
    // file that was there: it stays byte for byte and no temporary file is left behind.
    void exportFailingMidwayKeepsTheOldFile()
    {
#ifdef Q_OS_LINUX
        const QString path = folder.filePath(QStringLiteral("kept.csv"));
        const QByteArray old = "old;content\r\n";
        QVERIFY(PutFile(path, old));
        // About 500 KB of output against a limit of 100 KB set below, so the limit is reached
        // after roughly a hundred rows.
        f->run(QStringLiteral("select g, repeat('x', 1000) from generate_series(1, 500) g"));
        f->user.fileAnswers.push_back(path);
        rlimit saved{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
        // By default SIGXFSZ ends the process. Once it is ignored, a write past the limit fails
        // with an error that the export can report.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise
        // the soft one again without special rights.
        small.rlim_cur = 100 * 1024;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
        const QStringList boxes = click(&ResultsBrowser::sbtnExportClick);
        // Limit and handler go back before the checks: a failing QCOMPARE leaves the function at
        // once, and the following tests would run under the small limit.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].contains(QStringLiteral("File too large")), qPrintable(boxes[0]));
        QCOMPARE(FileBytes(path), old);
        // Hidden files are listed too; a leftover whose name begins like the target's would show
        // up as a second entry.
        QCOMPARE(QDir(folder.path()).entryList({QStringLiteral("kept*")}, QDir::Files | QDir::Hidden),
                 QStringList{"kept.csv"});
#else
        QFAIL("needs the Linux file-size limit");
#endif
    }
};

TOVALIN_WINDOW_TEST_MAIN(ResultsTest)
#include "tst_results.moc"
