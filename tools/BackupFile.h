#pragma once

#include "common/Outcome.h"

#include <QString>
#include <optional>

// A backup is written to a temporary file beside the chosen one and renamed over it only when the tool
// succeeded, so that a failed run never empties or truncates an older backup of the same name.

// Creates the backup's temporary file before the tool runs: the chosen name, "." and six characters
// the system picks, then ".part", in the same folder (a rename never crosses file systems), made new
// and exclusively, readable by its owner only (a dump is the database's data). Its name on success.
Outcome<QString> CreateBackupTemporary(const QString& chosenFile);

// Ends a backup run. Exit status 0: the temporary file takes the mode of a file already at the chosen
// name (else keeps 0600) and replaces it in one rename, which replaces a link standing there rather
// than writing through it. Any other status, or none (the run was not seen to end), removes the
// temporary file and leaves the chosen file as it was. The failure's text is the one to show the user.
Outcome<> FinishBackup(const QString& chosenFile, const QString& temporary, std::optional<int> exitStatus);
