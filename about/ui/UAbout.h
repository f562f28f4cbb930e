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

    QLabel* Image1 = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* Label10 = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* Label14 = nullptr;
    QLabel* lblCT = nullptr;

    // Opens a link; the system's answer is not examined, an error is shown.
    void openLink(const QString& target);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    Interaction& interaction_;
};
// Opens a link for the help menu and the about window alike.
void OpenLink(Interaction& interaction, const QString& target);
