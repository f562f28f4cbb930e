#pragma once

#include <QWidget>

class QLineEdit;
class SqlEditor;

// A one-line search field under an editor, as text editors offer it: Ctrl+F in the editor opens it
// with the selected text, Enter and F3 find the next match, Shift+Enter and Shift+F3 the one before,
// both wrapping round the end; Escape closes it and hands the focus back to the editor. The search
// ignores letter case, like SQL keywords and unquoted names do.
class FindBar final : public QWidget {
    Q_OBJECT
public:
    FindBar(SqlEditor* editor, QWidget* parent = nullptr);

    void open();
    void close();
    // Selects the next (or previous) match of the field's text; false when there is none.
    bool find(bool forward);

    QLineEdit* field() const { return field_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showOutcome(bool found);

    SqlEditor* editor_;
    QLineEdit* field_;
    bool found_ = true;
};
