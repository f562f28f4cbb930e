#pragma once

#include <QListView>

#include <optional>

// A list whose entries all take one cell of the same size: an entry's place follows from its row, so the
// view lays out and keeps nothing per entry, and a list of any length is shown in the same time. It stays
// a QListView, which assistive tools read as a list with its items, and takes over every part of
// QListView that would lay out or look up its entries one by one.
class CompletionListView final : public QListView {
    Q_OBJECT
public:
    explicit CompletionListView(QWidget* parent = nullptr);

    void setCellSize(QSize size);
    // Up, Down, Page Up, Page Down, Home and End: the keys that move through the list.
    static bool isMoveKey(int key);
    // Moves the current entry as the view's own key would, while the keyboard stays elsewhere.
    void moveCurrentFor(int key);
    QSize cellSize() const { return cell_; }

    QRect visualRect(const QModelIndex& index) const override;
    QModelIndex indexAt(const QPoint& point) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void doItemsLayout() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    QSize viewportSizeHint() const override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    static std::optional<CursorAction> moveOf(int key);
    int rows() const;
    int rowAt(int y) const;

    QSize cell_{1, 1};
};
