#pragma once

#include <QDialog>

class Interaction;
class QLabel;

// The about window: the application, its version and licence, and links to the maker and the
// environment, each handed to the system's default handler.
class TFrmAbout final : public QDialog {
    Q_OBJECT
public:
    TFrmAbout(Interaction& interaction, QWidget* parent = nullptr);

    // Opens a link; the system's answer is not examined, an error is shown.
    void openLink(const QString& target);

    // The components, for tests.
    QLabel* Image1() const { return Image1_; }
    QLabel* Image2() const { return Image2_; }
    QLabel* Label10() const { return Label10_; }
    QLabel* Label11() const { return Label11_; }
    QLabel* Label14() const { return Label14_; }
    QLabel* lblCT() const { return lblCT_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QLabel* Image1_ = nullptr;
    QLabel* Image2_ = nullptr;
    QLabel* Label10_ = nullptr;
    QLabel* Label11_ = nullptr;
    QLabel* Label14_ = nullptr;
    QLabel* lblCT_ = nullptr;
    Interaction& interaction_;
};
// Opens a link for the help menu and the about window alike.
void OpenLink(Interaction& interaction, const QString& target);
