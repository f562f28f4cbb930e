#include "workbench/ui/CompletionPopup.h"

#include "common/ui/SqlEditor.h"
#include "workbench/CompletionList.h"

#include <QTimer>

namespace {
constexpr int kListId = 1;
// Entries are names as the server spells them and may hold blanks or "?", so neither may separate
// entries nor mark an image.
constexpr char kSeparator = '\n';
constexpr char kTypeSeparator = '\x1f';

bool IdentifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}
} // namespace

CompletionPopup::CompletionPopup(SqlEditor& editor, Filler fill, QObject* parent)
    : QObject(parent), editor_(editor), fill_(std::move(fill))
{
    editor_.SendScintilla(QsciScintillaBase::SCI_AUTOCSETSEPARATOR, long(kSeparator));
    editor_.SendScintilla(QsciScintillaBase::SCI_AUTOCSETTYPESEPARATOR, long(kTypeSeparator));
    editor_.SendScintilla(QsciScintillaBase::SCI_AUTOCSETORDER, long(QsciScintillaBase::SC_ORDER_CUSTOM));
    editor_.SendScintilla(QsciScintillaBase::SCI_AUTOCSETAUTOHIDE, 0L);
    editor_.SendScintilla(QsciScintillaBase::SCI_AUTOCSETCANCELATSTART, 0L);
    editor_.SendScintilla(QsciScintillaBase::SCI_AUTOCSETMAXWIDTH, 0L);
    editor_.SendScintilla(QsciScintillaBase::SCI_AUTOCSETMAXHEIGHT, 12L);

    connect(&editor_, &QsciScintilla::userListActivated, this, [this](int id, const QString& text) {
        if (id == kListId)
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
        list += entry.toUtf8();
    }
    editor_.SendScintilla(QsciScintillaBase::SCI_USERLISTSHOW, static_cast<unsigned long>(kListId),
                          list.constData());
    editor_.SendScintilla(QsciScintillaBase::SCI_AUTOCSELECT, static_cast<unsigned long>(0),
                          entries_.first().toUtf8().constData());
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
    qsizetype start = before.size(), end = before.size();
    while (start > 0 && IdentifierChar(lineText.at(start - 1)))
        --start;
    while (end < lineText.size() && IdentifierChar(lineText.at(end)))
        ++end;
    const long from = lineStart + lineText.left(start).toUtf8().size();
    const long to = lineStart + lineText.left(end).toUtf8().size();
    editor_.SendScintilla(QsciScintillaBase::SCI_SETSEL, from, to);
    editor_.replaceSelectedText(text);
}
