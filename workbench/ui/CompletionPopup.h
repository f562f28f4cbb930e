#pragma once

#include <QListWidget>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

class SqlEditor;

// Completion in the SQL editor on QScintilla's own list pop-up. The entry list is rebuilt from
// scratch for every change of the word being typed; one match is inserted at once, none opens
// nothing. Accepting an entry replaces the identifier at the caret.
class CompletionPopup final : public QObject {
    Q_OBJECT
public:
    // Fills `entries` for a word; may throw, leaving in `entries` what it added before.
    using Filler = std::function<void(const QString& word, QStringList& entries)>;

    CompletionPopup(SqlEditor& editor, Filler fill, QObject* parent = nullptr);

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
    void rebuild();
    void show();
    void replaceIdentifierAtCaret(const QString& text);

    SqlEditor& editor_;
    Filler fill_;
    QStringList entries_;
    QPointer<QListWidget> list_; // the list widget of the last opening
    bool session_ = false;
    bool rebuildPending_ = false;
};
