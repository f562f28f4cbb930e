// tovalin-demo-login: offers a login to the program as a saved connection whose password is in the
// password file, the way scripts/run.sh prepares the demo database. The password is read from the
// first line of standard input, so that it never shows in a process list.
//
// Usage: tovalin-demo-login WORKING_FOLDER HOST DATABASE USER < password
#include "connection/SavedLogin.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    QTextStream out(stdout), err(stderr);
    if (arguments.size() != 5) {
        err << "usage: tovalin-demo-login WORKING_FOLDER HOST DATABASE USER < password\n";
        return 2;
    }
    QTextStream in(stdin);
    const QString password = in.readLine();
    const Outcome<RecordedLogin> recorded =
        RecordLogin(arguments[1], {arguments[2], arguments[3], arguments[4], password});
    if (!recorded) {
        err << "tovalin-demo-login: " << recorded.failure().text << '\n';
        return 1;
    }
    out << "Saved connection \"" << recorded->section << "\" in " << recorded->profileFile << '\n'
        << "Its password is in " << recorded->passFile << '\n';
    return 0;
}
