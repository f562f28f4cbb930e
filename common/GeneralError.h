#pragma once

#include <QString>

// The text of the application's general error display for a failure that no handler caught.
inline QString GeneralErrorText(const QString& message)
{
    return message +
           QStringLiteral(
               "\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program.");
}
