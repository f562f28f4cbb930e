/*
 * Drives the editor's own search from a small field, with event filters on both the field and the
 * editor catching the keys. Typing, Enter and F3 all end in one search method, which passes its
 * result on to be shown as the field's colour and description. The current match is kept nowhere
 * but in the editor's selection, so each search starts from there or from the cursor.
 */
#include "common/ui/FindBar.h"

#include "common/ui/Contrast.h"
#include "common/ui/SqlEditor.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

FindBar::FindBar(SqlEditor* editor, QWidget* parent) : QWidget(parent), editor_(editor)
{
    setObjectName(QStringLiteral("FindBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    auto* label = new QLabel(QStringLiteral("Find:"), this);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("FindField"));
    field_->setAccessibleName(QStringLiteral("Find in SQL editor"));
    field_->setClearButtonEnabled(true);
    label->setBuddy(field_);
    layout->addWidget(label);
    layout->addWidget(field_, 1);
    hide();

    field_->installEventFilter(this);
    editor_->installEventFilter(this);
    // textEdited fires for the user's typing only, so filling the field when the bar opens starts
    // no search.
    connect(field_, &QLineEdit::textEdited, this, [this] {
        // Typing searches from where the current match starts, so that the match grows with the word.
        int line = 0, index = 0, lineTo = 0, indexTo = 0;
        editor_->getSelection(&line, &index, &lineTo, &indexTo);
        // Without a selection the editor reports -1, and the cursor serves as the start.
        if (line < 0)
            editor_->getCursorPosition(&line, &index);
        // Going back to the match's start lets it be found again: with "se" matched at column 4,
        // adding "l" searches from 4, not from 6.
        editor_->setCursorPosition(line, index);
        if (field_->text().isEmpty())
            showOutcome(true);
        else
            find(true);
    });
}

void FindBar::open()
{
    // A selection over several lines does not suit the one-line field, which then keeps its
    // earlier text.
    if (editor_->hasSelectedText() && !editor_->selectedText().contains(QLatin1Char('\n')))
        field_->setText(editor_->selectedText());
    show();
    field_->setFocus(Qt::ShortcutFocusReason);
    field_->selectAll();
}

void FindBar::close()
{
    hide();
    // Clears a "not found" mark, so that the bar does not reopen with it.
    showOutcome(true);
    editor_->setFocus(Qt::OtherFocusReason);
}

bool FindBar::find(bool forward)
{
    const QString text = field_->text();
    if (text.isEmpty())
        return false;
    // Backwards the search starts before the current match, or it would find that match again.
    int line = -1, index = -1;
    if (!forward && editor_->hasSelectedText()) {
        int lineTo = 0, indexTo = 0;
        editor_->getSelection(&line, &index, &lineTo, &indexTo);
    }
    // The flags in order: no regular expression, no case match, no whole words, wrap round. A line
    // and index of -1 mean from the cursor.
    const bool found = editor_->findFirst(text, false, false, false, true, forward, line, index, true);
    showOutcome(found);
    return found;
}

void FindBar::showOutcome(bool found)
{
    found_ = found;
    // The bar's own palette, not the field's: the field's ground is the one this style sheet sets. A
    // dark palette keeps its light text, so there the red goes dark instead of pale.
    const QString red = IsDarkPalette(palette()) ? QStringLiteral("#6b1e1e") : QStringLiteral("#f6c9c9");
    field_->setStyleSheet(found ? QString() : QStringLiteral("QLineEdit { background: %1; }").arg(red));
    field_->setAccessibleDescription(found ? QString() : QStringLiteral("Not found"));
}

void FindBar::changeEvent(QEvent* event)
{
    // The red depends on the palette, so the last outcome is shown again when that changes.
    if (event->type() == QEvent::PaletteChange)
        showOutcome(found_);
    QWidget::changeEvent(event);
}

bool FindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool shift = key->modifiers().testFlag(Qt::ShiftModifier);
    if (watched == editor_) {
        if (key->matches(QKeySequence::Find)) {
            open();
            return true;
        }
        // Works with the bar hidden too, as long as the field still holds a text.
        if (key->key() == Qt::Key_F3 && !field_->text().isEmpty()) {
            find(!shift);
            return true;
        }
        // An open completion list takes Escape first.
        if (key->key() == Qt::Key_Escape && isVisible() && !editor_->isListActive()) {
            close();
            return true;
        }
        // Other keys go on to the editor untouched.
        return false;
    }
    if (watched == field_) {
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_F3:
            find(!shift);
            return true;
        case Qt::Key_Escape:
            close();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
