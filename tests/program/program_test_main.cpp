#include "program/ProgramTestMain.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

// The main of the program-level tests on the offscreen platform.
int main(int argc, char** argv)
{
    // Run whole (not by CTest), each test still gets a process of its own.
    if (const std::optional<int> status = ProgramTestMain::runEachAlone(argc, argv))
        return *status;
    // CTest lists the tests before it runs each in a process of its own; a list needs no table.
    if (std::none_of(argv, argv + argc, [](const char* a) { return std::string_view(a) == "--gtest_list_tests"; }))
        ProgramTestMain::enterPrivateProcessTable();
    const std::string home = ProgramTestMain::makePrivateHome();
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The media backend `tarnlight` itself picks.
    if (!std::getenv("QT_MEDIA_BACKEND"))
        setenv("QT_MEDIA_BACKEND", "ffmpeg", 1);
    int status = ProgramTestMain::runTests(argc, argv);
    ProgramTestMain::removePrivateHome(home);
    return status;
}
