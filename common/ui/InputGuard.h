#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QAbstractButton;
class QAbstractScrollArea;
class QKeyEvent;
class QAction;
class QMenu;
class QTimer;

// While the program waits for the server the window keeps repainting and resizing, the editor keeps
// taking typing, the mouse and its own keys (Undo among them), and the scroll areas keep scrolling; every
// other click, key and wheel turn is dropped, never queued, so that no command runs meanwhile, nothing
// runs twice and nothing lands anywhere afterwards. Escape and the stop controls ask for the cancel
// instead. The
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
    // A text editor that keeps taking the user's input while a wait lasts, but for the keys that
    // `commandKey` says start one of the window's commands (its context menu stays shut too).
    void keepTyping(QWidget* editor, std::function<bool(const QKeyEvent&)> commandKey);
    // A scroll area whose wheel and scroll bars keep working while a wait lasts.
    void keepScrolling(QAbstractScrollArea* area);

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
    bool typesInto(const QWidget* widget) const;
    bool scrolls(const QWidget* widget, const QEvent* event) const;

    struct StopItem {
        QPointer<QMenu> menu;
        QAction* item;
    };
    QList<QPointer<QAbstractButton>> stopButtons_;
    QList<StopItem> stopItems_;
    QPointer<QWidget> editor_;
    std::function<bool(const QKeyEvent&)> commandKey_;
    QList<QPointer<QAbstractScrollArea>> scrollAreas_;
    QTimer* showTimer_;
    int depth_ = 0;
    bool showing_ = false;
};
