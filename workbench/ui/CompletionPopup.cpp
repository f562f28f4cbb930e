#include "workbench/ui/CompletionPopup.h"

#include "common/ui/SqlEditor.h"
#include "workbench/CompletionList.h"
#include "workbench/ui/CompletionListView.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollBar>
#include <Qsci/qscilexer.h>

#include <algorithm>
#include <numeric>

namespace {
// The list's height in lines, as the editor's own list had it.
constexpr int kShownLines = 12;
// The entries measured for the list's width.
constexpr qsizetype kMeasured = 32;

// How an entry shows in the list. A quoted identifier may hold any character but NUL, line breaks
// included, so control characters are shown as their visible pictures (U+2400 block); the entry itself
// is inserted unchanged.
QString Shown(const QString& entry)
{
    if (std::none_of(entry.begin(), entry.end(), [](QChar c) { return c.unicode() < 0x20; }))
        return entry;
    QString shown = entry;
    for (QChar& c : shown)
        if (c.unicode() < 0x20)
            c = QChar(char16_t(0x2400 + c.unicode()));
    return shown;
}

// What a key does while the list is up: moves through it, takes the entry selected, closes the list,
// or nothing, when the key is the editor's.
enum class ListKey { None, Move, Accept, Cancel };

ListKey ListKeyOf(const QKeyEvent& key)
{
    if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return ListKey::None;
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        return ListKey::Accept;
    case Qt::Key_Escape:
        return ListKey::Cancel;
    default:
        return CompletionListView::isMoveKey(key.key()) ? ListKey::Move : ListKey::None;
    }
}

bool IsMousePress(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
           type == QEvent::NonClientAreaMouseButtonPress || type == QEvent::TabletPress ||
           type == QEvent::TouchBegin;
}

} // namespace

// The entry list read in place (it shares the pop-up's list: nothing is copied per entry); a row's text is
// made only when the view asks for it, which it does for the rows it paints.
class CompletionEntries final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void setEntries(const QStringList& entries)
    {
        beginResetModel();
        entries_ = entries;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(entries_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= entries_.size())
            return {};
        return Shown(entries_[index.row()]);
    }

private:
    QStringList entries_;
};

CompletionPopup::CompletionPopup(SqlEditor& editor, Filler fill, QObject* parent)
    : QObject(parent), editor_(editor), fill_(std::move(fill))
{
    // A window of its own, so that it may reach past the editor, that never becomes active: the editor
    // keeps the keyboard while the list is up. (A Qt::Popup would grab the keyboard, and assistive tools
    // do not list pop-up windows among the application's.)
    view_ = new CompletionListView(&editor_);
    view_->setObjectName(QStringLiteral("CompletionList"));
    view_->setAccessibleName(QStringLiteral("Completion"));
    view_->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    view_->setAttribute(Qt::WA_ShowWithoutActivating);
    view_->setFocusPolicy(Qt::NoFocus);
    view_->viewport()->setFocusPolicy(Qt::NoFocus);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setTextElideMode(Qt::ElideNone);
    model_ = new CompletionEntries(view_);
    view_->setModel(model_);
    connect(view_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && index.row() < entries_.size())
            accept(entries_[index.row()]);
    });

    editor_.installEventFilter(this);
    // Typing, deleting or moving the caret while the list is up: the list follows once the key has been
    // handled by the editor.
    connect(&editor_, &QsciScintilla::textChanged, this, &CompletionPopup::followLater);
    connect(&editor_, &QsciScintilla::cursorPositionChanged, this, &CompletionPopup::followLater);
}

CompletionPopup::~CompletionPopup()
{
    qApp->removeEventFilter(this);
    delete view_.data();
}

bool CompletionPopup::eventFilter(QObject* watched, QEvent* event)
{
    if (!isShowing())
        return QObject::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (IsMousePress(type)) {
        // A click anywhere but in the list.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() != view_.data())
            cancel();
    } else if (watched == &editor_) {
        if (type == QEvent::KeyPress || type == QEvent::ShortcutOverride)
            return handleKey(event);
        if (type == QEvent::FocusOut || type == QEvent::Hide)
            cancel();
    } else if (watched == window_.data() && (type == QEvent::Move || type == QEvent::Hide)) {
        cancel();
    }
    return QObject::eventFilter(watched, event);
}

bool CompletionPopup::handleKey(QEvent* event)
{
    const auto* key = static_cast<QKeyEvent*>(event);
    const ListKey does = ListKeyOf(*key);
    if (does == ListKey::None)
        return false;
    // The key is the list's: no shortcut of the window takes it.
    event->accept();
    if (event->type() == QEvent::ShortcutOverride)
        return true;
    const QModelIndex current = view_->currentIndex();
    switch (does) {
    case ListKey::Move:
        view_->moveCurrentFor(key->key());
        break;
    case ListKey::Accept:
        if (current.isValid() && current.row() < entries_.size())
            accept(entries_[current.row()]);
        break;
    case ListKey::Cancel:
        cancel();
        break;
    case ListKey::None:
        break;
    }
    return true;
}

long CompletionPopup::caretPosition() const
{
    return editor_.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
}

QString CompletionPopup::currentWord() const
{
    int line = 0, index = 0;
    editor_.getCursorPosition(&line, &index);
    const long lineStart = editor_.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
    const QByteArray lineBytes = editor_.text(line).toUtf8();
    const QString beforeCaret = QString::fromUtf8(lineBytes.left(caretPosition() - lineStart));
    return CurrentCompletionWord(editor_.text(line), int(beforeCaret.size()));
}

long CompletionPopup::wordStart() const
{
    return caretPosition() - long(currentWord().toUtf8().size());
}

bool CompletionPopup::isShowing() const
{
    return view_ && view_->isVisible();
}

void CompletionPopup::open()
{
    entries_.clear();
    const QString word = currentWord();
    wordStart_ = wordStart();
    QStringList entries;
    try {
        fill(word, entries);
    } catch (...) {
        hide(); // nothing opens; the failure reaches the general error display
        throw;
    }
    entries_ = entries;
    word_ = word;
    if (entries_.size() < 2) {
        hide();
        if (!entries_.isEmpty())
            replaceIdentifierAtCaret(entries_.first());
        return;
    }
    show();
    followWhatWasTyped();
}

void CompletionPopup::fill(const QString& word, QStringList& entries)
{
    // The fill may wait for the server, and its waits let typing through to the editor. A follow run
    // inside the fill would fill again within it, or, while the list is not up yet, be lost: the keys
    // typed meanwhile are followed once the fill is over.
    const QScopedValueRollback<bool> filling(filling_, true);
    fill_(word, entries);
}

void CompletionPopup::followWhatWasTyped()
{
    if (isShowing() && (wordStart() != wordStart_ || currentWord() != word_))
        follow();
}

void CompletionPopup::followLater()
{
    if ((!isShowing() && !filling_) || followPending_)
        return;
    followPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            followPending_ = false;
            if (isShowing() && !filling_)
                follow();
        },
        Qt::QueuedConnection);
}

void CompletionPopup::follow()
{
    if (wordStart() != wordStart_) {
        cancel(); // the caret left the word, or a character that ends words was typed
        return;
    }
    if (currentWord() != word_)
        rebuild();
}

void CompletionPopup::rebuild()
{
    const QString word = currentWord();
    word_ = word;
    QStringList entries;
    try {
        fill(word, entries);
    } catch (...) {
        if (!isShowing())
            throw; // accepted or cancelled by a key typed while the fill waited
        // The pop-up keeps the entries added before the failure.
        entries_ = entries;
        if (entries_.isEmpty())
            cancel();
        else
            show();
        throw;
    }
    if (!isShowing())
        return; // accepted or cancelled by a key typed while the fill waited: it stays closed
    entries_ = entries;
    if (entries_.isEmpty()) {
        cancel();
        return;
    }
    show();
    followWhatWasTyped();
}

void CompletionPopup::show()
{
    const QFont font = editor_.lexer() ? editor_.lexer()->defaultFont() : editor_.font();
    if (view_->font() != font)
        view_->setFont(font);
    model_->setEntries(entries_);
    place();
    if (!isShowing()) {
        window_ = editor_.window();
        if (window_ != &editor_)
            window_->installEventFilter(this);
        qApp->installEventFilter(this);
        view_->show();
    }
    view_->setCurrentIndex(model_->index(0));
    view_->scrollToTop();
}

int CompletionPopup::widestEntry() const
{
    // In the editor's fixed-pitch font the longest entries are the widest: the few longest are measured
    // instead of every entry, which on a large schema would cost more than all the rest of the opening.
    std::vector<int> rows(std::size_t(entries_.size()));
    std::iota(rows.begin(), rows.end(), 0);
    const auto measured = std::ptrdiff_t(std::min(entries_.size(), kMeasured));
    std::nth_element(rows.begin(), rows.begin() + measured - 1, rows.end(),
                     [&](int a, int b) { return entries_[a].size() > entries_[b].size(); });
    // The delegate's margins once, from the longest; the text's width of each from the font.
    const QFontMetrics metrics(view_->font());
    const QString longest = Shown(entries_[rows.front()]);
    const int margins =
        view_->sizeHintForIndex(model_->index(rows.front())).width() - metrics.horizontalAdvance(longest);
    int widest = 0;
    for (std::ptrdiff_t i = 0; i < measured; ++i)
        widest = std::max(widest, metrics.horizontalAdvance(Shown(entries_[rows[std::size_t(i)]])));
    return widest + margins;
}

void CompletionPopup::place()
{
    const int frame = 2 * view_->frameWidth();
    const int lines = int(std::min<qsizetype>(entries_.size(), kShownLines));
    const int rowHeight = view_->sizeHintForRow(0);
    const int widest = widestEntry();
    view_->setCellSize(QSize(widest, rowHeight));
    const int height = lines * rowHeight + frame;
    int width = widest + frame;
    if (entries_.size() > kShownLines)
        width += view_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view_->verticalScrollBar());

    // Below the caret's line, from where the word begins; above it where the screen would cut it off.
    const long line = editor_.SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, wordStart_);
    const int lineHeight = int(editor_.SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, line));
    const QPoint at(int(editor_.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, wordStart_)),
                    int(editor_.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, wordStart_)));
    QPoint topLeft = editor_.viewport()->mapToGlobal(at + QPoint(0, lineHeight));
    const QScreen* screen = editor_.screen();
    if (screen) {
        const QRect available = screen->availableGeometry();
        width = std::min(width, available.width());
        if (topLeft.y() + height > available.bottom() + 1 &&
            topLeft.y() - lineHeight - height >= available.top())
            topLeft.ry() -= lineHeight + height;
        topLeft.setX(std::clamp(topLeft.x(), available.left(),
                                std::max(available.left(), available.right() + 1 - width)));
    }
    view_->setGeometry(QRect(topLeft, QSize(width, height)));
}

void CompletionPopup::hide()
{
    qApp->removeEventFilter(this);
    if (window_ && window_ != &editor_)
        window_->removeEventFilter(this);
    window_.clear();
    if (isShowing())
        view_->hide();
}

void CompletionPopup::cancel()
{
    hide();
}

void CompletionPopup::accept(const QString& entry)
{
    hide();
    replaceIdentifierAtCaret(entry);
}

void CompletionPopup::replaceIdentifierAtCaret(const QString& text)
{
    int line = 0, index = 0;
    editor_.getCursorPosition(&line, &index);
    const QString lineText = editor_.text(line);
    const long lineStart = editor_.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
    const long caret = editor_.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    const QString before = QString::fromUtf8(lineText.toUtf8().left(caret - lineStart));
    // Back to where the completed word begins, by the same rule that found the word; forward over the
    // identifier's remaining code points (a letter outside the BMP is two UTF-16 units).
    const qsizetype start = before.size() - CurrentCompletionWord(lineText, int(before.size())).size();
    qsizetype end = before.size();
    while (end < lineText.size()) {
        char32_t code = lineText.at(end).unicode();
        qsizetype width = 1;
        if (lineText.at(end).isHighSurrogate() && end + 1 < lineText.size() &&
            lineText.at(end + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(lineText.at(end), lineText.at(end + 1));
            width = 2;
        }
        if (!(QChar::isLetterOrNumber(code) || code == U'_'))
            break;
        end += width;
    }
    const long from = lineStart + lineText.left(start).toUtf8().size();
    const long to = lineStart + lineText.left(end).toUtf8().size();
    editor_.SendScintilla(QsciScintillaBase::SCI_SETSEL, from, to);
    editor_.replaceSelectedText(text);
}
