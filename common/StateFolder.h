#pragma once

#include <QString>

// The one folder of the program's own: $XDG_STATE_HOME/tovalin, by default ~/.local/state/tovalin
// (on Windows the local application-data folder). Only its owner may enter it (0700), and every file
// the program puts there is readable and writable by its owner alone (0600).
struct StateFolder {
    QString path;
    QString failure; // empty when the folder is there and private
};

// Makes the folder when it is missing and narrows its mode when it is wider.
StateFolder OpenStateFolder();

// Opens `path` for writing, created or emptied, readable by its owner alone; -1 with errno set on
// failure. The mode is set at creation, so the file is never readable by others, not even for a moment.
int CreatePrivateFile(const QString& path);
