/*
 * The application object comes first, since widgets need it; exec then runs events.
 */
#include "app/ui/MainProgram.h"
#include "app/ui/TovalinApplication.h"

int main(int argc, char** argv)
{
    TovalinApplication application(argc, argv);
    MainProgram program(application);
    program.window().show();
    return application.exec();
}
