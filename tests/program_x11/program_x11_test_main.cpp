#include "program/ProgramTestMain.h"
#include "support/X11Desktop.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

// The main of the program-level tests on a real X desktop: a process table of its own, then the private
// home, so the window manager keeps its files there too, then a private Xvfb with openbox, then the
// program on xcb.
int main(int argc, char** argv)
{
    // Run whole (not by CTest), each test still gets a process, a desktop and a home of its own.
    if (const std::optional<int> status = ProgramTestMain::runEachAlone(argc, argv))
        return *status;
    // CTest lists the tests before it runs each in a process of its own; a list needs no desktop and
    // no process table of its own.
    const bool listing
        = std::any_of(argv, argv + argc, [](const char* a) { return std::string_view(a) == "--gtest_list_tests"; });
    if (!listing)
        ProgramTestMain::enterPrivateProcessTable();
    const std::string home = ProgramTestMain::makePrivateHome();
    int status = 1;
    if (listing) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        status = ProgramTestMain::runTests(argc, argv);
    } else {
        testsupport::X11Desktop desktop;
        if (desktop.running()) {
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            status = ProgramTestMain::runTests(argc, argv);
        } else {
            std::fprintf(stderr, "Xvfb with openbox did not start\n");
        }
    }
    ProgramTestMain::removePrivateHome(home);
    return status;
}
