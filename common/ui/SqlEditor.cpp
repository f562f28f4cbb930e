#include "common/ui/SqlEditor.h"

#include "common/TextLines.h"

#include "common/ui/SqlEditorAccessible.h"
#include "common/ui/SqlEditorScreen.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QStringDecoder>
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

#include <cmath>

SqlEditor::SqlEditor(QWidget* parent) : QsciScintilla(parent)
{
    setUtf8(true);
    setEolMode(EolWindows);
    setMarginType(0, NumberMargin);
    setMarginLineNumbers(0, true);
    setFolding(BoxedTreeFoldStyle, 2);
    setMarginWidth(1, 6);
    replaceVerticalScrollBar(new SteadyScrollBar(Qt::Vertical));
    replaceHorizontalScrollBar(new SteadyScrollBar(Qt::Horizontal));
    LayOutOnlyWhenShownOrHidden(*this, *verticalScrollBar());
    LayOutOnlyWhenShownOrHidden(*this, *horizontalScrollBar());
    updateLineNumberWidth();
    connect(this, &QsciScintilla::linesChanged, this, &SqlEditor::updateLineNumberWidth);

    // Scintilla's notice of each inserted or deleted text makes QScintilla count every character from
    // the start of the text to the change, for the accessibility layer, whether or not anything listens:
    // at the end of a long script that cost more than all else a key does. The editor hears of changes
    // just before they are made instead (where nothing is counted), tells them itself once made
    // (announceChange), and answers assistive tools through SqlEditorAccessible, whose offsets come
    // from Scintilla's index of line starts.
    SqlEditorAccessible::install();
    SendScintilla(SCI_ALLOCATELINECHARACTERINDEX, static_cast<unsigned long>(SC_LINECHARACTERINDEX_UTF16));
    // A notice passes when any of its flags is in the mask, and the notices of a made change also carry
    // who made it (user, undo, redo) and how it groups: those flags must go too.
    constexpr int kMadeChange = SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT | SC_PERFORMED_USER |
                                SC_PERFORMED_UNDO | SC_PERFORMED_REDO | SC_MULTISTEPUNDOREDO |
                                SC_LASTSTEPINUNDOREDO | SC_STARTACTION | SC_MULTILINEUNDOREDO;
    SendScintilla(SCI_SETMODEVENTMASK, static_cast<unsigned long>(SC_MODEVENTMASKALL & ~kMadeChange));
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char* text, int length, int, int, int, int, int, int) {
                noteModification(position, type, text, length);
            });
    // Ctrl+Y redoes; Ctrl+Shift+Z is the other redo key that Linux editors know.
    const int shiftedUndo = QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_Z).toCombined();
    if (QsciCommand* redo = standardCommands()->find(QsciCommand::Redo);
        redo && redo->alternateKey() == 0 && !standardCommands()->boundTo(shiftedUndo))
        redo->setAlternateKey(shiftedUndo);
}

void SqlEditor::noteModification(int position, int type, const char* text, int length)
{
    if ((type & (SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE)) == 0)
        return;
    ++changes_;
    if (QAccessible::isActive()) {
        const bool inserted = (type & SC_MOD_BEFOREINSERT) != 0;
        accessibleChanges_.push_back(
            {inserted, SqlEditorAccessible::offsetOf(*this, position),
             inserted ? QString::fromUtf8(text, length)
                      : QString::fromUtf8(bytes(position, position + length).chopped(1))});
    }
    if (!changePending_) {
        changePending_ = true;
        QMetaObject::invokeMethod(this, &SqlEditor::announceChange, Qt::QueuedConnection);
    }
}

void SqlEditor::announceChange()
{
    if (!changePending_)
        return;
    changePending_ = false;
    Q_EMIT textChanged();
    const int count = QsciScintilla::lines();
    if (count != announcedLines_) {
        announcedLines_ = count;
        Q_EMIT linesChanged();
    }
    std::vector<PendingAccessibleChange> changes;
    changes.swap(accessibleChanges_);
    for (const PendingAccessibleChange& change : changes) {
        if (change.inserted) {
            QAccessibleTextInsertEvent event(this, change.offset, change.text);
            QAccessible::updateAccessibility(&event);
        } else {
            QAccessibleTextRemoveEvent event(this, change.offset, change.text);
            QAccessible::updateAccessibility(&event);
        }
    }
    if (QAccessible::isActive()) {
        QAccessibleTextCursorEvent event(
            this, SqlEditorAccessible::offsetOf(*this, SendScintilla(SCI_GETCURRENTPOS)));
        QAccessible::updateAccessibility(&event);
    }
}

void SqlEditor::setText(const QString& text)
{
    QsciScintilla::setText(text);
    announceChange();
}

void SqlEditor::append(const QString& text)
{
    QsciScintilla::append(text);
    announceChange();
}

void SqlEditor::clear()
{
    QsciScintilla::clear();
    announceChange();
}

void SqlEditor::cut()
{
    paintChangedRows([this] { QsciScintilla::cut(); });
    announceChange();
}

void SqlEditor::insert(const QString& text)
{
    QsciScintilla::insert(text);
    announceChange();
}

void SqlEditor::insertAt(const QString& text, int line, int index)
{
    QsciScintilla::insertAt(text, line, index);
    announceChange();
}

void SqlEditor::paste()
{
    paintChangedRows([this] { QsciScintilla::paste(); });
    announceChange();
}

void SqlEditor::undo()
{
    paintChangedRows([this] { QsciScintilla::undo(); });
    announceChange();
}

void SqlEditor::redo()
{
    paintChangedRows([this] { QsciScintilla::redo(); });
    announceChange();
}

void SqlEditor::removeSelectedText()
{
    QsciScintilla::removeSelectedText();
    announceChange();
}

void SqlEditor::replaceSelectedText(const QString& text)
{
    QsciScintilla::replaceSelectedText(text);
    announceChange();
}

void SqlEditor::replace(const QString& replaceStr)
{
    QsciScintilla::replace(replaceStr);
    announceChange();
}

void SqlEditor::updateLineNumberWidth()
{
    // Scintilla's own count: the list of lines would copy the whole text at every change of the count.
    // The width is measured only when the count gains or loses a digit.
    const int digits = int(QString::number(QsciScintilla::lines()).size());
    if (digits == numberDigits_)
        return;
    numberDigits_ = digits;
    setMarginWidth(0, QString(qMax(4, digits + 1), QLatin1Char('0')));
}

// The editor's lines as a list of lines: a line break at the very end ends the last line and does
// not start another one, so "abc" and "abc" + CR LF are both the single line "abc".
QStringList SqlEditor::lines() const
{
    return Lines(allText());
}

QString SqlEditor::allText() const
{
    return textBetween(0, SendScintilla(SCI_GETLENGTH));
}

// Read past QsciScintilla::text(), whose decoding drops a byte-order mark at the very start: here it is a
// character of the text (a file's own mark never reaches the editor).
QString SqlEditor::textBetween(long from, long to) const
{
    QByteArray bytes = this->bytes(int(from), int(to));
    bytes.chop(1); // the terminating NUL
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return utf8.decode(bytes);
}

std::string_view SqlEditor::utf8Text() const
{
    const auto* text = reinterpret_cast<const char*>(SendScintilla(SCI_GETCHARACTERPOINTER));
    return {text, std::size_t(SendScintilla(SCI_GETLENGTH))};
}

void SqlEditor::setLines(const QStringList& lines)
{
    QString all = lines.join(QLatin1String("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        all += QLatin1String("\r\n");
    setText(all);
    announceChange();
}

void SqlEditor::takeText(qint64 size, const std::function<QByteArray()>& nextPiece,
                         const std::function<void()>& betweenPieces)
{
    // What changed before is replaced as a whole: the load's own notice at the end tells it too.
    changePending_ = false;
    accessibleChanges_.clear();
    const bool readOnly = isReadOnly();
    setReadOnly(false);
    // Scintilla tells its container of every change with the changed text, and the container copies it
    // twice (for the accessibility layer, as UTF-16, and for the script bindings) and counts characters up
    // to the change: for hundreds of megabytes that costs more than the text itself. The container hears
    // of the new text once, at the end. Nothing is undoable, as with setText().
    const long modificationEvents = SendScintilla(SCI_GETMODEVENTMASK);
    SendScintilla(SCI_SETMODEVENTMASK, 0UL);
    SendScintilla(SCI_SETUNDOCOLLECTION, 0UL);
    SendScintilla(SCI_CLEARALL);
    // One allocation for the whole text instead of a copy at each growth.
    SendScintilla(SCI_ALLOCATE, static_cast<unsigned long>(size + 1));
    for (QByteArray piece = nextPiece(); !piece.isEmpty(); piece = nextPiece()) {
        SendScintilla(SCI_APPENDTEXT, uintptr_t(piece.size()), piece.constData());
        piece = QByteArray();
        if (betweenPieces)
            betweenPieces();
    }
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_SETUNDOCOLLECTION, 1UL);
    SendScintilla(SCI_SETMODEVENTMASK, static_cast<unsigned long>(modificationEvents));
    setReadOnly(readOnly);
    ++changes_;
    changePending_ = true;
    accessibleChanges_.clear();
    announceChange();
}

void SqlEditor::replaceText(const QString& text)
{
    const bool readOnly = isReadOnly();
    setReadOnly(false);
    setText(text);
    setReadOnly(readOnly);
    announceChange();
}

void SqlEditor::replaceTextUndoably(const QString& text)
{
    const bool readOnly = isReadOnly();
    setReadOnly(false);
    beginUndoAction();
    selectAll();
    if (hasSelectedText())
        removeSelectedText();
    if (!text.isEmpty())
        insert(text);
    endUndoAction();
    setCursorPosition(0, 0);
    setReadOnly(readOnly);
    announceChange();
}

void SqlEditor::insertAtCaret(const QString& text)
{
    int line = 0, index = 0;
    getCursorPosition(&line, &index);
    insertAt(text, line, index);
    const long position = SendScintilla(SCI_GETCURRENTPOS) + text.toUtf8().size();
    SendScintilla(SCI_GOTOPOS, position);
    announceChange();
}

// The input method asks for the text around the caret after every key. QScintilla answers with the
// whole paragraph, up to the blank lines around the caret: in a long script without blank lines that is
// the whole text, copied at every key. The caret's line is what input methods use, and its offsets are
// counted in UTF-16 units, as Qt counts them.
QVariant SqlEditor::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query != Qt::ImSurroundingText && query != Qt::ImCursorPosition && query != Qt::ImAnchorPosition)
        return QsciScintilla::inputMethodQuery(query);
    const long caret = SendScintilla(SCI_GETCURRENTPOS);
    const long line = SendScintilla(SCI_LINEFROMPOSITION, caret);
    const long lineStart = SendScintilla(SCI_POSITIONFROMLINE, line);
    const long lineEnd = SendScintilla(SCI_GETLINEENDPOSITION, line);
    const auto unitsBefore = [&](long position) {
        const long bounded = qBound(lineStart, position, lineEnd);
        return int(QString::fromUtf8(bytes(int(lineStart), int(bounded)).chopped(1)).size());
    };
    switch (query) {
    case Qt::ImSurroundingText:
        return QString::fromUtf8(bytes(int(lineStart), int(lineEnd)).chopped(1));
    case Qt::ImCursorPosition:
        return unitsBefore(caret);
    default:
        return unitsBefore(SendScintilla(SCI_GETANCHOR));
    }
}

void SqlEditor::keyPressEvent(QKeyEvent* event)
{
    bool handled = false;
    Q_EMIT keyPressed(event, handled);
    if (handled) {
        event->accept();
        return;
    }
    // Tab indents where one can type, so Ctrl+Tab leaves the editor there, as in other editors; where
    // nothing can be typed Tab itself moves on, and Ctrl+Tab is left to a page control around it.
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    const bool control = event->modifiers().testFlag(Qt::ControlModifier);
    const bool backwards = event->key() == Qt::Key_Backtab || event->modifiers().testFlag(Qt::ShiftModifier);
    if (tab && control == !isReadOnly()) {
        // QScintilla keeps Tab by refusing to move the focus at all; the widget's own walk still works.
        QAbstractScrollArea::focusNextPrevChild(!backwards);
        event->accept();
        return;
    }
    if (tab && control) {
        event->ignore();
        return;
    }
    paintChangedRows([&] { QsciScintilla::keyPressEvent(event); });
    announceChange();
}

void SqlEditor::wheelEvent(QWheelEvent* event)
{
    paintChangedRows([&] { QsciScintilla::wheelEvent(event); });
}

void SqlEditor::paintChangedRows(const std::function<void()>& change)
{
    QWidget* view = viewport();
    if (!view->isVisible() || !view->updatesEnabled()) {
        change();
        return;
    }
    const EditorScreen before = EditorScreen::of(*this);
    EditorScreen after;
    {
        // Scintilla asks for the whole view whenever a line comes or goes or the view scrolls; while the
        // change runs the view takes no requests, and the two screens tell what to paint instead. The
        // attribute is set and cleared directly: setUpdatesEnabled(true) would ask for the whole view.
        struct HeldUpdates {
            QWidget* view;
            explicit HeldUpdates(QWidget* held) : view(held) { view->setAttribute(Qt::WA_UpdatesDisabled); }
            ~HeldUpdates()
            {
                // Unless the view's updates were switched off meanwhile, by a call or with its parent's.
                view->setAttribute(Qt::WA_UpdatesDisabled, view->testAttribute(Qt::WA_ForceUpdatesDisabled) ||
                                                               !view->parentWidget()->updatesEnabled());
            }
        } held(view);
        const long linesBefore = SendScintilla(SCI_GETLINECOUNT);
        change();
        styleChangedLines(SendScintilla(SCI_GETLINECOUNT) != linesBefore);
        after = EditorScreen::of(*this);
    }
    if (!view->updatesEnabled())
        return; // the whole view is painted when they are switched on again
    const EditorScreen::Change changed = EditorScreen::between(before, after);
    // At a fractional scale a row does not start on a whole device pixel, and moved pixels would not
    // land where a repaint puts them.
    const qreal scale = view->devicePixelRatioF();
    if (changed.whole || scale != std::floor(scale)) {
        view->update();
        return;
    }
    const int height = after.lineHeight();
    if (changed.moved != 0)
        view->scroll(0, int(-changed.moved * height));
    if (const auto [first, last] = changed.textRows; first < last) {
        // The text's pixels move within the rows they leave and enter; the margins stay and are painted.
        const int textMoved = int(changed.textMoved);
        const int top = std::min(first, first - textMoved), bottom = std::max(last, last - textMoved);
        const int x = after.textStart();
        view->scroll(0, textMoved * height, QRect(x, top * height, view->width() - x, (bottom - top) * height));
        view->update(QRect(0, first * height, x, (last - first) * height));
    }
    for (const auto& [first, last] : changed.rows)
        view->update(QRect(0, first * height, view->width(), (last - first) * height));
}

// Painting styles the lines it shows, and a style or fold level that changes outside the rows being
// painted makes Scintilla paint the whole view again. The lines a change touched are styled before the
// rows are compared, as Scintilla's own idle step would: up to two lines past the change, and on to
// the end of the view when the style or the fold level at that point changed (an opened quote or
// comment, a comment joined to the line above it) or lines came or went: the lines then move against
// the view, and the paint would style lines at its foot that were never styled, whose fold levels
// Scintilla finds changed outside what it paints.
void SqlEditor::styleChangedLines(bool linesMoved)
{
    const auto send = [this](unsigned int message, long wParam, long lParam = 0) {
        return SendScintilla(message, static_cast<unsigned long>(wParam), lParam);
    };
    const long lines = SendScintilla(SCI_GETLINECOUNT);
    const long length = SendScintilla(SCI_GETLENGTH);
    const auto lineStart = [&](long line) {
        return line < lines ? send(SCI_POSITIONFROMLINE, line) : length;
    };
    const long lastShown = send(SCI_DOCLINEFROMVISIBLE, SendScintilla(SCI_GETFIRSTVISIBLELINE) +
                                                            SendScintilla(SCI_LINESONSCREEN) + 1);
    const long viewEnd = lineStart(lastShown + 1);
    const long styledLine = send(SCI_LINEFROMPOSITION, SendScintilla(SCI_GETENDSTYLED));
    const long styled = lineStart(styledLine);
    const long near = std::min(viewEnd, lineStart(styledLine + 2));
    if (near <= styled)
        return;
    const long styleAtNear = send(SCI_GETSTYLEAT, near - 1);
    const long lineAtNear = send(SCI_LINEFROMPOSITION, near - 1);
    const long levelAtNear = send(SCI_GETFOLDLEVEL, lineAtNear);
    send(SCI_COLOURISE, styled, near);
    if (viewEnd > near && (linesMoved || send(SCI_GETSTYLEAT, near - 1) != styleAtNear ||
                           send(SCI_GETFOLDLEVEL, lineAtNear) != levelAtNear))
        send(SCI_COLOURISE, near, viewEnd);
}

// Scintilla paints every line that the bounding rectangle of the asked region touches: two rows far
// apart (a row come in at the top, the caret's at the bottom) would paint the whole view between them,
// and the margins of rows whose text moved would paint that text too. A rectangle left of the text
// paints the margins alone.
void SqlEditor::paintEvent(QPaintEvent* event)
{
    const QRegion& region = event->region();
    if (region.rectCount() < 2) {
        QsciScintilla::paintEvent(event);
        return;
    }
    // Bands of rows: the region's rectangles that share rows are painted together, and so are rows
    // next to each other that span the same columns.
    std::vector<QRect> bands;
    for (const QRect& rect : region) {
        const auto joins = [&rect](const QRect& band) {
            return rect.top() <= band.bottom() || (rect.top() == band.bottom() + 1 && rect.left() == band.left() &&
                                                   rect.right() == band.right());
        };
        if (!bands.empty() && joins(bands.back()))
            bands.back() |= rect;
        else
            bands.push_back(rect);
    }
    for (const QRect& band : bands) {
        QPaintEvent part(region & band);
        QsciScintilla::paintEvent(&part);
    }
}

void SqlEditor::inputMethodEvent(QInputMethodEvent* event)
{
    QsciScintilla::inputMethodEvent(event);
    announceChange();
}

void SqlEditor::dropEvent(QDropEvent* event)
{
    QsciScintilla::dropEvent(event);
    announceChange();
}

void SqlEditor::mouseReleaseEvent(QMouseEvent* event)
{
    QsciScintilla::mouseReleaseEvent(event); // a middle click pastes
    announceChange();
}
