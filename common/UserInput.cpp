/*
 * Swallows input through an event filter on the application object, which sees an event before its
 * receiver does. The filter is in place exactly as long as the guard object lives, and a test of
 * the event type picks what to drop, so paints and timers still run.
 */
#include "common/UserInput.h"

#include <QCoreApplication>
#include <QEvent>

bool IsUserInput(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::NativeGesture:
    case QEvent::Gesture:
        return true;
    case QEvent::Close:
        // Only a close sent by the window system is the user's; the program's own close() call is
        // not spontaneous and passes.
        return event->spontaneous();
    default:
        return false;
    }
}

UserInputDropped::UserInputDropped()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

UserInputDropped::~UserInputDropped()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool UserInputDropped::eventFilter(QObject* watched, QEvent* event)
{
    // Window-system events reach a window first and its widgets after; both are dropped.
    if (!watched->isWidgetType() && !watched->isWindowType())
        return false;
    if (!IsUserInput(event))
        return false;
    // Events start out accepted, which for a close means consent, so swallowing it is not enough
    // to keep the window open.
    if (event->type() == QEvent::Close)
        event->ignore();
    // Claimed, so that no shortcut fires either.
    if (event->type() == QEvent::ShortcutOverride)
        event->accept();
    return true;
}
