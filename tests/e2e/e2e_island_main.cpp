// The main of the tests that run the program with the real agents: a process table and a network of its
// own (only loopback, so neither the agents nor the program reach past this machine, while both reach
// the model stand-in on 127.0.0.1), then the private home, then a private Xvfb with openbox, then the
// program on xcb.
#include "program/ProgramTestMain.h"
#include "support/X11Desktop.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

int main(int argc, char** argv)
{
    if (const std::optional<int> status = ProgramTestMain::runEachAlone(argc, argv))
        return *status;
    const bool listing
        = std::any_of(argv, argv + argc, [](const char* a) { return std::string_view(a) == "--gtest_list_tests"; });
    if (!listing)
        ProgramTestMain::enterPrivateProcessTable(ProgramTestMain::Network::loopbackOnly);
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
