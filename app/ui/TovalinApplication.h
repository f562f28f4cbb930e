#pragma once

#include <QApplication>
#include <functional>

class Interaction;

// The application object. A failure that escapes an event handler ends only that command: it is
// shown by the general error display, and the program goes on after OK or ends at once on Cancel.
class TovalinApplication final : public QApplication {
    Q_OBJECT
public:
    TovalinApplication(int& argc, char** argv);

    void setInteraction(Interaction* interaction) { interaction_ = interaction; }
    // What Cancel does; the program's own form ends the process at once.
    std::function<void()> onKill;

    bool notify(QObject* receiver, QEvent* event) override;
    // Shows the general error display for a failure's message.
    void showGeneralError(const QString& message);

private:
    Interaction* interaction_ = nullptr;
};
