// The window and its dialogs under a dark desktop palette, against the real server: every pane's text
// measured on the rendered pixels against its ground; and the light palette's named colours kept.
#include "WindowFixture.h"

#include "about/ui/UAbout.h"
#include "common/ui/FindBar.h"
#include "common/ui/TableAwareSqlLexer.h"
#include "connection/ui/UConnection.h"
#include "scripting/ui/USpDDL.h"
#include "workbench/ui/HistoryWindow.h"
#include "workbench/ui/PlanCommands.h"
#include "workbench/ui/PlanWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeView>
#include <Qsci/qscilexerpascal.h>
#include <cmath>

namespace {

// A dark palette of the kind the desktop's dark theme hands to Qt.
QPalette DarkPalette()
{
    // Window, Button and AlternateBase share one grey and Base is slightly darker, so panes on
    // either ground are tried. Text on the window grey comes to a ratio of about 10.6, far above
    // the limit, so a failure points to a colour that did not follow the palette.
    const QColor window(0x35, 0x35, 0x35), base(0x2d, 0x2d, 0x2d), text(0xee, 0xee, 0xec);
    // The one-colour constructor works out the whole palette from this grey, so roles not set
    // below still belong to a dark scheme. setColor without a group writes the active, inactive
    // and disabled groups alike.
    QPalette p(window);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, QColor(0x15, 0x53, 0x9e));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x91, 0x91, 0x91));
    return p;
}

// The measurement itself, kept apart from the program's own arithmetic: WCAG 2's relative luminance.
double Luminance(QRgb pixel)
{
    // Undoes the sRGB curve for one channel. For the window grey, 0x35 is 53 / 255 = 0.208, which
    // is above the linear part, so it becomes ((0.208 + 0.055) / 1.055) ^ 2.4, about 0.036.
    auto channel = [](int v) {
        const double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so a pure grey has its channel's value as luminance, black gives 0
    // and white 1. Alpha is not looked at.
    return 0.2126 * channel(qRed(pixel)) + 0.7152 * channel(qGreen(pixel)) + 0.0722 * channel(qBlue(pixel));
}
double Ratio(QRgb a, QRgb b)
{
    // The lighter colour goes on top, so the order of the arguments does not matter. Equal colours
    // give 1, and white on black gives 1.05 / 0.05 = 21, the largest possible. The 0.05 also keeps
    // the divisor from being zero.
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of a painted text: its ground is the commonest colour of the area, its text the pixel
// that stands out most from it (a stroke's core; antialiased edges are fainter).
struct Measured {
    // 1 is the ratio of a colour to itself, which is what an area of a single colour keeps.
    double ratio = 1;
    int textPixels = 0; // pixels that differ from the ground at all: 0 means nothing was painted
};
Measured Measure(QWidget* widget, const QRect& area = {})
{
    // A default-constructed area is null and stands for the whole widget. The loops below go by
    // the image's own size, since on a scaled screen the grabbed picture has more pixels than the
    // area has units.
    const QImage image = widget->grab(area.isNull() ? widget->rect() : area).toImage();
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    // This holds only while the ground covers more pixels than any other single colour. Callers
    // therefore pass areas with enough paper around the text.
    QRgb ground = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            most = it.value(), ground = it.key();
    Measured m;
    // For 100 pixels of ground, 6 of a faint edge and 4 of a stroke's core, textPixels becomes 10
    // and ratio is the core's. Because the strongest pixel decides, anything else painted in the
    // area, such as an icon or a second word, can hide a faint text. Callers have to keep such
    // things out.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.key() == ground)
            continue;
        m.textPixels += it.value();
        m.ratio = std::max(m.ratio, Ratio(it.key(), ground));
    }
    return m;
}

} // namespace

class DarkPaletteTest final : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> db;
    // Connected to db, so it is rebuilt for each test function and gone before db is released.
    std::unique_ptr<WindowFixture> f;
    // The application's palette before the first test changes it. openWindow and cleanup put it
    // back.
    QPalette light;
    QTemporaryDir state; // the history and journals of this test alone

    QString stateFolder() const { return state.filePath(QStringLiteral("tovalin")); }
    // Built under the light palette: the desktop turning dark afterwards must reach every pane.
    void openWindow()
    {
        // Destroys the old window before the palette changes and before the next one is built.
        // Assigning the new fixture alone would construct it while the old one still lived.
        f.reset();
        QApplication::setPalette(light);
        f = std::make_unique<WindowFixture>();
        f->connectTo(*db);
        // Done before the switch, so whatever the refresh puts into the window is also made under
        // the light palette.
        f->window->schemaBrowser().sBtnRefreshClick();
        QApplication::setPalette(DarkPalette());
        // Lets the events the palette change has queued run before anything is grabbed.
        QCoreApplication::processEvents();
    }
    // Every cell with a text in a view's rows, the rows below the top ones included.
    void expectRowsReadable(const QString& pane, QAbstractItemView* view, const QModelIndex& top = {})
    {
        // Walks the model depth first: a row's children are visited right after its first column,
        // before its other columns.
        const QAbstractItemModel* model = view->model();
        for (int row = 0; row < model->rowCount(top); ++row)
            for (int column = 0; column < model->columnCount(top); ++column) {
                const QModelIndex cell = model->index(row, column, top);
                const QString text = cell.data().toString();
                if (text.isEmpty())
                    continue;
                // visualRect is in viewport coordinates, the ones grab needs on the viewport. A
                // row under a collapsed parent has an empty rectangle and is skipped by the height
                // test, as is a row cut off by the edge: with a font 15 high, one showing only 5
                // is left out. Trees must be expanded first for their inner rows to count.
                QRect area = view->visualRect(cell).intersected(view->viewport()->rect());
                if (area.height() < view->fontMetrics().height())
                    continue; // scrolled out of sight
                if (column == 0)
                    area.setLeft(area.left() + 1); // not the branch lines left of it
                expectReadable(pane + QStringLiteral(": ") + text, view->viewport(), area);
                // A failed QVERIFY2 returns only from expectReadable, not from its caller. Without
                // this test the walk would go on and report further cells after the first failure.
                if (QTest::currentTestFailed())
                    return;
                if (column == 0 && model->hasChildren(cell))
                    expectRowsReadable(pane, view, cell);
            }
    }

    void expectReadable(const QString& pane, QWidget* widget, const QRect& area = {})
    {
        const Measured m = Measure(widget, area);
        // Checked before the ratio, since an unpainted area has ratio 1 and would otherwise be
        // reported as poor contrast.
        QVERIFY2(m.textPixels > 0, qPrintable(pane + QStringLiteral(": no text painted")));
        // 4.5 is WCAG's AA minimum for text of normal size. The dark palette's placeholder grey on
        // Base reaches only about 4.37, so an input field must hold real text before it is
        // measured.
        QVERIFY2(m.ratio >= 4.5, qPrintable(QStringLiteral("%1: contrast %2").arg(pane).arg(m.ratio, 0, 'f', 2)));
    }
    // The editor's text area, right of its margins.
    static QRect TextArea(SqlEditor* editor)
    {
        // The margins are drawn inside the viewport, so line numbers would count as text if they
        // were not cut off. With margins of 30 and 12 the area starts at 44.
        int margins = 0;
        for (int i = 0; i < editor->margins(); ++i)
            margins += editor->marginWidth(i);
        QRect area = editor->viewport()->rect();
        area.setLeft(margins + 2);
        area.setHeight(std::min(area.height(), 60)); // the first line and some paper below it
        return area;
    }

private Q_SLOTS:
    void initTestCase()
    {
        light = QApplication::palette();
        QVERIFY(state.isValid());
        // Set before init builds the first window, so that no window of this test starts with
        // another state folder.
        qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
        db = std::make_unique<TestDatabase>(QStringLiteral("darkpalette"));
        // The three rows of items are the ones mainWindowPanes measures in the grid, and the table
        // is also what the plan and history tests query.
        db->exec(QStringLiteral("CREATE DOMAIN posint AS integer CHECK (VALUE > 0);"
                                "CREATE TABLE items(id posint, name text); INSERT INTO items VALUES (1, 'a'), (2, 'b'), (3, 'c');"
                                "CREATE VIEW v_items AS SELECT * FROM items;"
                                "CREATE FUNCTION f() RETURNS int LANGUAGE sql AS 'select 1'"));
    }
    void cleanupTestCase() { db.reset(); }
    // Every test function therefore starts with the dark palette already in force on a window
    // built light.
    void init() { openWindow(); }
    void cleanup()
    {
        f.reset();
        QApplication::setPalette(light);
    }

    void mainWindowPanes()
    {
        const MainWidgets& w = f->window->widgets();
        QTreeWidget* tree = w.treeInfo;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QRect row = tree->visualItemRect(tree->topLevelItem(i));
            // An icon pixel that stands out more than the letters would set the ratio and let an
            // unreadable text pass.
            row.setLeft(row.left() + tree->iconSize().width() + 6); // the text, not the icon
            expectReadable(QStringLiteral("tree: ") + tree->topLevelItem(i)->text(0), tree->viewport(), row);
        }

        // Each kind of word the SQL editor colours, one at a time.
        const QStringList words{"select", "name", "42", "'text'", "-- note", "/* block */", "+", "\"Quoted\"", "items"};
        // Together in one text, the most readable word would decide the ratio for them all.
        for (const QString& word : words) {
            w.MemoSQL->setText(word);
            QCoreApplication::processEvents();
            expectReadable(QStringLiteral("editor: ") + word, w.MemoSQL->viewport(), TextArea(w.MemoSQL));
        }
        w.MemoSQL->setText(QStringLiteral("select"));
        QRect margin = w.MemoSQL->viewport()->rect();
        // The line numbers are the leftmost margin of the viewport, so its width alone cuts them
        // out.
        margin.setWidth(w.MemoSQL->marginWidth(0));
        expectReadable(QStringLiteral("editor: line numbers"), w.MemoSQL->viewport(), margin);

        QCOMPARE(f->run(QStringLiteral("select id, name from items order by id")), QStringList{});
        QTableView* grid = w.DBGresults;
        // A selected or current cell would be measured on the highlight colour instead of the
        // grid's own ground.
        grid->clearSelection();
        grid->setCurrentIndex({});
        QCoreApplication::processEvents();
        for (int row = 0; row < 3; ++row)
            expectReadable(QStringLiteral("grid row %1").arg(row), grid->viewport(),
                           grid->visualRect(f->database->DSGeneral.index(row, 1)));
        // The first section's rectangle, in the coordinates of the header's viewport.
        expectReadable(QStringLiteral("grid title"), grid->horizontalHeader()->viewport(),
                       QRect(grid->horizontalHeader()->sectionViewportPosition(0), 0,
                             grid->horizontalHeader()->sectionSize(0), grid->horizontalHeader()->height()));
        expectReadable(QStringLiteral("record label"), w.lblRecords);
        expectReadable(QStringLiteral("status bar"), w.StatusBar1[1]);

        f->run(QStringLiteral("create temp table t(a int)"));
        w.PageControl1->setCurrentIndex(1);
        QCoreApplication::processEvents();
        expectReadable(QStringLiteral("messages"), w.MemoMsg->viewport());

        w.PageControl1->setCurrentIndex(2);
        for (const QString& word : {u"begin"_qs, u"abc"_qs, u"42"_qs, u"'text'"_qs, u":="_qs, u"{ note }"_qs}) {
            w.MemoPas->setText(word);
            QCoreApplication::processEvents();
            expectReadable(QStringLiteral("pascal: ") + word, w.MemoPas->viewport(), TextArea(w.MemoPas));
        }
    }

    void dialogs()
    {
        // Unlike the panes of the window, these dialogs are built when the palette is already
        // dark. Being local objects, they are gone before cleanup destroys the window.
        TFrmConnection connection(*f->database, f->user, f->window.get());
        connection.show();
        connection.cmbConnection()->setEditText(QStringLiteral("DEMO -h 127.0.0.1"));
        connection.EditUser()->setText(QStringLiteral("postgres"));
        connection.EditDatabase()->setText(QStringLiteral("demo"));
        connection.EditHost()->setText(QStringLiteral("127.0.0.1"));
        QCoreApplication::processEvents();
        expectReadable(QStringLiteral("connection: saved connection"), connection.cmbConnection());
        for (QLineEdit* field : {connection.EditUser(), connection.EditDatabase(), connection.EditHost()})
            expectReadable(QStringLiteral("connection: ") + field->objectName(), field);
        for (QLabel* label : connection.findChildren<QLabel*>())
            expectReadable(QStringLiteral("connection label: ") + label->text(), label);

        TFrmAbout about(f->user, f->window.get());
        about.show();
        QCoreApplication::processEvents();
        // An empty label paints nothing and would fail as having no text.
        for (QLabel* label : about.findChildren<QLabel*>())
            if (!label->text().isEmpty())
                expectReadable(QStringLiteral("about: ") + label->text(), label);

        TfrmSpDDL definition(f->window.get());
        definition.show();
        SqlEditor* memo = definition.findChild<SqlEditor*>();
        QVERIFY(memo);
        for (const QString& word : {u"CREATE"_qs, u"'text'"_qs, u"-- note"_qs}) {
            memo->setText(word);
            QCoreApplication::processEvents();
            expectReadable(QStringLiteral("definition: ") + word, memo->viewport(), TextArea(memo));
        }
    }

    // The editor's find bar when nothing matches: its red ground under the palette's text.
    void findBarNotFound()
    {
        SqlEditor* editor = f->window->widgets().MemoSQL;
        editor->setText(QStringLiteral("select 1"));
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier);
        auto* bar = f->window->findChild<FindBar*>();
        QVERIFY(bar && bar->field()->isVisible());
        QTest::keyClicks(bar->field(), QStringLiteral("nowhere"));
        QTest::keyClick(bar->field(), Qt::Key_Return);
        // Makes sure the search has failed, since otherwise the field's ordinary ground would be
        // measured.
        QCOMPARE(bar->field()->accessibleDescription(), QStringLiteral("Not found"));
        QCoreApplication::processEvents();
        expectReadable(QStringLiteral("find bar, not found"), bar->field());
    }

    // The plan window (Shift+F7) and the history window (Ctrl+H), reached by their keys.
    void planWindow()
    {
        const MainWidgets& w = f->window->widgets();
        w.MemoSQL->setText(QStringLiteral("select i.name, count(*) from items i join items j on j.id = i.id group by i.name"));
        w.MemoSQL->setFocus();
        QTest::keyClick(w.MemoSQL, Qt::Key_F7, Qt::ShiftModifier);
        QTRY_VERIFY(!f->window->plans().windows().isEmpty());
        PlanWindow* plan = f->window->plans().windows().last();
        QTRY_VERIFY(plan->isVisible());
        // Collapsed rows have no rectangle and would be passed over unmeasured.
        plan->tree()->expandAll();
        QCoreApplication::processEvents();
        // With no rows at all, the walk below would pass without measuring anything.
        QVERIFY(plan->properties()->topLevelItemCount() > 0); // the first node's, selected as it opens
        expectRowsReadable(QStringLiteral("plan properties"), plan->properties());
        // Only after the properties, which belong to the selected node, have been measured. The
        // plan's rows are then read on their normal ground, not on the highlight.
        plan->tree()->selectionModel()->clear();
        QCoreApplication::processEvents();
        expectRowsReadable(QStringLiteral("plan"), plan->tree());
        expectReadable(QStringLiteral("plan summary"), plan->summary());
        expectReadable(QStringLiteral("plan: Copy as text"), plan->copyButton());
        QHeaderView* header = plan->tree()->header();
        expectReadable(QStringLiteral("plan titles"), header->viewport(),
                       QRect(header->sectionViewportPosition(0), 0, header->sectionSize(0), header->height()));
    }

    void historyWindow()
    {
        // A history that is no database: the window's problem line says so, in its own colour.
        f.reset();
        // The window is closed first, and the damaged file must be in place before openWindow
        // builds the next one. Removing the folder also drops what earlier tests recorded, so the
        // count of 2 below holds.
        QDir(stateFolder()).removeRecursively();
        QDir().mkpath(stateFolder());
        QFile damaged(QDir(stateFolder()).filePath(QStringLiteral("history.sqlite")));
        QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // 15 bytes 300 times over make 4500, well beyond the 100 bytes of an SQLite header, and
        // they do not start with its signature.
        damaged.write(QByteArray("not a database\n").repeated(300));
        damaged.close();
        openWindow();
        f->run(QStringLiteral("select id from items"));
        f->run(QStringLiteral("select name from items"));
        f->window->history().flush();
        QTest::keyClick(f->window->widgets().MemoSQL, Qt::Key_H, Qt::ControlModifier);
        HistoryWindow& history = f->window->historyWindow();
        QTRY_VERIFY(history.isVisible());
        // Exactly the two statements run above: the history still works in spite of the damaged
        // file.
        QTRY_COMPARE(history.model().rowCount(), 2);
        QVERIFY(history.problemLabel()->isVisible());
        expectReadable(QStringLiteral("history: problem line"), history.problemLabel());

        // Moves from the search field to an entry, whose whole text then fills the pane measured
        // next.
        QTest::keyClick(history.searchField(), Qt::Key_Down);
        QVERIFY(!history.textPane()->toPlainText().isEmpty());
        expectReadable(QStringLiteral("history: whole text"), history.textPane()->viewport());
        // Follows the text pane's check, which needs an entry selected. The list is then measured
        // without a highlight.
        history.list()->selectionModel()->clear();
        QCoreApplication::processEvents();
        expectRowsReadable(QStringLiteral("history"), history.list());
        // Both statements contain this word. It also gives the field real text in place of any
        // placeholder.
        QTest::keyClicks(history.searchField(), QStringLiteral("items"));
        QCoreApplication::processEvents();
        expectReadable(QStringLiteral("history: search field"), history.searchField());
        expectReadable(QStringLiteral("history: keeping box"), history.keepingBox());
        for (QPushButton* button : history.findChildren<QPushButton*>())
            expectReadable(QStringLiteral("history: ") + button->text(), button);
        QTabBar* tabs = history.pages()->tabBar();
        for (int i = 0; i < tabs->count(); ++i)
            expectReadable(QStringLiteral("history tab: ") + tabs->tabText(i), tabs, tabs->tabRect(i));

        // The second page is brought to the front so that its rows are laid out before they are
        // measured.
        history.pages()->setCurrentIndex(1);
        QCoreApplication::processEvents();
        expectRowsReadable(QStringLiteral("history: editor texts"), history.keptTexts());
    }

    // Back to the light palette: the colours the window names, exactly.
    void lightPaletteKeepsTheNamedColours()
    {
        // init has left the window dark, so this also tests the way back: colours adjusted for the
        // dark ground must return to their exact values.
        QApplication::setPalette(light);
        QCoreApplication::processEvents();
        const MainWidgets& w = f->window->widgets();
        QVERIFY(w.treeInfo->styleSheet().contains(QStringLiteral("color: navy;")));
        QCOMPARE(w.lblRecords->styleSheet(), QStringLiteral("color: navy;"));
        QCOMPARE(w.MemoMsg->styleSheet(), QStringLiteral("color: navy;"));
        QCOMPARE(w.DBGresults->palette().color(QPalette::Base), QColor(192, 192, 192));
        QCOMPARE(w.SynSQLSyn1->color(TableAwareSqlLexer::KeywordSet5), QColor(0, 0, 128));
        QCOMPARE(w.SynPasSyn1->color(QsciLexerPascal::Identifier), QColor(Qt::red));
        QCOMPARE(w.SynPasSyn1->color(QsciLexerPascal::Number), QColor(Qt::blue));
        QCOMPARE(w.SynPasSyn1->paper(QsciLexerPascal::Number), QColor(Qt::white));
        TFrmConnection connection(*f->database, f->user, f->window.get());
        QCOMPARE(connection.EditHost()->styleSheet(), QStringLiteral("color: blue;"));
        QApplication::setActiveWindow(f->window.get());
        QTest::keyClick(w.MemoSQL, Qt::Key_H, Qt::ControlModifier);
        // Compares the style alone, so no damaged history is needed here.
        QCOMPARE(f->window->historyWindow().problemLabel()->styleSheet(), QStringLiteral("color: maroon;"));
        auto* bar = f->window->findChild<FindBar*>();
        QVERIFY(bar);
        // The search has to fail again, as the red ground belongs to that state.
        QTest::keyClick(w.MemoSQL, Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(bar->field(), QStringLiteral("nowhere"));
        QTest::keyClick(bar->field(), Qt::Key_Return);
        QCOMPARE(bar->field()->styleSheet(), QStringLiteral("QLineEdit { background: #f6c9c9; }"));
    }
};

TOVALIN_WINDOW_TEST_MAIN(DarkPaletteTest)
#include "tst_dark_palette.moc"
