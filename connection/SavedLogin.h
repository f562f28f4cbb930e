#pragma once

#include "connection/PassFile.h"

#include <QString>

// What the connection dialog leaves behind after "Save connection" and a successful "Try to
// connect", written without the dialog: for a login prepared beforehand (the demo database), so that
// the user finds it under "Existent" and connects without typing its password.
struct RecordedLogin {
    QString profileFile; // the profiles file the section went into
    QString section;     // its name, as "Existent" lists it
    QString passFile;    // the password file the line went into
};

// The profile goes into the profiles file that the locator file in `workingFolder` names; without a
// locator file (or with an empty one) the locator file is written there, naming "sarnuk.cfg" in the
// same folder. The password goes into the client library's password file (PassFilePath()). Other
// profiles and other password lines are kept; recording the same login again changes nothing.
Outcome<RecordedLogin> RecordLogin(const QString& workingFolder, const PassFileLogin& login);
