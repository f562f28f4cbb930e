#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

class CompletionEntries;
class CompletionListView;
class QWidget;
class SqlEditor;

// Completion in the SQL editor. The entry list is rebuilt from scratch for every change of the word being
// typed; one match is inserted at once, none opens nothing. The pop-up is a list of its own below the
// caret, made once: a window that never takes the keyboard from the editor, so that keys typed while it
// opens go on landing in the editor in order. Accepting an entry replaces the identifier at the caret.
class CompletionPopup final : public QObject {
    Q_OBJECT
public:
    // Fills `entries` for a word; may throw, leaving in `entries` what it added before.
    using Filler = std::function<void(const QString& word, QStringList& entries)>;

    CompletionPopup(SqlEditor& editor, Filler fill, QObject* parent = nullptr);
    ~CompletionPopup() override;

    // Ctrl+Space.
    void open();
    bool isShowing() const;
    const QStringList& entries() const { return entries_; }
    QString currentWord() const;
    // Accepts an entry as if the user picked it in the pop-up.
    void accept(const QString& entry);
    void cancel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The editor's keys that act on the open list instead of the text; whether the key was one.
    bool handleKey(QEvent* event);
    // After a burst of typing, deleting or caret moves: the list follows the word, or closes once the
    // caret has left it.
    void followLater();
    void follow();
    // Runs the filler for `word`; a follow asked for meanwhile waits for its end.
    void fill(const QString& word, QStringList& entries);
    // After a fill: the keys typed while it waited for the server may have changed the word.
    void followWhatWasTyped();
    void rebuild();
    void show();
    void hide();
    void place();
    int widestEntry() const;
    long caretPosition() const;
    // Where the word left of the caret begins, as a position in the editor.
    long wordStart() const;
    void replaceIdentifierAtCaret(const QString& text);

    SqlEditor& editor_;
    Filler fill_;
    QStringList entries_;
    QString word_; // the word entries_ were filled for
    long wordStart_ = -1;
    bool followPending_ = false;
    bool filling_ = false; // the filler runs (and may let keys through while it waits)
    QPointer<CompletionListView> view_;
    CompletionEntries* model_ = nullptr;
    QPointer<QWidget> window_; // the editor's window while the list is up
};
