/*
 * Sets the wait cursor at most once and restores by emptying the whole override stack, so the
 * calls need not pair up.
 */
#include "common/ui/Busy.h"

#include <QApplication>
#include <QCursor>

void SetWaitCursor()
{
    if (!QApplication::overrideCursor())
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

void RestoreCursor()
{
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void ProcessMessages()
{
    QCoreApplication::processEvents();
}

void LetWindowRepaint()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
