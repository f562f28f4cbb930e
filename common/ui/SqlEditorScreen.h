#pragma once

#include <QByteArray>
#include <QScrollBar>
#include <QStyleOptionSlider>

#include <vector>

class QAbstractScrollArea;
class QsciScintillaBase;

// What the editor's viewport shows, row by row, with everything that decides a row's pixels: the
// line's text and styles, its number, fold levels and markers, indicators, the selection on it, and
// whether a caret is on it. Scintilla paints the whole view again whenever the count of lines changes
// or the view scrolls; two screens, taken before and after a key, tell which rows really changed and
// by how many rows the others moved, so that the editor moves the pixels it has and paints only those.
class EditorScreen final {
public:
    static EditorScreen of(const QsciScintillaBase& editor);

    // The rows to paint again, [first, last) in the rows of `after`, once the pixels shown for `before`
    // have moved up by `moved` rows (down when negative). A line that comes or goes without scrolling the
    // view moves the text of the lines below it but not the margins, whose numbers stay with their rows:
    // the rows `textRows` then show the text that was `textMoved` rows above (below when negative), and
    // only their margins are painted.
    struct Change {
        bool whole = true;
        long moved = 0;
        std::vector<std::pair<int, int>> rows;
        std::pair<int, int> textRows{0, 0};
        long textMoved = 0;
    };
    static Change between(const EditorScreen& before, const EditorScreen& after);

    int lineHeight() const { return lineHeight_; }
    // Where the text begins, right of the margins, in pixels of the viewport.
    int textStart() const { return textStart_; }

private:
    // False where rows do not map one to one onto what decides their pixels (wrapped lines, annotations,
    // a rectangular selection, virtual space, lines that overlap): those views are painted whole.
    bool keyed_ = false;
    // What every row shares: the viewport's size, margins, horizontal scroll, zoom, focus and the like.
    QByteArray look_;
    long top_ = 0;
    long lines_ = 0;
    int lineHeight_ = 1;
    int textStart_ = 0;
    // Rows wholly inside the viewport; a partly shown last row is in rows_ too but its pixels are never
    // moved to where a whole row is shown.
    int wholeRows_ = 0;
    std::vector<QByteArray> rows_;
    std::vector<bool> caret_;
};

// A scroll bar that paints again only when what it shows changed. Scintilla sets the range at every
// change of the count of lines and the value at every scroll; in a long script neither moves the
// slider by a pixel, yet each repaint of the styled bar costs about as much as painting a screen of text.
class SteadyScrollBar final : public QScrollBar {
    Q_OBJECT
public:
    explicit SteadyScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Look {
        QRect slider;
        bool atMinimum = false;
        bool atMaximum = false;
        bool empty = false;
        bool operator==(const Look&) const = default;
    };
    Look look() const;
    Look painted_;
    bool settling_ = false;
};

// QAbstractScrollArea lays its scroll bars out again at every change of a range, and raising them
// there repaints both, whether or not one comes or goes: in a long script a key that adds a line paid
// for two styled bars. The area's own layout then runs only when the bar's range becomes empty or stops
// being empty, which is when the bar shows or hides; where the area has no such step by that name,
// nothing changes.
void LayOutOnlyWhenShownOrHidden(QAbstractScrollArea& area, QScrollBar& bar);
