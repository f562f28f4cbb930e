#include "app/ui/TovalinApplication.h"
#include "app/ui/UMain.h"
#include "common/ui/QtInteraction.h"
#include "db/UDMdb.h"

int main(int argc, char** argv)
{
    TovalinApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Tovalin"));
    application.setApplicationDisplayName(QStringLiteral("Tovalin"));
    QtInteraction interaction;
    application.setInteraction(&interaction);

    TfrmMain frmMain(interaction);
    interaction.setParentWindow(&frmMain);
    TDMdb DMdb;
    frmMain.bindDatabase(DMdb);
    frmMain.show();
    const int code = application.exec();
    return code;
}
