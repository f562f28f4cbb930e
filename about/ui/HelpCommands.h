#pragma once

#include <QObject>

class Interaction;
class QWidget;

// The help menu: the online documentation and the about window.
class HelpCommands final : public QObject {
    Q_OBJECT
public:
    HelpCommands(QWidget* dialogParent, Interaction& interaction, QObject* parent = nullptr);

    void mnuOnlineDocClick();
    void mnuAboutClick();

private:
    QWidget* dialogParent_;
    Interaction& interaction_;
};
