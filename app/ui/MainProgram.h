#pragma once

#include "app/ui/KeepingStart.h"
#include "app/ui/UMain.h"
#include "common/ui/QtInteraction.h"
#include "db/UDMdb.h"

#include <future>
#include <thread>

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
    // What the start needs of no widget, made on a thread of its own while the window is built (its
    // first font alone takes milliseconds): the state folder and this instance's lock, whose file is
    // written through to the disk; then Qt's image format plugins, which Qt loads, every one of them,
    // the first time it reads an image (for the menu bar's own extension icon); their list guards
    // itself against two threads. The lock comes first: it mostly waits for the disk, while loading
    // the plugins holds up the window's own thread wherever the two meet (the other way round the
    // start measured 0.7 ms longer).
    std::promise<KeepingStart> keeping_;
    std::future<KeepingStart> keepingMade_ = keeping_.get_future();
    std::jthread warmUp_;
    QtInteraction interaction_;
    // Outlives the window, which still lets go of its connection as it closes.
    TDMdb DMdb_;
    TfrmMain frmMain_;
};
