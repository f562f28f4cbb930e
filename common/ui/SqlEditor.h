#pragma once

#include <Qsci/qsciscintilla.h>

#include <QString>

#include <functional>
#include <string_view>
#include <vector>

// The SQL editor: QScintilla with line numbers and folding, and a hook for the keys that the window
// handles itself (Ctrl+R runs the query, Ctrl+Space completes).
class SqlEditor final : public QsciScintilla {
    Q_OBJECT
public:
    explicit SqlEditor(QWidget* parent = nullptr);

    // Every line, in order, without line breaks.
    QStringList lines() const;
    // The whole text, and the text between two of Scintilla's positions (bytes of UTF-8).
    QString allText() const;
    QString textBetween(long from, long to) const;
    // The text as Scintilla holds it, without a copy; valid until the next change of the text.
    std::string_view utf8Text() const;
    void setLines(const QStringList& lines);
    // Replaces the whole text, as setLines() does, by the UTF-8 pieces that `nextPiece` gives until it
    // gives an empty one; each is released as soon as the editor holds it, so a text of hundreds of
    // megabytes is never held twice. `size` is the expected whole, for one allocation. `betweenPieces`
    // runs after each piece; it must leave the editor alone.
    void takeText(qint64 size, const std::function<QByteArray()>& nextPiece,
                  const std::function<void()>& betweenPieces = {});
    // Replaces the whole text, also while the editor is read-only for the user.
    void replaceText(const QString& text);
    // Replaces the whole text as one editing step, so that Undo brings the old text back.
    void replaceTextUndoably(const QString& text);
    // Inserts at the caret and leaves the caret after the inserted text.
    void insertAtCaret(const QString& text);
    // Tells of the changes made since the last call: textChanged(), linesChanged() when the count of
    // lines changed, and the accessibility events. Changes made by the user's keys, input method and
    // drops and through QScintilla's editing calls below are told at once, as QScintilla itself tells
    // them; only changes by raw Scintilla messages wait for the next turn of the event loop.
    void announceChange();
    // Counts every change of the text, made by anyone: equal counts, same text.
    quint64 changeCount() const { return changes_; }

    void setText(const QString& text) override;
    void append(const QString& text) override;
    void clear() override;
    void cut() override;
    void insert(const QString& text) override;
    void insertAt(const QString& text, int line, int index) override;
    void paste() override;
    void undo() override;
    void redo() override;
    void removeSelectedText() override;
    void replaceSelectedText(const QString& text) override;
    void replace(const QString& replaceStr) override;

Q_SIGNALS:
    // Offered before the editor sees a key; set `handled` to keep it from the editor.
    void keyPressed(QKeyEvent* event, bool& handled);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    // Runs a change of what the view shows (a key, the wheel, an edit called from code) and paints again
    // only the rows it changed, moving the pixels of the others when the view scrolled or their text moved.
    void paintChangedRows(const std::function<void()>& change);
    void styleChangedLines(bool linesMoved);
    void updateLineNumberWidth();
    void noteModification(int position, int type, const char* text, int length);

    // A change reported before it was made, for assistive tools.
    struct PendingAccessibleChange {
        bool inserted;
        int offset;
        QString text;
    };
    bool changePending_ = false;
    quint64 changes_ = 0;
    int announcedLines_ = 1;
    int numberDigits_ = 0;
    std::vector<PendingAccessibleChange> accessibleChanges_;
};
