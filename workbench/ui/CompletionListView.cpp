/*
 * Shows a list of equally tall entries whose places come from arithmetic alone: row times cell
 * height, less the scroll offset. The cell size set by setCellSize() feeds painting, hit testing,
 * scrolling and paging, so these agree without a stored layout. The vertical scroll bar holds the
 * scroll position in pixels, and updateGeometries() derives its range from the row count. Another
 * widget can keep the keyboard and pass keys on: isMoveKey() tells whether a key moves the current
 * entry, and moveCurrentFor() performs the move through moveCursor().
 */
#include "workbench/ui/CompletionListView.h"

#include <QAccessible>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

CompletionListView::CompletionListView(QWidget* parent) : QListView(parent)
{
    setUniformItemSizes(true);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void CompletionListView::setCellSize(QSize size)
{
    // At least 1 by 1, because rowAt() and moveCursor() divide by the height.
    cell_ = size.expandedTo(QSize(1, 1));
    updateGeometries();
    viewport()->update();
}

// The one key table behind both isMoveKey() and moveCurrentFor(), so a key reported as a move is
// also carried out.
std::optional<QAbstractItemView::CursorAction> CompletionListView::moveOf(int key)
{
    switch (key) {
    case Qt::Key_Up:
        return MoveUp;
    case Qt::Key_Down:
        return MoveDown;
    case Qt::Key_PageUp:
        return MovePageUp;
    case Qt::Key_PageDown:
        return MovePageDown;
    case Qt::Key_Home:
        return MoveHome;
    case Qt::Key_End:
        return MoveEnd;
    default:
        return std::nullopt;
    }
}

bool CompletionListView::isMoveKey(int key)
{
    return moveOf(key).has_value();
}

void CompletionListView::moveCurrentFor(int key)
{
    if (const std::optional<CursorAction> move = moveOf(key))
        setCurrentIndex(moveCursor(*move, Qt::NoModifier));
}

int CompletionListView::rows() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int CompletionListView::rowAt(int y) const
{
    const int content = y + verticalOffset();
    // The sign is tested before dividing because integer division rounds toward zero: -5 / 20
    // would give row 0. With y 30, offset 50 and height 20 the row is 80 / 20 = 4. The result may
    // lie past the last entry, so callers check it against rows().
    return content < 0 ? -1 : content / cell_.height();
}

QRect CompletionListView::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != modelColumn())
        return {};
    // The inverse of rowAt(): row 4 at height 20 and offset 50 starts at y 30.
    return {0, index.row() * cell_.height() - verticalOffset(), std::max(cell_.width(), viewport()->width()),
            cell_.height()};
}

QModelIndex CompletionListView::indexAt(const QPoint& point) const
{
    const int row = rowAt(point.y());
    return row >= 0 && row < rows() ? model()->index(row, modelColumn(), rootIndex()) : QModelIndex();
}

void CompletionListView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    executeDelayedItemsLayout(); // the scroll bar's range for the entries of now
    QScrollBar* bar = verticalScrollBar();
    const int top = index.row() * cell_.height();
    // The scroll value that puts the entry's lower edge on the viewport's. Row 10 at height 20 in
    // a viewport of 100 gives top 200 and bottom 120; any value between them shows the whole
    // entry, and 160 centres it. The scroll bar clamps values outside its range, such as a
    // negative bottom for the first rows.
    const int bottom = top + cell_.height() - viewport()->height();
    switch (hint) {
    case PositionAtTop:
        bar->setValue(top);
        break;
    case PositionAtBottom:
        bar->setValue(bottom);
        break;
    case PositionAtCenter:
        bar->setValue((top + bottom) / 2);
        break;
    case EnsureVisible:
        if (top < bar->value())
            bar->setValue(top);
        else if (bottom > bar->value())
            bar->setValue(bottom);
        break;
    }
}

void CompletionListView::doItemsLayout()
{
    // Nothing is laid out: QListView's own layout would visit every entry.
    QAbstractItemView::doItemsLayout();
}

void CompletionListView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // The list speaks for the editor, which has the keyboard: it is drawn as the active window's.
    option.state |= QStyle::State_Active;
    option.palette.setCurrentColorGroup(QPalette::Active);
    const int first = std::max(0, rowAt(event->rect().top()));
    // Only rows touching the exposed area are painted. An empty list gives last = -1, so the loop
    // does not run.
    const int last = std::min(rows() - 1, rowAt(event->rect().bottom()));
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
        QStyleOptionViewItem cell = option;
        cell.rect = visualRect(index);
        if (selectionModel()->isSelected(index))
            cell.state |= QStyle::State_Selected;
        itemDelegateForIndex(index)->paint(&painter, cell, index);
    }
}

void CompletionListView::resizeEvent(QResizeEvent* event)
{
    QAbstractItemView::resizeEvent(event); // without QListView's relayout
}

void CompletionListView::updateGeometries()
{
    QScrollBar* bar = verticalScrollBar();
    bar->setSingleStep(cell_.height());
    bar->setPageStep(viewport()->height());
    // 30 entries of 20 in a viewport of 100 scroll up to 500; a list that fits gets 0.
    bar->setRange(0, std::max(0, rows() * cell_.height() - viewport()->height()));
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

void CompletionListView::scrollContentsBy(int, int)
{
    // The distances are not needed: a repaint reads the new offset from the scroll bar.
    viewport()->update();
}

QSize CompletionListView::viewportSizeHint() const
{
    return {cell_.width(), rows() * cell_.height()};
}

int CompletionListView::horizontalOffset() const
{
    return 0;
}

int CompletionListView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

QModelIndex CompletionListView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    if (rows() == 0)
        return {};
    // Without a current entry, moves count from row 0, so Down goes to row 1.
    const int row = currentIndex().isValid() ? currentIndex().row() : 0;
    // One row less than fits, so a page move keeps an entry in common: 100 / 20 - 1 = 4. At least
    // 1, so that paging still moves in a very low viewport.
    const int page = std::max(1, viewport()->height() / cell_.height() - 1);
    int to = row;
    switch (action) {
    case MoveUp:
    case MovePrevious:
        to = row - 1;
        break;
    case MoveDown:
    case MoveNext:
        to = row + 1;
        break;
    case MovePageUp:
        to = row - page;
        break;
    case MovePageDown:
        to = row + page;
        break;
    case MoveHome:
        to = 0;
        break;
    case MoveEnd:
        to = rows() - 1;
        break;
    case MoveLeft:
    case MoveRight:
        break;
    }
    // Moves stop at the ends instead of wrapping. The early return for an empty list keeps the
    // clamp's upper bound from falling below 0.
    return model()->index(std::clamp(to, 0, rows() - 1), modelColumn(), rootIndex());
}

void CompletionListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    const QRect normal = rect.normalized();
    const int first = std::max(0, rowAt(normal.top()));
    const int last = std::min(rows() - 1, rowAt(normal.bottom()));
    // A rectangle that meets no entry leaves the selection untouched, whatever the command.
    if (first > last)
        return;
    selectionModel()->select(QItemSelection(model()->index(first, modelColumn(), rootIndex()),
                                            model()->index(last, modelColumn(), rootIndex())),
                             command);
}

QRegion CompletionListView::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.parent() != rootIndex() || range.left() > modelColumn() ||
            range.right() < modelColumn())
            continue;
        // One rectangle covers a whole range of adjacent rows: rows 2 to 4 at height 20 and offset
        // 50 give top -10 and height 60, cut to the viewport at the end.
        region += QRect(0, range.top() * cell_.height() - verticalOffset(), viewport()->width(),
                        (range.bottom() - range.top() + 1) * cell_.height());
    }
    return region & viewport()->rect();
}

void CompletionListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    // QListView's own would find each entry's place in its layout to tell assistive tools.
    QAbstractItemView::selectionChanged(selected, deselected);
    if (!QAccessible::isActive())
        return;
    for (const auto& [ranges, kind] : {std::pair{&deselected, QAccessible::SelectionRemove},
                                       std::pair{&selected, QAccessible::SelectionAdd}}) {
        if (ranges->isEmpty() || !ranges->first().isValid())
            continue;
        QAccessibleEvent event(this, kind);
        // One event stands for each side of the change, removal first, and carries the top row of
        // its first range.
        event.setChild(ranges->first().top());
        QAccessible::updateAccessibility(&event);
    }
}
