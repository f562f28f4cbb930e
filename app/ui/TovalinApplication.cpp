/*
 * Wraps Qt's event delivery so that an exception leaving an event handler becomes a message with
 * OK and Cancel instead of unwinding through Qt's event loop.
 */
#include "app/ui/TovalinApplication.h"

#include "common/GeneralError.h"
#include "common/Interaction.h"
#include "db/DbError.h"

#include <cstdlib>

TovalinApplication::TovalinApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    onKill = [] { std::_Exit(EXIT_FAILURE); };
}

bool TovalinApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        showGeneralError(ErrorText(error));
    } catch (...) {
        showGeneralError(QStringLiteral("Unknown error"));
    }
    return false;
}

void TovalinApplication::showGeneralError(const QString& message)
{
    // Override cursors stack, so each one an interrupted command left behind must be popped before
    // the message shows.
    while (overrideCursor())
        restoreOverrideCursor();
    const bool ok = interaction_ ? interaction_->okCancel(GeneralErrorText(message)) : true;
    if (!ok && onKill)
        onKill();
}
