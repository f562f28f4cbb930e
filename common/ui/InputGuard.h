#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QAbstractButton;
class QAction;
class QMenu;
class QTimer;

// While the program waits for the server the window keeps repainting and resizing but takes no input:
// clicks, keys and wheel turns are dropped, never queued, so that nothing runs twice and nothing typed
// meanwhile lands anywhere afterwards. Escape and the stop controls ask for the cancel instead. The
// wait cursor and the stop controls show once a wait has lasted long enough to be seen, so that the
// many short lookups of a refresh do not make them flicker.
class InputGuard final : public QObject {
    Q_OBJECT
public:
    explicit InputGuard(QObject* parent = nullptr);
    ~InputGuard() override;

    // Asked for by Escape and by the stop controls.
    std::function<void()> onCancel;
    // A button that is enabled, and takes clicks, only while a wait is shown.
    void addStopButton(QAbstractButton* button);
    // A menu item that stands at the top of its menu only while a wait is shown.
    void addStopItem(QMenu* menu, QAction* item);

    // Counted: input comes back when every engage() has had its release().
    void engage();
    void release();
    bool engaged() const { return depth_ > 0; }
    // The wait cursor and the stop controls are showing.
    bool showingWait() const { return showing_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showWait();
    void hideWait();
    bool reachesStopControl(QObject* watched, QEvent* event) const;

    struct StopItem {
        QPointer<QMenu> menu;
        QAction* item;
    };
    QList<QPointer<QAbstractButton>> stopButtons_;
    QList<StopItem> stopItems_;
    QTimer* showTimer_;
    int depth_ = 0;
    bool showing_ = false;
};
