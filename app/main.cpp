#include "app/ui/TovalinApplication.h"
#include "app/ui/UMain.h"
#include "common/ui/QtInteraction.h"
#include "db/UDMdb.h"

#include <QSettings>

int main(int argc, char** argv)
{
    TovalinApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Tovalin"));
    application.setApplicationDisplayName(QStringLiteral("Tovalin"));
    // Lets the desktop match the window to its menu entry and icon (tovalin.desktop).
    application.setDesktopFileName(QStringLiteral("tovalin"));
    // The program's settings are its three files and nothing else, but Qt's file dialog records its
    // history and last folder in a settings file of its own (the registry on Windows) whenever one
    // closes. On Unix that file goes below a path that cannot be a folder, so nothing is ever written.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null/tovalin"));
    QtInteraction interaction;
    application.setInteraction(&interaction);

    // The database module outlives the window, which still lets go of its connection as it closes.
    TDMdb DMdb;
    TfrmMain frmMain(interaction);
    interaction.setParentWindow(&frmMain);
    frmMain.bindDatabase(DMdb);
    frmMain.show();
    const int code = application.exec();
    return code;
}
