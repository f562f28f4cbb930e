#include "common/ui/InputGuard.h"

#include "common/UserInput.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTimer>

namespace {
// Shorter waits pass without the cursor changing.
constexpr int kShowWaitAfterMs = 150;
} // namespace

InputGuard::InputGuard(QObject* parent) : QObject(parent), showTimer_(new QTimer(this))
{
    showTimer_->setSingleShot(true);
    showTimer_->setInterval(kShowWaitAfterMs);
    connect(showTimer_, &QTimer::timeout, this, &InputGuard::showWait);
}

InputGuard::~InputGuard()
{
    if (depth_ > 0) {
        qApp->removeEventFilter(this);
        hideWait();
    }
}

void InputGuard::addStopButton(QAbstractButton* button)
{
    button->setEnabled(showing_);
    stopButtons_.append(button);
}

void InputGuard::addStopItem(QMenu* menu, QAction* item)
{
    stopItems_.append({menu, item});
}

void InputGuard::keepTyping(QWidget* editor, std::function<bool(const QKeyEvent&)> commandKey)
{
    editor_ = editor;
    commandKey_ = std::move(commandKey);
}

void InputGuard::keepScrolling(QAbstractScrollArea* area)
{
    scrollAreas_.append(area);
}

void InputGuard::engage()
{
    if (depth_++ > 0)
        return;
    qApp->installEventFilter(this);
    showTimer_->start();
}

void InputGuard::release()
{
    if (depth_ == 0 || --depth_ > 0)
        return;
    qApp->removeEventFilter(this);
    showTimer_->stop();
    hideWait();
}

void InputGuard::showWait()
{
    if (showing_ || depth_ == 0)
        return;
    showing_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (QAbstractButton* button : stopButtons_)
        if (button)
            button->setEnabled(true);
    for (const StopItem& stop : stopItems_)
        if (stop.menu)
            stop.menu->insertAction(stop.menu->actions().value(0), stop.item);
}

void InputGuard::hideWait()
{
    if (!showing_)
        return;
    showing_ = false;
    // Only the cursor set here goes; the one a command set for its whole run stays.
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    for (QAbstractButton* button : stopButtons_)
        if (button)
            button->setEnabled(false);
    for (const StopItem& stop : stopItems_)
        if (stop.menu)
            stop.menu->removeAction(stop.item);
}

// The stop button itself, and a menu path to the stop item: the menu bar only opens menus, and in a
// menu only the stop item, a sub-menu or a click beside every item (which closes the menu) get through.
bool InputGuard::reachesStopControl(QObject* watched, QEvent* event) const
{
    auto* widget = static_cast<QWidget*>(watched);
    for (QAbstractButton* button : stopButtons_)
        if (button && (widget == button || button->isAncestorOf(widget)))
            return true;
    if (!showing_)
        return false;
    if (qobject_cast<QMenuBar*>(widget))
        return true;
    if (auto* menu = qobject_cast<QMenu*>(widget)) {
        const QAction* action = menu->actionAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (!action || action->menu() || action->isSeparator())
            return true;
        for (const StopItem& stop : stopItems_)
            if (stop.item == action)
                return true;
    }
    return false;
}

bool InputGuard::typesInto(const QWidget* widget) const
{
    return editor_ && (widget == editor_ || editor_->isAncestorOf(widget));
}

// The wheel anywhere over the area, the mouse on its scroll bars.
bool InputGuard::scrolls(const QWidget* widget, const QEvent* event) const
{
    for (const QAbstractScrollArea* area : scrollAreas_) {
        if (!area || !(widget == area || area->isAncestorOf(widget)))
            continue;
        if (event->type() == QEvent::Wheel)
            return true;
        for (const QWidget* on = widget; on && on != area; on = on->parentWidget())
            if (qobject_cast<const QScrollBar*>(on))
                return true;
    }
    return false;
}

bool InputGuard::eventFilter(QObject* watched, QEvent* event)
{
    // Window-system events reach a window first and its widgets after; the widget decides.
    if (!watched->isWidgetType())
        return false;
    const auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Claimed, so that no shortcut fires; the key press that follows is dropped, cancels, or is
        // the editor's own.
        event->accept();
        return true;
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && !key->isAutoRepeat() && onCancel) {
            onCancel();
            return true;
        }
        return !typesInto(widget) || (commandKey_ && commandKey_(*key));
    }
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
        return !typesInto(widget);
    case QEvent::Wheel:
        return !typesInto(widget) && !scrolls(widget, event);
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return !reachesStopControl(watched, event) && !typesInto(widget) && !scrolls(widget, event);
    case QEvent::Close:
        // The close box too waits for the statement (or for Escape).
        if (!event->spontaneous())
            return false;
        event->ignore();
        return true;
    default:
        return IsUserInput(event);
    }
}
