#pragma once

#include "app/ui/UMain.h"
#include "common/ui/QtInteraction.h"
#include "db/UDMdb.h"

class TovalinApplication;

// The program as it starts: its name for the desktop, the interaction, the database module and the
// main window, wired together. The program's start and the start benchmark make the same one.
class MainProgram final {
public:
    explicit MainProgram(TovalinApplication& application);
    MainProgram(const MainProgram&) = delete;
    MainProgram& operator=(const MainProgram&) = delete;

    TfrmMain& window() { return frmMain_; }

private:
    // Set first: the window finds its state folder by the program's name.
    struct Identity {
        explicit Identity(TovalinApplication& application);
    };
    Identity identity_;
    QtInteraction interaction_;
    // Outlives the window, which still lets go of its connection as it closes.
    TDMdb DMdb_;
    TfrmMain frmMain_;
};
