// tarsier-video-converter: the window program.

#include "main/Application.h"
#include "main/Startup.h"

int main(int argc, char **argv)
{
    FitScaleToScreen(argc, argv);
    TGuardedApplication App(argc, argv);
    // Called after the application object is built, so it gets argc and argv as that constructor
    // left them.
    KeepCommandLine(argc, argv);
    return RunWindowProgram(App);
}
