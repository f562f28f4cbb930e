#include "common/ui/SqlEditorScreen.h"

#include <Qsci/qsciscintillabase.h>

#include <QAbstractScrollArea>
#include <QStyle>

#include <algorithm>

namespace {

using Sci = QsciScintillaBase;

void Put(QByteArray& key, long value)
{
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The indicators that hold any run at all: the others cannot colour a row.
std::vector<int> IndicatorsInUse(const QsciScintillaBase& editor)
{
    std::vector<int> used;
    for (int indicator = 0; indicator <= Sci::INDIC_MAX; ++indicator)
        if (editor.SendScintilla(Sci::SCI_INDICATOREND, static_cast<unsigned long>(indicator), 0L) != 0)
            used.push_back(indicator);
    return used;
}

// A row's key without what only the margins draw from it (its line's number and fold levels): what
// decides the row's pixels right of the margins.
QByteArrayView TextOf(const QByteArray& row)
{
    return QByteArrayView(row).sliced(std::min(row.size(), qsizetype(3 * sizeof(long))));
}

// The runs of rows marked true, [first, last) each, top to bottom.
std::vector<std::pair<int, int>> RunsOf(const std::vector<bool>& marked)
{
    std::vector<std::pair<int, int>> runs;
    const int rows = int(marked.size());
    for (int row = 0; row < rows;) {
        if (!marked[std::size_t(row)]) {
            ++row;
            continue;
        }
        int last = row;
        while (last < rows && marked[std::size_t(last)])
            ++last;
        runs.emplace_back(row, last);
        row = last;
    }
    return runs;
}

} // namespace

EditorScreen EditorScreen::of(const QsciScintillaBase& editor)
{
    EditorScreen screen;
    const auto send = [&](unsigned int message, long wParam = 0, long lParam = 0) {
        return editor.SendScintilla(message, static_cast<unsigned long>(wParam), lParam);
    };
    const QWidget* view = editor.viewport();
    screen.lineHeight_ = int(std::max(1L, send(Sci::SCI_TEXTHEIGHT, 0)));
    screen.top_ = send(Sci::SCI_GETFIRSTVISIBLELINE);
    screen.wholeRows_ = view->height() / screen.lineHeight_;
    const int rowCount = (view->height() + screen.lineHeight_ - 1) / screen.lineHeight_;

    // Rows that are not one line each, and pictures drawn across rows, are not told apart here.
    const bool rectangular = send(Sci::SCI_GETSELECTIONMODE) != Sci::SC_SEL_STREAM &&
                             send(Sci::SCI_GETSELECTIONMODE) != Sci::SC_SEL_LINES;
    if (send(Sci::SCI_GETWRAPMODE) != Sci::SC_WRAP_NONE ||
        send(Sci::SCI_GETPHASESDRAW) == Sci::SC_PHASES_MULTIPLE || rectangular)
        return screen;
    const bool annotations = send(Sci::SCI_ANNOTATIONGETVISIBLE) != 0;

    QByteArray& look = screen.look_;
    for (long value : {long(view->width()),
                       long(view->height()),
                       long(screen.lineHeight_),
                       send(Sci::SCI_GETXOFFSET),
                       send(Sci::SCI_GETZOOM),
                       send(Sci::SCI_GETFOCUS),
                       send(Sci::SCI_GETEXTRAASCENT),
                       send(Sci::SCI_GETEXTRADESCENT),
                       send(Sci::SCI_GETMARGINLEFT),
                       send(Sci::SCI_GETMARGINRIGHT),
                       send(Sci::SCI_GETCARETLINEVISIBLE),
                       send(Sci::SCI_GETCARETLINEVISIBLEALWAYS),
                       send(Sci::SCI_GETCARETLINEBACK),
                       send(Sci::SCI_GETCARETFORE),
                       send(Sci::SCI_GETCARETSTYLE),
                       send(Sci::SCI_GETCARETWIDTH),
                       send(Sci::SCI_GETVIEWWS),
                       send(Sci::SCI_GETVIEWEOL),
                       send(Sci::SCI_GETINDENTATIONGUIDES),
                       send(Sci::SCI_GETHIGHLIGHTGUIDE),
                       send(Sci::SCI_GETEDGEMODE),
                       send(Sci::SCI_GETEDGECOLUMN),
                       send(Sci::SCI_GETEDGECOLOUR),
                       send(Sci::SCI_GETSELALPHA),
                       send(Sci::SCI_GETSELEOLFILLED),
                       send(Sci::SCI_GETLEXER),
                       send(Sci::SCI_GETDOCPOINTER),
                       send(Sci::SCI_STYLEGETFORE, Sci::STYLE_DEFAULT),
                       send(Sci::SCI_STYLEGETBACK, Sci::STYLE_DEFAULT),
                       send(Sci::SCI_STYLEGETSIZEFRACTIONAL, Sci::STYLE_DEFAULT)})
        Put(look, value);
    const long margins = send(Sci::SCI_GETMARGINS);
    Put(look, margins);
    long marginsWidth = 0;
    for (long margin = 0; margin < margins; ++margin) {
        const long type = send(Sci::SCI_GETMARGINTYPEN, margin);
        if (type == Sci::SC_MARGIN_TEXT || type == Sci::SC_MARGIN_RTEXT)
            return screen;
        const long width = send(Sci::SCI_GETMARGINWIDTHN, margin);
        marginsWidth += width;
        for (long value : {type, width, send(Sci::SCI_GETMARGINMASKN, margin), send(Sci::SCI_GETMARGINBACKN, margin)})
            Put(look, value);
    }
    screen.textStart_ = int(marginsWidth);

    struct Range {
        long start, end, caret;
    };
    std::vector<Range> selections;
    const long count = send(Sci::SCI_GETSELECTIONS);
    const long main = send(Sci::SCI_GETMAINSELECTION);
    for (long i = 0; i < count; ++i) {
        if (send(Sci::SCI_GETSELECTIONNCARETVIRTUALSPACE, i) != 0 ||
            send(Sci::SCI_GETSELECTIONNANCHORVIRTUALSPACE, i) != 0)
            return screen;
        selections.push_back({send(Sci::SCI_GETSELECTIONNSTART, i), send(Sci::SCI_GETSELECTIONNEND, i),
                              send(Sci::SCI_GETSELECTIONNCARET, i)});
    }
    const std::vector<int> indicators = IndicatorsInUse(editor);
    const long lines = send(Sci::SCI_GETLINECOUNT);
    screen.lines_ = lines;
    const long length = send(Sci::SCI_GETLENGTH);
    const long shownLines = send(Sci::SCI_VISIBLEFROMDOCLINE, lines);
    constexpr long kWhite = Sci::SC_FOLDLEVELWHITEFLAG;
    constexpr long kHeader = Sci::SC_FOLDLEVELHEADERFLAG;
    // What the margin draws from a level: its number and two flags; lexers keep more in the high bits.
    constexpr long kDrawnLevel = Sci::SC_FOLDLEVELNUMBERMASK | kWhite | kHeader;

    QByteArray styled;
    screen.rows_.resize(std::size_t(rowCount));
    screen.caret_.resize(std::size_t(rowCount));
    for (int row = 0; row < rowCount; ++row) {
        const long shown = screen.top_ + row;
        if (shown >= shownLines)
            continue; // below the text: the background alone, the same in every such row
        QByteArray& key = screen.rows_[std::size_t(row)];
        const long line = send(Sci::SCI_DOCLINEFROMVISIBLE, shown);
        // One row, one line: no annotation below it, and the row is the line's first.
        if (send(Sci::SCI_VISIBLEFROMDOCLINE, line) != shown ||
            (annotations && send(Sci::SCI_ANNOTATIONGETLINES, line) != 0))
            return screen;
        const long start = send(Sci::SCI_POSITIONFROMLINE, line);
        const long end = line + 1 < lines ? send(Sci::SCI_POSITIONFROMLINE, line + 1) : length;
        // The fold margin draws a line's box or stroke from its own level and the next line's; a folded
        // header also looks at the first line after the fold. Blank-line levels make the margin carry a
        // state from row to row, and such views are painted whole.
        const long level = send(Sci::SCI_GETFOLDLEVEL, line) & kDrawnLevel;
        const long nextLevel = send(Sci::SCI_GETFOLDLEVEL, line + 1) & kDrawnLevel;
        const long expanded = send(Sci::SCI_GETFOLDEXPANDED, line);
        if ((level | nextLevel) & kWhite)
            return screen;
        // What only the margins draw first (TextOf() leaves it out), then what the text shows.
        for (long value : {line, level, nextLevel, end - start, send(Sci::SCI_GETLINEENDPOSITION, line) - start,
                           level & kHeader, expanded, send(Sci::SCI_MARKERGET, line)})
            Put(key, value);
        if ((level & kHeader) && !expanded) {
            const long after = send(Sci::SCI_DOCLINEFROMVISIBLE, shown + 1);
            const long afterLevel = send(Sci::SCI_GETFOLDLEVEL, after) & kDrawnLevel;
            const long secondLevel = send(Sci::SCI_GETFOLDLEVEL, after + 1) & kDrawnLevel;
            if ((afterLevel | secondLevel) & kWhite)
                return screen;
            for (long value : {after, afterLevel, secondLevel})
                Put(key, value);
        }
        styled.resize(2 * (end - start) + 2);
        editor.SendScintilla(Sci::SCI_GETSTYLEDTEXT, start, end, styled.data());
        key.append(styled.constData(), 2 * (end - start));
        for (int indicator : indicators) {
            for (long at = start; at < end;) {
                const long runEnd = send(Sci::SCI_INDICATOREND, indicator, at);
                const long value = send(Sci::SCI_INDICATORVALUEAT, indicator, at);
                if (value != 0)
                    for (long v : {long(indicator), at - start, std::min(runEnd, end) - start, value})
                        Put(key, v);
                if (runEnd <= at)
                    break;
                at = runEnd;
            }
        }
        for (long i = 0; i < count; ++i) {
            const Range& range = selections[std::size_t(i)];
            // The caret at the very end of the text is on the last line.
            if ((range.caret >= start && range.caret < end) || (range.caret == end && line == lines - 1))
                screen.caret_[std::size_t(row)] = true;
            const long from = std::max(range.start, start), to = std::min(range.end, end);
            if (from < to)
                for (long v : {long(i == main), from - start, to - start})
                    Put(key, v);
        }
    }
    screen.keyed_ = true;
    return screen;
}

EditorScreen::Change EditorScreen::between(const EditorScreen& before, const EditorScreen& after)
{
    Change change;
    if (!before.keyed_ || !after.keyed_ || before.look_ != after.look_ ||
        before.rows_.size() != after.rows_.size())
        return change;
    const long moved = after.top_ - before.top_;
    const int rows = int(after.rows_.size());
    if (std::abs(moved) >= before.wholeRows_)
        return change;
    change.whole = false;
    change.moved = moved;
    std::vector<bool> paint(std::size_t(rows), false);
    // Lines that came (went when negative) while the view stayed: the text below them moved.
    const long came = moved == 0 ? after.lines_ - before.lines_ : 0;
    const bool textMayMove = came != 0 && std::abs(came) < before.wholeRows_;
    std::vector<bool> textMoved(std::size_t(rows), false);
    for (int row = 0; row < rows; ++row) {
        const long from = row + moved; // where this row's pixels were
        const bool shown = from >= 0 && from < before.wholeRows_;
        // A caret blinks: its row is painted whether it came or went, so that it shows in its phase.
        paint[std::size_t(row)] = !shown || after.caret_[std::size_t(row)] ||
                                  before.caret_[std::size_t(from)] ||
                                  after.rows_[std::size_t(row)] != before.rows_[std::size_t(from)];
        const long textFrom = row - came;
        if (paint[std::size_t(row)] && textMayMove && textFrom >= 0 && textFrom < before.wholeRows_ &&
            !after.caret_[std::size_t(row)] && !before.caret_[std::size_t(textFrom)] &&
            TextOf(after.rows_[std::size_t(row)]) == TextOf(before.rows_[std::size_t(textFrom)]))
            textMoved[std::size_t(row)] = true;
    }
    // One run of such rows, the longest, takes its text's pixels along; the others are painted.
    for (const auto& run : RunsOf(textMoved))
        if (run.second - run.first > change.textRows.second - change.textRows.first)
            change.textRows = run;
    if (change.textRows.first < change.textRows.second) {
        change.textMoved = came;
        for (int row = change.textRows.first; row < change.textRows.second; ++row)
            paint[std::size_t(row)] = false;
    }
    change.rows = RunsOf(paint);
    return change;
}

SteadyScrollBar::SteadyScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent)
{
}

SteadyScrollBar::Look SteadyScrollBar::look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
            value() == minimum(), value() == maximum(), minimum() == maximum()};
}

// Scintilla sets the range first and the value after it, so between the two the slider may seem to
// have left the end: the bar is looked at once both are set.
void SteadyScrollBar::sliderChange(SliderChange change)
{
    if (change == SliderOrientationChange) {
        QScrollBar::sliderChange(change);
        return;
    }
    if (settling_)
        return;
    settling_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            settling_ = false;
            if (look() != painted_)
                update();
        },
        Qt::QueuedConnection);
}

void SteadyScrollBar::paintEvent(QPaintEvent* event)
{
    painted_ = look();
    QScrollBar::paintEvent(event);
}

void LayOutOnlyWhenShownOrHidden(QAbstractScrollArea& area, QScrollBar& bar)
{
    if (area.metaObject()->indexOfMethod("_q_showOrHideScrollBars()") < 0 ||
        !QObject::disconnect(&bar, SIGNAL(rangeChanged(int, int)), &area, SLOT(_q_showOrHideScrollBars())))
        return;
    QObject::connect(&bar, &QScrollBar::rangeChanged, &area,
                     [&area, needed = bar.minimum() < bar.maximum()](int minimum, int maximum) mutable {
                         if ((minimum < maximum) == needed)
                             return;
                         needed = minimum < maximum;
                         QMetaObject::invokeMethod(&area, "_q_showOrHideScrollBars", Qt::QueuedConnection);
                     });
}
