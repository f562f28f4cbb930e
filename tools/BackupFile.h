#pragma once

#include "common/Outcome.h"

#include <QString>
#include <optional>

// A backup is written to a temporary file beside the chosen one and renamed over it only when the tool
// succeeded, so that a failed run never empties or truncates an older backup of the same name.

// The chosen name followed by ".part", in the same folder (a rename never crosses file systems).
QString BackupTemporaryName(const QString& chosenFile);

// Ends a backup run. Exit status 0: the temporary file takes the permissions of an existing chosen file
// and replaces it in one rename. Any other
// status, or none (the run was not seen to end), removes the temporary file and leaves the chosen file
// as it was. The failure's text is the one to show the user.
Outcome<> FinishBackup(const QString& chosenFile, std::optional<int> exitStatus);
