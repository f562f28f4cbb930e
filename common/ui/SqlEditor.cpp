#include "common/ui/SqlEditor.h"

#include <QKeyEvent>
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

SqlEditor::SqlEditor(QWidget* parent) : QsciScintilla(parent)
{
    setUtf8(true);
    setEolMode(EolWindows);
    setMarginType(0, NumberMargin);
    setMarginLineNumbers(0, true);
    setFolding(BoxedTreeFoldStyle, 2);
    setMarginWidth(1, 6);
    updateLineNumberWidth();
    connect(this, &QsciScintilla::linesChanged, this, &SqlEditor::updateLineNumberWidth);
    // Ctrl+Y redoes; Ctrl+Shift+Z is the other redo key that Linux editors know.
    const int shiftedUndo = QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_Z).toCombined();
    if (QsciCommand* redo = standardCommands()->find(QsciCommand::Redo);
        redo && redo->alternateKey() == 0 && !standardCommands()->boundTo(shiftedUndo))
        redo->setAlternateKey(shiftedUndo);
}

void SqlEditor::updateLineNumberWidth()
{
    setMarginWidth(0,
                   QString(qMax(4, int(QString::number(this->lines().size()).size()) + 1), QLatin1Char('0')));
}

// The editor's lines as a list of lines: a line break at the very end ends the last line and does
// not start another one, so "abc" and "abc" + CR LF are both the single line "abc".
QStringList SqlEditor::lines() const
{
    const QString all = text();
    QStringList result;
    qsizetype start = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QChar c = all.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            result.append(all.mid(start, i - start));
            if (c == QLatin1Char('\r') && i + 1 < all.size() && all.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    if (start < all.size())
        result.append(all.mid(start));
    return result;
}

void SqlEditor::setLines(const QStringList& lines)
{
    QString all = lines.join(QLatin1String("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        all += QLatin1String("\r\n");
    setText(all);
}

void SqlEditor::replaceText(const QString& text)
{
    const bool readOnly = isReadOnly();
    setReadOnly(false);
    setText(text);
    setReadOnly(readOnly);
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
}

void SqlEditor::insertAtCaret(const QString& text)
{
    int line = 0, index = 0;
    getCursorPosition(&line, &index);
    insertAt(text, line, index);
    const long position = SendScintilla(SCI_GETCURRENTPOS) + text.toUtf8().size();
    SendScintilla(SCI_GOTOPOS, position);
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
    QsciScintilla::keyPressEvent(event);
}
