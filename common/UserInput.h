#pragma once

#include <QObject>

class QEvent;

// Whether an event is the user's input: keys, shortcuts, mouse, wheel, touch, tablet, drag and drop,
// gestures, context menus, input methods, or a close box pressed.
bool IsUserInput(const QEvent* event);

// While it lives, the user's input to the program's windows is dropped, not delivered and not kept
// for later: replayed after a wait, a second click on the same command would run it twice.
class UserInputDropped final : public QObject {
public:
    UserInputDropped();
    ~UserInputDropped() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
