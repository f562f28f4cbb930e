/*
 * Answers assistive tools' questions about the SQL editor by turning them into Scintilla messages.
 * Tools speak in UTF-16 offsets and Scintilla in UTF-8 byte positions, so requests pass through
 * positionOf() on the way in and results through offsetOf() on the way out, while piece() and
 * range() work in byte positions alone. No text or caret state is kept here: answers are read from
 * the editor at the time of the question. Edits all end in replaceText(), which also announces
 * them. install() has to run before Qt can find this class.
 */
#include "common/ui/SqlEditorAccessible.h"

#include "common/ui/SqlEditor.h"

#include <QFontMetrics>

namespace {

using Sci = QsciScintillaBase;

QAccessibleInterface* Factory(const QString& className, QObject* object)
{
    // Qt offers the class name and the object; nullptr leaves the object to other factories. The
    // type check comes before the cast, which itself checks nothing.
    if (className == QLatin1String("SqlEditor") && object && object->isWidgetType())
        return new SqlEditorAccessible(static_cast<SqlEditor*>(object));
    return nullptr;
}

long Send(const SqlEditor& editor, unsigned int message, unsigned long wParam = 0, long lParam = 0)
{
    return editor.SendScintilla(message, wParam, lParam);
}

} // namespace

SqlEditorAccessible::SqlEditorAccessible(SqlEditor* editor) : QAccessibleWidget(editor, QAccessible::EditableText) {}

void SqlEditorAccessible::install()
{
    // The initialiser of a local static runs once, so later calls of install() register nothing
    // more.
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    Q_UNUSED(installed);
}

int SqlEditorAccessible::offsetOf(const SqlEditor& editor, long position)
{
    const long line = Send(editor, Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
    const long lineStart = Send(editor, Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    return int(Send(editor, Sci::SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line),
                    Sci::SC_LINECHARACTERINDEX_UTF16) +
               Send(editor, Sci::SCI_COUNTCODEUNITS, static_cast<unsigned long>(lineStart), position));
}

long SqlEditorAccessible::positionOf(const SqlEditor& editor, int offset)
{
    const long line =
        Send(editor, Sci::SCI_LINEFROMINDEXPOSITION, static_cast<unsigned long>(qMax(0, offset)),
             Sci::SC_LINECHARACTERINDEX_UTF16);
    const long lineStart = Send(editor, Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long lineOffset =
        Send(editor, Sci::SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line), Sci::SC_LINECHARACTERINDEX_UTF16);
    return Send(editor, Sci::SCI_POSITIONRELATIVECODEUNITS, static_cast<unsigned long>(lineStart),
                qMax(0L, long(offset) - lineOffset));
}

SqlEditor& SqlEditorAccessible::editor() const
{
    return *static_cast<SqlEditor*>(widget());
}

void* SqlEditorAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The result is a void pointer, so each cast must first pick the matching base: with several
    // bases their addresses within the object differ, and a bare `this` would point to the wrong
    // one.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State SqlEditorAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.multiLine = true;
    state.editable = !editor().isReadOnly();
    state.readOnly = editor().isReadOnly();
    state.selectableText = true;
    return state;
}

QString SqlEditorAccessible::range(long start, long end) const
{
    // Besides giving an empty string for empty or reversed ranges, this ensures that there is a
    // byte to chop: bytes() ends its result with a NUL, which is not part of the text.
    if (end <= start)
        return {};
    return QString::fromUtf8(editor().bytes(int(start), int(end)).chopped(1));
}

void SqlEditorAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    // An unknown index or an empty selection leaves both offsets at 0.
    if (selectionIndex != 0 || selectionCount() == 0)
        return;
    *startOffset = offsetOf(editor(), Send(editor(), Sci::SCI_GETSELECTIONSTART));
    *endOffset = offsetOf(editor(), Send(editor(), Sci::SCI_GETSELECTIONEND));
}

int SqlEditorAccessible::selectionCount() const
{
    return Send(editor(), Sci::SCI_GETSELECTIONSTART) != Send(editor(), Sci::SCI_GETSELECTIONEND) ? 1 : 0;
}

void SqlEditorAccessible::addSelection(int startOffset, int endOffset)
{
    // Only selection 0 is offered, so adding one replaces the current one.
    setSelection(0, startOffset, endOffset);
}

void SqlEditorAccessible::removeSelection(int selectionIndex)
{
    // Collapses the selection to the caret; the text stays.
    if (selectionIndex == 0)
        Send(editor(), Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(Send(editor(), Sci::SCI_GETCURRENTPOS)));
}

void SqlEditorAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    // The anchor goes to the start and the caret to the end, and Scintilla scrolls the caret into
    // view.
    Send(editor(), Sci::SCI_SETSEL, static_cast<unsigned long>(positionOf(editor(), startOffset)),
         positionOf(editor(), endOffset));
}

int SqlEditorAccessible::cursorPosition() const
{
    return offsetOf(editor(), Send(editor(), Sci::SCI_GETCURRENTPOS));
}

void SqlEditorAccessible::setCursorPosition(int position)
{
    // Also drops the selection and scrolls the caret into view.
    Send(editor(), Sci::SCI_GOTOPOS, static_cast<unsigned long>(positionOf(editor(), position)));
}

QString SqlEditorAccessible::text(QAccessible::Text kind) const
{
    // The value of a text control is its text; name and description come from the widget.
    if (kind == QAccessible::Value)
        return text(0, characterCount());
    return QAccessibleWidget::text(kind);
}

QString SqlEditorAccessible::text(int startOffset, int endOffset) const
{
    return range(positionOf(editor(), startOffset), positionOf(editor(), endOffset));
}

bool SqlEditorAccessible::piece(long position, QAccessible::TextBoundaryType boundaryType, long* start,
                                long* end) const
{
    const SqlEditor& e = editor();
    switch (boundaryType) {
    case QAccessible::CharBoundary:
        *start = position;
        *end = Send(e, Sci::SCI_POSITIONAFTER, static_cast<unsigned long>(position));
        return true;
    // The 1 makes only word characters count: position 1 in "ab cd" gives [0, 2), while a position
    // between two spaces gives an empty piece.
    case QAccessible::WordBoundary:
        *start = Send(e, Sci::SCI_WORDSTARTPOSITION, static_cast<unsigned long>(position), 1);
        *end = Send(e, Sci::SCI_WORDENDPOSITION, static_cast<unsigned long>(position), 1);
        return true;
    // A line's piece includes its line break, since it ends where the next line starts.
    case QAccessible::LineBoundary: {
        const long line = Send(e, Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
        *start = Send(e, Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
        *end = Send(e, Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line + 1));
        // A negative answer means that there is no such line; the piece then ends with the text.
        if (*end < 0)
            *end = Send(e, Sci::SCI_GETTEXTLENGTH);
        return true;
    }
    case QAccessible::NoBoundary:
        *start = 0;
        *end = Send(e, Sci::SCI_GETTEXTLENGTH);
        return true;
    // Sentences and paragraphs end up here, and the callers pass them on to Qt's general
    // implementation.
    default:
        return false;
    }
}

QString SqlEditorAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                          int* endOffset) const
{
    long start = 0, end = 0;
    if (!piece(positionOf(editor(), offset), boundaryType, &start, &end))
        return QAccessibleTextInterface::textAtOffset(offset, boundaryType, startOffset, endOffset);
    *startOffset = offsetOf(editor(), start);
    *endOffset = offsetOf(editor(), end);
    return range(start, end);
}

QString SqlEditorAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                              int* startOffset, int* endOffset) const
{
    long start = 0, end = 0;
    if (!piece(positionOf(editor(), offset), boundaryType, &start, &end))
        return QAccessibleTextInterface::textBeforeOffset(offset, boundaryType, startOffset, endOffset);
    *startOffset = *endOffset = -1;
    if (start <= 0)
        return {};
    // One character before this piece lies in the previous one. With lines in "ab\ncd", offset 4
    // gives start 3, so position 2 is looked up and "ab\n" returned with offsets 0 and 3. At the
    // start of the text the answer is empty, with both offsets -1.
    const long before = Send(editor(), Sci::SCI_POSITIONBEFORE, static_cast<unsigned long>(start));
    piece(before, boundaryType, &start, &end);
    *startOffset = offsetOf(editor(), start);
    *endOffset = offsetOf(editor(), end);
    return range(start, end);
}

QString SqlEditorAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                             int* startOffset, int* endOffset) const
{
    long start = 0, end = 0;
    if (!piece(positionOf(editor(), offset), boundaryType, &start, &end))
        return QAccessibleTextInterface::textAfterOffset(offset, boundaryType, startOffset, endOffset);
    *startOffset = *endOffset = -1;
    // A piece that reaches the end of the text has none after it: the answer is empty and both
    // offsets stay -1.
    if (end >= Send(editor(), Sci::SCI_GETTEXTLENGTH))
        return {};
    piece(end, boundaryType, &start, &end);
    *startOffset = offsetOf(editor(), start);
    *endOffset = offsetOf(editor(), end);
    return range(start, end);
}

int SqlEditorAccessible::characterCount() const
{
    // The offset of the text's end is its length in UTF-16 units, whereas SCI_GETTEXTLENGTH counts
    // bytes.
    return offsetOf(editor(), Send(editor(), Sci::SCI_GETTEXTLENGTH));
}

QRect SqlEditorAccessible::characterRect(int offset) const
{
    const SqlEditor& e = editor();
    const long position = positionOf(e, offset);
    const int x = int(Send(e, Sci::SCI_POINTXFROMPOSITION, 0, position));
    const int y = int(Send(e, Sci::SCI_POINTYFROMPOSITION, 0, position));
    const long line = Send(e, Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
    const int height = int(Send(e, Sci::SCI_TEXTHEIGHT, static_cast<unsigned long>(line)));
    // At the end of the text there is no character, so the rectangle has no width but keeps the
    // line's height.
    const QString character = range(position, Send(e, Sci::SCI_POSITIONAFTER, static_cast<unsigned long>(position)));
    QRect rect(x, y, QFontMetrics(e.font()).horizontalAdvance(character), height);
    // Scintilla's points are relative to the viewport, while accessibility rectangles are in
    // screen coordinates.
    rect.moveTo(e.viewport()->mapToGlobal(rect.topLeft()));
    return rect;
}

int SqlEditorAccessible::offsetAtPoint(const QPoint& point) const
{
    const QPoint local = editor().viewport()->mapFromGlobal(point);
    // The CLOSE variant gives a negative position when no character is near the point, which
    // becomes -1 here.
    const long position = Send(editor(), Sci::SCI_POSITIONFROMPOINTCLOSE, static_cast<unsigned long>(local.x()), local.y());
    return position < 0 ? -1 : offsetOf(editor(), position);
}

void SqlEditorAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    // Scintilla takes the less important end first: when the range does not fit, the start is the
    // one kept in view.
    Send(editor(), Sci::SCI_SCROLLRANGE, static_cast<unsigned long>(positionOf(editor(), endIndex)),
         positionOf(editor(), startIndex));
}

QString SqlEditorAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    *startOffset = offset;
    *endOffset = offset;
    return {};
}

void SqlEditorAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, QString());
}

void SqlEditorAccessible::insertText(int offset, const QString& text)
{
    // Equal offsets make an empty target, so nothing is removed.
    replaceText(offset, offset, text);
}

void SqlEditorAccessible::replaceText(int startOffset, int endOffset, const QString& text)
{
    SqlEditor& e = editor();
    if (e.isReadOnly())
        return;
    const QByteArray bytes = text.toUtf8();
    // Editing through the target leaves the user's selection unselected by this code, and both
    // offsets are converted before the text changes, while they still fit it.
    Send(e, Sci::SCI_SETTARGETRANGE, static_cast<unsigned long>(positionOf(e, startOffset)), positionOf(e, endOffset));
    // The length is in bytes, not UTF-16 units: "é" counts 2.
    e.SendScintilla(Sci::SCI_REPLACETARGET, static_cast<unsigned long>(bytes.size()), bytes.constData());
    // Raw messages would otherwise be told of only at the next turn of the event loop.
    e.announceChange();
}
