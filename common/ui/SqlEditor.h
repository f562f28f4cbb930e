#pragma once

#include <Qsci/qsciscintilla.h>

#include <functional>
#include <string_view>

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

Q_SIGNALS:
    // Offered before the editor sees a key; set `handled` to keep it from the editor.
    void keyPressed(QKeyEvent* event, bool& handled);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateLineNumberWidth();
};
