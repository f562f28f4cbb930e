#pragma once

#include <QAccessibleWidget>

class SqlEditor;

// What screen readers and other assistive tools see of the SQL editor: its text, caret and selection,
// read and changed through the accessibility interfaces. Offsets are UTF-16 units, as in every Qt text
// control, found through Scintilla's index of where each line starts in them, so no question costs more
// than the line it asks about (the library's own answer counts every character before the caret, which
// at the end of a long script took longer than the key press that caused it).
class SqlEditorAccessible final : public QAccessibleWidget,
                                  public QAccessibleTextInterface,
                                  public QAccessibleEditableTextInterface {
public:
    explicit SqlEditorAccessible(SqlEditor* editor);

    // Makes every SqlEditor answer through this class; once per program.
    static void install();
    // The offset of a byte position of the editor's text, and the position of an offset.
    static int offsetOf(const SqlEditor& editor, long position);
    static long positionOf(const SqlEditor& editor, int offset);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(QAccessible::Text kind) const override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

private:
    SqlEditor& editor() const;
    // The piece of text around `position` that the boundary names, as byte positions; false when the
    // boundary is one this editor does not know.
    bool piece(long position, QAccessible::TextBoundaryType boundaryType, long* start, long* end) const;
    QString range(long start, long end) const;
};
