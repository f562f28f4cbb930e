#pragma once

#include "common/StateFolder.h"
#include "workbench/EditorJournal.h"

#include <memory>

// Where the window keeps the user's work, and this instance's lock there. Taking the lock writes its
// file through to the disk, so the program's start takes it on a thread while the window is built.
struct KeepingStart {
    StateFolder folder;
    std::unique_ptr<RunningInstance> instance;
};

KeepingStart OpenKeepingStart();
