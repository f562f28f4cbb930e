#include "workbench/ui/CompletionPopup.h"

#include "common/ui/SqlEditor.h"
#include "workbench/CompletionList.h"

#include <QChildEvent>
#include <QListWidget>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>

namespace {
constexpr int kListId = 1;
// Entries are names as the server spells them and may hold blanks or "?", so neither may separate
// entries nor mark an image.
constexpr char kSeparator = '\n';
constexpr char kTypeSeparator = '\x1f';
// Up to this many entries Scintilla's own sort costs less than a key press.
constexpr qsizetype kScintillaSortsAtMost = 2000;

// How an entry shows in the list. A quoted identifier may hold any character but NUL, line breaks and
// the two separators included, so control characters are shown as their visible pictures (U+2400
// block); the entry itself is inserted unchanged.
QString Shown(const QString& entry)
{
    QString shown = entry;
    for (QChar& c : shown)
        if (c.unicode() < 0x20)
            c = QChar(char16_t(0x2400 + c.unicode()));
    return shown;
}

// QScintilla's list asks every entry for its size twice as it opens (for the widest, and for the
// layout), and each answer lays the entry's text out: on a large schema that is most of the time to
// the pop-up. Every entry here gets the height of the first and the width of the widest of the longest
// few; in the editor's fixed-pitch font the longest entry is the widest, so nothing is cut.
class SameSizeEntries final : public QStyledItemDelegate {
public:
    SameSizeEntries(QListWidget* list, const QStringList& entries) : QStyledItemDelegate(list), entries_(entries)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (!size_.isValid())
            size_ = measure(option, index.model());
        return size_;
    }

private:
    static constexpr qsizetype kMeasured = 32;

    QSize measure(const QStyleOptionViewItem& option, const QAbstractItemModel* model) const
    {
        const int rows = model->rowCount();
        std::vector<int> longest(std::size_t(std::min<qsizetype>(rows, entries_.size())));
        for (std::size_t i = 0; i < longest.size(); ++i)
            longest[i] = int(i);
        const std::size_t measured = std::min<std::size_t>(longest.size(), kMeasured);
        std::partial_sort(longest.begin(), longest.begin() + std::ptrdiff_t(measured), longest.end(),
                          [&](int a, int b) { return entries_[a].size() > entries_[b].size(); });
        QSize size = rows > 0 ? QStyledItemDelegate::sizeHint(option, model->index(0, 0)) : QSize();
        for (std::size_t i = 0; i < measured; ++i)
            size = size.expandedTo(QStyledItemDelegate::sizeHint(option, model->index(longest[i], 0)));
        return size;
    }

    const QStringList& entries_;
    mutable QSize size_;
};

} // namespace

CompletionPopup::CompletionPopup(SqlEditor& editor, Filler fill, QObject* parent)
    : QObject(parent), editor_(editor), fill_(std::move(fill))
{
    editor_.SendScintilla(QsciScintillaBase::SCI_AUTOCSETSEPARATOR, long(kSeparator));
    editor_.SendScintilla(QsciScintillaBase::SCI_AUTOCSETTYPESEPARATOR, long(kTypeSeparator));
    editor_.SendScintilla(QsciScintillaBase::SCI_AUTOCSETAUTOHIDE, 0L);
    editor_.SendScintilla(QsciScintillaBase::SCI_AUTOCSETCANCELATSTART, 0L);
    editor_.SendScintilla(QsciScintillaBase::SCI_AUTOCSETMAXWIDTH, 0L);
    editor_.SendScintilla(QsciScintillaBase::SCI_AUTOCSETMAXHEIGHT, 12L);
    // Each opening makes a new list widget in the editor; it is polished (and reaches the editor's
    // filter) after it holds the entries and before it is asked for their sizes.
    editor_.installEventFilter(this);

    connect(&editor_, &QsciScintilla::userListActivated, this, [this](int id, const QString& text) {
        if (id != kListId)
            return;
        for (const QString& entry : entries_)
            if (Shown(entry) == text) {
                accept(entry);
                return;
            }
        accept(text);
    });
    // Typing or deleting while the list is up changes the word: the list is rebuilt once the key
    // has been handled by the editor.
    connect(&editor_, &QsciScintilla::textChanged, this, [this] {
        if (!session_ || rebuildPending_)
            return;
        rebuildPending_ = true;
        QTimer::singleShot(0, this, [this] {
            rebuildPending_ = false;
            if (session_)
                rebuild();
        });
    });
    connect(&editor_, &QsciScintillaBase::SCN_AUTOCCANCELLED, this, [this] {
        QTimer::singleShot(0, this, [this] {
            if (!rebuildPending_ && !isShowing())
                session_ = false;
        });
    });
}

bool CompletionPopup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &editor_ && event->type() == QEvent::ChildPolished) {
        if (auto* list = qobject_cast<QListWidget*>(static_cast<QChildEvent*>(event)->child())) {
            list->setUniformItemSizes(true);
            list->setItemDelegate(new SameSizeEntries(list, entries_));
            list_ = list;
        }
    }
    return QObject::eventFilter(watched, event);
}

QString CompletionPopup::currentWord() const
{
    int line = 0, index = 0;
    editor_.getCursorPosition(&line, &index);
    const long lineStart = editor_.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
    const long caret = editor_.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    const QByteArray lineBytes = editor_.text(line).toUtf8();
    const QString beforeCaret = QString::fromUtf8(lineBytes.left(caret - lineStart));
    return CurrentCompletionWord(editor_.text(line), int(beforeCaret.size()));
}

bool CompletionPopup::isShowing() const
{
    return editor_.SendScintilla(QsciScintillaBase::SCI_AUTOCACTIVE) != 0;
}

void CompletionPopup::open()
{
    session_ = false;
    entries_.clear();
    const QString word = currentWord();
    QStringList entries;
    fill_(word, entries); // a failure here opens nothing and reaches the general error display
    entries_ = entries;
    if (entries_.isEmpty())
        return;
    if (entries_.size() == 1) {
        replaceIdentifierAtCaret(entries_.first());
        return;
    }
    session_ = true;
    show();
}

void CompletionPopup::rebuild()
{
    const QString word = currentWord();
    QStringList entries;
    try {
        fill_(word, entries);
    } catch (...) {
        // The pop-up keeps the entries added before the failure.
        entries_ = entries;
        if (entries_.isEmpty())
            cancel();
        else
            show();
        throw;
    }
    entries_ = entries;
    if (entries_.isEmpty()) {
        cancel();
        return;
    }
    show();
}

void CompletionPopup::show()
{
    QByteArray list;
    for (const QString& entry : entries_) {
        if (!list.isEmpty())
            list += kSeparator;
        list += Shown(entry).toUtf8();
    }
    // The pop-up shows the entries in their own order either way. Told that order is its own, Scintilla
    // sorts a copy to find typed words in; its sort copies its whole index at every step, which on a
    // large schema costs more than everything else the opening does. A long list goes in as it is, and
    // its first entry is selected by its place instead of by its text.
    const bool scintillaSorts = entries_.size() <= kScintillaSortsAtMost;
    editor_.SendScintilla(QsciScintillaBase::SCI_AUTOCSETORDER,
                          long(scintillaSorts ? QsciScintillaBase::SC_ORDER_CUSTOM : QsciScintillaBase::SC_ORDER_PRESORTED));
    editor_.SendScintilla(QsciScintillaBase::SCI_USERLISTSHOW, static_cast<unsigned long>(kListId),
                          list.constData());
    if (scintillaSorts)
        editor_.SendScintilla(QsciScintillaBase::SCI_AUTOCSELECT, static_cast<unsigned long>(0),
                              Shown(entries_.first()).toUtf8().constData());
    else if (list_)
        list_->setCurrentRow(0);
}

void CompletionPopup::cancel()
{
    session_ = false;
    editor_.SendScintilla(QsciScintillaBase::SCI_AUTOCCANCEL);
}

void CompletionPopup::accept(const QString& entry)
{
    session_ = false;
    if (isShowing())
        editor_.SendScintilla(QsciScintillaBase::SCI_AUTOCCANCEL);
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
