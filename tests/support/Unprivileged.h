#pragma once

#include <QString>

// The test command runs as root in CI, and root writes into a folder of mode 0555 and reads a file of
// mode 0; a case about what permissions refuse runs again as the unprivileged user nobody.

// True when this process runs with rights that ignore folder and file permissions.
bool IgnoresPermissions();

// Runs one test function of this very program again, as nobody; empty when every part of it passed,
// otherwise what failed (or why it could not run), with that run's output.
QString RerunUnprivileged(const char* testFunction);

// At the start of a test function about permissions: as root, its whole run is the one as nobody.
#define TOVALIN_RUN_UNPRIVILEGED()                                                                           \
    do {                                                                                                     \
        if (IgnoresPermissions()) {                                                                          \
            const QString failure = RerunUnprivileged(QTest::currentTestFunction());                         \
            QVERIFY2(failure.isEmpty(), qPrintable(failure));                                                \
            return;                                                                                          \
        }                                                                                                    \
    } while (false)
