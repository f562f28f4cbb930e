#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class SqlEditor;

// The definition dialog: a function's or domain's definition in an SQL editor, shown modally and
// discarded when it closes.
class TfrmSpDDL final : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSpDDL(QWidget* parent = nullptr);

    void setDefinition(const QString& caption, const QString& text);
    SqlEditor* memoSpDDL() const { return memoSpDDL_; }
    QPushButton* btnOk() const { return btnOk_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QFrame* Shape1_ = nullptr;
    QLabel* Image1_ = nullptr;
    SqlEditor* memoSpDDL_ = nullptr;
    QPushButton* btnOk_ = nullptr;
};
