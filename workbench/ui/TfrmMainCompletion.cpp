// The main window's side of completion.
#include "app/ui/UMain.h"

void TfrmMain::showCompletion()
{
}
