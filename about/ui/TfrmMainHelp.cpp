// The main window's help menu.
#include "app/ui/UMain.h"

#include "about/Links.h"
#include "about/ui/UAbout.h"
#include "app/Interaction.h"

void TfrmMain::mnuOnlineDocClick()
{
    OpenLink(ui(), Links::kPostgresDocs);
}

void TfrmMain::mnuAboutClick()
{
    // Lives on the stack, so the dialog and its labels go when this handler returns.
    TFrmAbout about(ui(), this);
    ui().runModal(about);
}
