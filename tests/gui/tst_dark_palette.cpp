// The window and its dialogs under a dark desktop palette, against the real server: every pane's text
// measured on the rendered pixels against its ground; and the light palette's named colours kept.
#include "WindowFixture.h"

#include "about/ui/UAbout.h"
#include "common/ui/TableAwareSqlLexer.h"
#include "connection/ui/UConnection.h"
#include "scripting/ui/USpDDL.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QStatusBar>
#include <QTableView>
#include <Qsci/qscilexerpascal.h>
#include <cmath>

namespace {

// A dark palette of the kind the desktop's dark theme hands to Qt.
QPalette DarkPalette()
{
    const QColor window(0x35, 0x35, 0x35), base(0x2d, 0x2d, 0x2d), text(0xee, 0xee, 0xec);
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
    auto channel = [](int v) {
        const double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(pixel)) + 0.7152 * channel(qGreen(pixel)) + 0.0722 * channel(qBlue(pixel));
}
double Ratio(QRgb a, QRgb b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of a painted text: its ground is the commonest colour of the area, its text the pixel
// that stands out most from it (a stroke's core; antialiased edges are fainter).
struct Measured {
    double ratio = 1;
    int textPixels = 0; // pixels that differ from the ground at all: 0 means nothing was painted
};
Measured Measure(QWidget* widget, const QRect& area = {})
{
    const QImage image = widget->grab(area.isNull() ? widget->rect() : area).toImage();
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb ground = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            most = it.value(), ground = it.key();
    Measured m;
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
    std::unique_ptr<WindowFixture> f;
    QPalette light;

    void expectReadable(const QString& pane, QWidget* widget, const QRect& area = {})
    {
        const Measured m = Measure(widget, area);
        QVERIFY2(m.textPixels > 0, qPrintable(pane + QStringLiteral(": no text painted")));
        QVERIFY2(m.ratio >= 4.5, qPrintable(QStringLiteral("%1: contrast %2").arg(pane).arg(m.ratio, 0, 'f', 2)));
    }
    // The editor's text area, right of its margins.
    static QRect TextArea(SqlEditor* editor)
    {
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
        db = std::make_unique<TestDatabase>(QStringLiteral("darkpalette"));
        db->exec(QStringLiteral("CREATE DOMAIN posint AS integer CHECK (VALUE > 0);"
                                "CREATE TABLE items(id posint, name text); INSERT INTO items VALUES (1, 'a'), (2, 'b'), (3, 'c');"
                                "CREATE VIEW v_items AS SELECT * FROM items;"
                                "CREATE FUNCTION f() RETURNS int LANGUAGE sql AS 'select 1'"));
    }
    void cleanupTestCase() { db.reset(); }
    void init()
    {
        // Built under the light palette: the desktop turning dark afterwards must reach every pane.
        QApplication::setPalette(light);
        f = std::make_unique<WindowFixture>();
        f->connectTo(*db);
        f->window->schemaBrowser().sBtnRefreshClick();
        QApplication::setPalette(DarkPalette());
        QCoreApplication::processEvents();
    }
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
            row.setLeft(row.left() + tree->iconSize().width() + 6); // the text, not the icon
            expectReadable(QStringLiteral("tree: ") + tree->topLevelItem(i)->text(0), tree->viewport(), row);
        }

        // Each kind of word the SQL editor colours, one at a time.
        const QStringList words{"select", "name", "42", "'text'", "-- note", "/* block */", "+", "\"Quoted\"", "items"};
        for (const QString& word : words) {
            w.MemoSQL->setText(word);
            QCoreApplication::processEvents();
            expectReadable(QStringLiteral("editor: ") + word, w.MemoSQL->viewport(), TextArea(w.MemoSQL));
        }
        w.MemoSQL->setText(QStringLiteral("select"));
        QRect margin = w.MemoSQL->viewport()->rect();
        margin.setWidth(w.MemoSQL->marginWidth(0));
        expectReadable(QStringLiteral("editor: line numbers"), w.MemoSQL->viewport(), margin);

        QCOMPARE(f->run(QStringLiteral("select id, name from items order by id")), QStringList{});
        QTableView* grid = w.DBGresults;
        grid->clearSelection();
        grid->setCurrentIndex({});
        QCoreApplication::processEvents();
        for (int row = 0; row < 3; ++row)
            expectReadable(QStringLiteral("grid row %1").arg(row), grid->viewport(),
                           grid->visualRect(f->database->DSGeneral.index(row, 1)));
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

    // Back to the light palette: the colours the window names, exactly.
    void lightPaletteKeepsTheNamedColours()
    {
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
    }
};

TOVALIN_WINDOW_TEST_MAIN(DarkPaletteTest)
#include "tst_dark_palette.moc"
