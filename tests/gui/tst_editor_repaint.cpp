// The editor paints again only the rows a key or the wheel changed and moves the pixels of the others:
// after each change here the pixels shown must be exactly those of a repaint of the whole view.
#include "WindowFixture.h"

#include <QClipboard>
#include <QScreen>
#include <QWheelEvent>

#include <functional>

namespace {

using Sci = QsciScintillaBase;

// Taking both arguments as long settles which SendScintilla overload is called: a bare 0 handed to
// it directly could also match the overloads that take a pointer.
long Send(SqlEditor& editor, unsigned int message, long wParam = 0, long lParam = 0)
{
    return editor.SendScintilla(message, static_cast<unsigned long>(wParam), lParam);
}

// Lines of statements with a folded-comment block every few lines, so that the fold margin has boxes.
QString Script(int lines, bool endsWithBreak = true)
{
    // Lines are counted from 0, as Scintilla counts them, so a line's number modulo 9 tells what
    // it holds. 3 opens a comment, 4 is a statement inside it and 5 closes it: the blocks stand at
    // 3 to 5, 102 to 104, 111 to 113 and 291 to 293. The cases below pick their lines by this, so
    // a changed period would quietly change what they test.
    QStringList text;
    for (int i = 0; i < lines; ++i) {
        if (i % 9 == 3)
            text << QStringLiteral("/* a comment");
        else if (i % 9 == 5)
            text << QStringLiteral("   ends here */");
        else
            text << QStringLiteral("select id, 'name %1' from customers where id = %1;").arg(i);
    }
    return text.join(QStringLiteral("\r\n")) + (endsWithBreak ? QStringLiteral("\r\n") : QString());
}

// Counts rows as displayed, which equal document lines while nothing above is folded or wrapped.
// With row 100 at the top and 30 rows on screen it returns 129.
long LastShownLine(SqlEditor& editor)
{
    return Send(editor, Sci::SCI_GETFIRSTVISIBLELINE) + Send(editor, Sci::SCI_LINESONSCREEN) - 1;
}

void CaretAtEndOfLine(SqlEditor& editor, long line)
{
    // The line end position lies before the break, so Return here leaves the line's text whole and
    // Delete takes the break and joins the next line. SCI_GOTOPOS also drops the selection and
    // scrolls the caret into view if need be.
    Send(editor, Sci::SCI_GOTOPOS, Send(editor, Sci::SCI_GETLINEENDPOSITION, line));
}

// A 300-line script shown from its line 100, where every row has lines above and below it.
void MiddleOfTheView(SqlEditor& editor)
{
    // The text goes in before the scroll, since there must be 100 lines to scroll past. The caret
    // is not placed here: the callers do that, on a line already in view where the scroll must
    // hold.
    editor.setText(Script(300));
    Send(editor, Sci::SCI_SETFIRSTVISIBLELINE, 100);
}

// Shows `first` at the top with the caret at the end of the last line shown.
void AtLastShownLine(SqlEditor& editor, long first)
{
    // The scroll must come first, because the last line shown is worked out from the first.
    Send(editor, Sci::SCI_SETFIRSTVISIBLELINE, first);
    CaretAtEndOfLine(editor, LastShownLine(editor));
}

void Key(SqlEditor& editor, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(&editor, Qt::Key(key), modifiers);
}

void Wheel(SqlEditor& editor, int delta)
{
    // The viewport receives the event because it is the widget that shows the text; its centre
    // keeps the position clear of the edges.
    QWidget* view = editor.viewport();
    const QPointF at(view->width() / 2.0, view->height() / 2.0);
    // The pixel delta is left null, so the angle delta decides the distance. A notch is 120, so at
    // three lines a notch -40 scrolls one line down and 120 scrolls three lines up.
    QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // sendEvent delivers before it returns and does not take ownership, so an event on the stack
    // is enough.
    QApplication::sendEvent(view, &wheel);
}

// The union of what a widget paints while it lives.
class PaintedRegion final : public QObject {
public:
    // Recording starts with construction, so earlier paints do not count. QObject drops the filter
    // when this object is destroyed.
    explicit PaintedRegion(QWidget* widget) { widget->installEventFilter(this); }
    QRegion region;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            region |= static_cast<QPaintEvent*>(event)->region();
        // False lets the event go on to the widget; true would swallow the paint that is being
        // measured.
        return false;
    }
};

// One row of the test. The two steps are kept apart so that the view can be painted in full
// between them and the recording sees the change alone.
struct Case {
    // Becomes the data row's tag, by which a single case can be run.
    const char* name;
    // Runs in a fresh window and must leave the caret, scroll position and marks as the change
    // needs them.
    std::function<void(SqlEditor&)> setUp;
    // Must alter the text or the first visible line, or leave a selection; otherwise the test
    // fails.
    std::function<void(SqlEditor&)> change;
    // What the row path leaves to a repaint of the whole view: a jump, a wider margin, a view scrolled
    // sideways, wrapped lines, a scroll together with lines that went.
    bool paintsWhole = false;
};

const std::vector<Case>& Cases()
{
    // Built once and kept, so the indexes made by the data function still fit when the test looks
    // them up.
    static const std::vector<Case> cases = {
        {"Return at the end",
         [](SqlEditor& e) {
             // The trailing break puts the caret on an empty last line, where Return adds a line.
             e.setText(Script(300));
             Send(e, Sci::SCI_DOCUMENTEND);
         },
         [](SqlEditor& e) { Key(e, Qt::Key_Return); }},
        {"Backspace at the end",
         [](SqlEditor& e) {
             // The caret stands on the empty last line, so Backspace takes the break before it and
             // the text goes from 301 lines to 300.
             e.setText(Script(300));
             Send(e, Sci::SCI_DOCUMENTEND);
         },
         [](SqlEditor& e) { Key(e, Qt::Key_Backspace); }},
        {"Return at the last line shown",
         [](SqlEditor& e) {
             e.setText(Script(300));
             AtLastShownLine(e, 100);
         },
         [](SqlEditor& e) { Key(e, Qt::Key_Return); }},
        {"Delete at the last line shown",
         [](SqlEditor& e) {
             e.setText(Script(300));
             AtLastShownLine(e, 100);
         },
         [](SqlEditor& e) { Key(e, Qt::Key_Delete); }},
        {"Backspace at the start of the first line shown",
         [](SqlEditor& e) {
             MiddleOfTheView(e);
             Send(e, Sci::SCI_GOTOPOS, Send(e, Sci::SCI_POSITIONFROMLINE, 100));
         },
         [](SqlEditor& e) { Key(e, Qt::Key_Backspace); }, true},
        {"paste of three lines at the last line shown",
         [](SqlEditor& e) {
             e.setText(Script(300));
             AtLastShownLine(e, 100);
             // Two breaks add two lines, and the comment opened in the second one also changes the
             // style of text below the paste.
             QGuiApplication::clipboard()->setText(QStringLiteral("one\r\ntwo /* open\r\nthree"));
         },
         [](SqlEditor& e) { Key(e, Qt::Key_V, Qt::ControlModifier); }},
        {"Down at the last line shown",
         [](SqlEditor& e) {
             e.setText(Script(300));
             AtLastShownLine(e, 100);
         },
         [](SqlEditor& e) { Key(e, Qt::Key_Down); }},
        {"Up at the first line shown",
         [](SqlEditor& e) {
             MiddleOfTheView(e);
             Send(e, Sci::SCI_GOTOPOS, Send(e, Sci::SCI_POSITIONFROMLINE, 100) + 3);
         },
         [](SqlEditor& e) { Key(e, Qt::Key_Up); }},
        {"Ctrl+End from a few lines above the end",
         [](SqlEditor& e) {
             e.setText(Script(300));
             AtLastShownLine(e, 280);
         },
         [](SqlEditor& e) { Key(e, Qt::Key_End, Qt::ControlModifier); }},
        {"Ctrl+End from the top", [](SqlEditor& e) { e.setText(Script(300)); },
         [](SqlEditor& e) { Key(e, Qt::Key_End, Qt::ControlModifier); }, true},
        {"the wheel by one line",
         [](SqlEditor& e) {
             e.setText(Script(300));
             AtLastShownLine(e, 100);
         },
         [](SqlEditor& e) { Wheel(e, -40); }},
        {"the wheel by a notch upwards",
         [](SqlEditor& e) {
             e.setText(Script(300));
             AtLastShownLine(e, 100);
         },
         [](SqlEditor& e) { Wheel(e, 120); }},
        {"a selection that grows across the scroll",
         [](SqlEditor& e) {
             e.setText(Script(300));
             AtLastShownLine(e, 100);
             const long caret = Send(e, Sci::SCI_GETCURRENTPOS);
             // The anchor goes 7 characters into the line four above the last one shown and the
             // caret stays put, so Shift+Down extends a selection whose rows are already painted
             // and have to move with the scroll.
             Send(e, Sci::SCI_SETSEL, Send(e, Sci::SCI_POSITIONFROMLINE, LastShownLine(e) - 4) + 7, caret);
         },
         [](SqlEditor& e) { Key(e, Qt::Key_Down, Qt::ShiftModifier); }},
        {"the line numbers widen at 1000 lines",
         [](SqlEditor& e) {
             // Without a trailing break there are 999 lines; Return makes the thousandth, whose
             // number needs a fourth digit, and a wider margin shifts the text of the rows
             // sideways.
             e.setText(Script(999, false));
             Send(e, Sci::SCI_DOCUMENTEND);
         },
         [](SqlEditor& e) { Key(e, Qt::Key_Return); }, true},
        {"Return in the middle of the view",
         [](SqlEditor& e) {
             MiddleOfTheView(e);
             CaretAtEndOfLine(e, 105);
         },
         [](SqlEditor& e) { Key(e, Qt::Key_Return); }},
        {"Backspace joining two lines in the middle of the view",
         [](SqlEditor& e) {
             MiddleOfTheView(e);
             Send(e, Sci::SCI_GOTOPOS, Send(e, Sci::SCI_POSITIONFROMLINE, 102));
         },
         [](SqlEditor& e) { Key(e, Qt::Key_Backspace); }},
        {"paste of three lines in the middle of the view",
         [](SqlEditor& e) {
             MiddleOfTheView(e);
             CaretAtEndOfLine(e, 102);
             QGuiApplication::clipboard()->setText(QStringLiteral("\r\none\r\ntwo"));
         },
         [](SqlEditor& e) { Key(e, Qt::Key_V, Qt::ControlModifier); }},
        {"Delete of three selected lines in the middle of the view",
         [](SqlEditor& e) {
             MiddleOfTheView(e);
             Send(e, Sci::SCI_SETSEL, Send(e, Sci::SCI_POSITIONFROMLINE, 101), Send(e, Sci::SCI_POSITIONFROMLINE, 104));
         },
         [](SqlEditor& e) { Key(e, Qt::Key_Delete); }},
        {"Return in the middle above the mark of a statement that ran",
         [](SqlEditor& e) {
             MiddleOfTheView(e);
             // SCI_INDICATORFILLRANGE fills whichever indicator is current, so this has to precede
             // it.
             Send(e, Sci::SCI_SETINDICATORCURRENT, 8);
             const long from = Send(e, Sci::SCI_POSITIONFROMLINE, 108) + 4;
             Send(e, Sci::SCI_INDICATORFILLRANGE, from, 12);
             CaretAtEndOfLine(e, 105);
         },
         [](SqlEditor& e) { Key(e, Qt::Key_Return); }},
        {"Return in the middle above an error mark, which it clears",
         [](SqlEditor& e) {
             MiddleOfTheView(e);
             Send(e, Sci::SCI_SETINDICATORCURRENT, 9);
             Send(e, Sci::SCI_INDICATORFILLRANGE, Send(e, Sci::SCI_POSITIONFROMLINE, 110) + 4, 12);
             CaretAtEndOfLine(e, 105);
         },
         [](SqlEditor& e) { Key(e, Qt::Key_Return); }},
        {"Return in the middle above a folded comment",
         [](SqlEditor& e) {
             e.setText(Script(300));
             Send(e, Sci::SCI_COLOURISE, 0, -1);
             Send(e, Sci::SCI_FOLDLINE, 111, Sci::SC_FOLDACTION_CONTRACT);
             Send(e, Sci::SCI_SETFIRSTVISIBLELINE, 100);
             CaretAtEndOfLine(e, 102);
         },
         [](SqlEditor& e) { Key(e, Qt::Key_Return); }},
        {"paste() of two lines in the middle of the view",
         [](SqlEditor& e) {
             MiddleOfTheView(e);
             CaretAtEndOfLine(e, 105);
             QGuiApplication::clipboard()->setText(QStringLiteral("\r\none\r\ntwo"));
         },
         [](SqlEditor& e) { e.paste(); }},
        {"Ctrl+Z of a Return in the middle of the view",
         [](SqlEditor& e) {
             MiddleOfTheView(e);
             CaretAtEndOfLine(e, 105);
             // This Return belongs to the set-up: it is painted before recording starts, and the
             // undo then has a line to take out.
             Key(e, Qt::Key_Return);
         },
         [](SqlEditor& e) { Key(e, Qt::Key_Z, Qt::ControlModifier); }},
        {"Ctrl+Shift+Z of a Backspace in the middle of the view",
         [](SqlEditor& e) {
             MiddleOfTheView(e);
             Send(e, Sci::SCI_GOTOPOS, Send(e, Sci::SCI_POSITIONFROMLINE, 106));
             Key(e, Qt::Key_Backspace);
             Key(e, Qt::Key_Z, Qt::ControlModifier);
         },
         [](SqlEditor& e) { Key(e, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }},
        {"Return after an opening comment in the middle",
         [](SqlEditor& e) {
             MiddleOfTheView(e);
             CaretAtEndOfLine(e, 102);
         },
         [](SqlEditor& e) { Key(e, Qt::Key_Return); }},
        {"Ctrl+A in a short script",
         [](SqlEditor& e) {
             // Ctrl+A changes no text, so it is the selection left behind that satisfies the
             // test's check that something changed.
             e.setText(Script(8));
             Send(e, Sci::SCI_GOTOPOS, 5);
         },
         [](SqlEditor& e) { Key(e, Qt::Key_A, Qt::ControlModifier); }},
        {"an opened comment restyles the rows below",
         [](SqlEditor& e) {
             MiddleOfTheView(e);
             // A statement line: the comment runs down to the next comment's end, seven lines below.
             Send(e, Sci::SCI_GOTOPOS, Send(e, Sci::SCI_POSITIONFROMLINE, 106));
         },
         [](SqlEditor& e) { QTest::keyClicks(&e, QStringLiteral("/*")); }},
        {"Return at the end of a line scrolled sideways",
         [](SqlEditor& e) {
             // The long tail lands on the last line because the script has no trailing break. The
             // caret at its end scrolls the view sideways, and Return brings it back to the left.
             e.setText(Script(300, false) + QStringLiteral(" -- ") + QString(300, QLatin1Char('x')));
             Send(e, Sci::SCI_DOCUMENTEND);
         },
         [](SqlEditor& e) { Key(e, Qt::Key_Return); }, true},
        {"an error mark that the change clears",
         [](SqlEditor& e) {
             e.setText(Script(300));
             Send(e, Sci::SCI_DOCUMENTEND);
             Send(e, Sci::SCI_SETINDICATORCURRENT, 9);
             const long from = Send(e, Sci::SCI_POSITIONFROMLINE, 290);
             Send(e, Sci::SCI_INDICATORFILLRANGE, from, Send(e, Sci::SCI_GETLENGTH) - from);
         },
         [](SqlEditor& e) { Key(e, Qt::Key_Return); }},
        {"a folded comment above the caret",
         [](SqlEditor& e) {
             e.setText(Script(300));
             Send(e, Sci::SCI_DOCUMENTEND);
             Send(e, Sci::SCI_COLOURISE, 0, -1);
             Send(e, Sci::SCI_FOLDLINE, 291, Sci::SC_FOLDACTION_CONTRACT);
         },
         [](SqlEditor& e) { Key(e, Qt::Key_Return); }},
        {"two keys before one paint",
         [](SqlEditor& e) {
             e.setText(Script(300));
             AtLastShownLine(e, 100);
         },
         [](SqlEditor& e) {
             // Both arrive before the window paints.
             for (int key : {Qt::Key_Return, Qt::Key_Down, Qt::Key_Return}) {
                 // Sent directly, with no event loop running in between, so paints that are queued
                 // stay queued until the test settles. Return carries the text "\r", as a typed
                 // key would.
                 QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier,
                                 key == Qt::Key_Return ? QStringLiteral("\r") : QString());
                 QApplication::sendEvent(&e, &press);
             }
         }},
        {"keys in the middle of the view before one paint",
         [](SqlEditor& e) {
             MiddleOfTheView(e);
             CaretAtEndOfLine(e, 101);
         },
         [](SqlEditor& e) {
             // Each moves the text below the caret while the rows the one before asked for wait.
             for (int key : {Qt::Key_Return, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return, Qt::Key_Up, Qt::Key_Backspace}) {
                 QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier,
                                 key == Qt::Key_Return ? QStringLiteral("\r") : QString());
                 QApplication::sendEvent(&e, &press);
             }
         }},
        {"a checkered fold margin",
         [](SqlEditor& e) {
             // Two strongly different colours make a pattern in the margin that shows at once if
             // moved pixels fall out of step with freshly painted ones.
             e.setFoldMarginColors(Qt::red, Qt::blue);
             e.setText(Script(300));
             Send(e, Sci::SCI_DOCUMENTEND);
         },
         [](SqlEditor& e) { Key(e, Qt::Key_Return); }},
        {"wrapped lines",
         [](SqlEditor& e) {
             e.setWrapMode(QsciScintilla::WrapWord);
             // The script ends with a break, so the 800 letters form one word on a line of their
             // own, too long for a row, and one document line takes several rows.
             e.setText(Script(300) + QString(40, QLatin1Char('w')).repeated(20));
             Send(e, Sci::SCI_DOCUMENTEND);
         },
         [](SqlEditor& e) { Key(e, Qt::Key_Return); }, true},
        {"Return at the start of the text", [](SqlEditor& e) { e.setText(Script(300)); },
         [](SqlEditor& e) { Key(e, Qt::Key_Return); }},
    };
    return cases;
}

} // namespace

// Runs the cases one by one: set up, let the paints finish, record the change's paints, then
// compare the window's pixels with those after a full repaint.
class TestEditorRepaint : public QObject {
    Q_OBJECT
    std::unique_ptr<WindowFixture> f;

    // Valid between init() and cleanup() only, since the window owns the editor.
    SqlEditor& editor() { return *f->window->widgets().MemoSQL; }

    static void settle()
    {
        // Several short waits let a paint that queues further work have that work done too.
        for (int i = 0; i < 3; ++i)
            QTest::qWait(5);
    }

    // The viewport's pixels as the window holds them, not painted anew as QWidget::grab() would.
    QImage shown()
    {
        // The grab is made on the whole window, so the viewport's corner is mapped to window
        // coordinates to cut out its part.
        QWidget* view = editor().viewport();
        const QPoint at = view->mapTo(f->window.get(), QPoint());
        return view->screen()
            ->grabWindow(f->window->winId(), at.x(), at.y(), view->width(), view->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

private slots:
    void init()
    {
        // QTest calls init() before each data row, so colours, wrap mode and folds set by one case
        // cannot reach the next.
        f = std::make_unique<WindowFixture>();
        f->window->resize(1200, 800);
        f->window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f->window.get()));
        editor().setFocus();
        // A caret that does not blink, so that two pictures of it agree.
        Send(editor(), Sci::SCI_SETCARETPERIOD, 0);
        settle();
    }
    void cleanup() { f.reset(); }

    void changeShowsWhatAWholeRepaintShows_data()
    {
        QTest::addColumn<int>("index");
        // The column holds an index because a Case, with its std::function members, is not a type
        // QTest knows how to store.
        for (std::size_t i = 0; i < Cases().size(); ++i)
            QTest::newRow(Cases()[i].name) << int(i);
    }
    void changeShowsWhatAWholeRepaintShows()
    {
        QFETCH(int, index);
        const Case& c = Cases()[std::size_t(index)];
        SqlEditor& e = editor();
        c.setUp(e);
        // The set-up's own paints must be over before recording starts, or they would count as the
        // change's.
        settle();
        // Without focus the caret is not drawn, and the comparison would say nothing about the
        // rows it leaves and enters.
        QVERIFY(e.SendScintilla(Sci::SCI_GETFOCUS));
        // Taken after the set-up, so that the later check sees the effect of the change alone.
        const long top = Send(e, Sci::SCI_GETFIRSTVISIBLELINE);
        const QString before = e.allText();
        PaintedRegion painted(e.viewport());
        c.change(e);
        settle();
        // Whatever painted the whole view after the change would hide what the rows' own paint left.
        QCOMPARE((QRegion(e.viewport()->rect()) - painted.region).isEmpty(), c.paintsWhole);
        qDebug("GRAB"); const QImage afterChange = shown();
        // repaint() paints at once, replacing the pixels under test, so the first picture has to
        // be taken before it.
        e.viewport()->repaint();
        const QImage whole = shown();
        // Two failed grabs would both be null and compare equal, and the test would pass without
        // having seen a pixel.
        QVERIFY(!whole.isNull());
        // The cases are meant to change the view: a change that did nothing would prove nothing.
        QVERIFY(Send(e, Sci::SCI_GETFIRSTVISIBLELINE) != top || e.allText() != before ||
                Send(e, Sci::SCI_GETSELECTIONEMPTY) == 0);
        if (afterChange != whole) {
            // Walks down to the first pixel row that differs. Divided by the line height, it tells
            // which text row is wrong: y = 45 at height 15 is the fourth row, the height test
            // coming first so that the walk stops at the bottom.
            int row = 0;
            while (row < whole.height() &&
                   afterChange.copy(0, row, whole.width(), 1) == whole.copy(0, row, whole.width(), 1))
                ++row;
            QFAIL(qPrintable(
                QStringLiteral("the pixels differ from a repaint of the whole view, first at y = %1 "
                               "(line height %2)")
                    .arg(row)
                    .arg(Send(e, Sci::SCI_TEXTHEIGHT, 0))));
        }
    }
};

TOVALIN_WINDOW_TEST_MAIN(TestEditorRepaint)
#include "tst_editor_repaint.moc"
