#include "program/ProgramTestMain.h"

#include <cstdlib>
#include <string>

// The main of the program-level tests on the offscreen platform.
int main(int argc, char** argv)
{
    const std::string home = ProgramTestMain::makePrivateHome();
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int status = ProgramTestMain::runTests(argc, argv);
    ProgramTestMain::removePrivateHome(home);
    return status;
}
