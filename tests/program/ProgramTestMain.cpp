#include "program/ProgramTestMain.h"

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <system_error>
#include <unistd.h>

namespace ProgramTestMain {

std::string makePrivateHome()
{
    std::string base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    std::string home = base + "/tarnlight-program-XXXXXX";
    if (!mkdtemp(home.data()))
        std::abort();
    for (const char* folder : { "home", "config", "share", "cache", "data", "runtime" })
        std::filesystem::create_directories(home + "/" + folder);
    // The data folder is the hook's drop box: nobody else may write it.
    std::filesystem::permissions(home + "/data", std::filesystem::perms::owner_all);
    std::filesystem::permissions(home + "/runtime", std::filesystem::perms::owner_all);
    // The input log is written only where its folder exists.
    std::filesystem::create_directories(home + "/home/bright-moor/selftest");
    setenv("HOME", (home + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home + "/runtime").c_str(), 1);
    setenv("TARNLIGHT_DATA_ROOT", (home + "/data").c_str(), 1);
    setenv("TARNLIGHT_PROGRAM_TEST_HOME", home.c_str(), 1);
    // A manual start would open the settings window; the rows open it themselves when they need it.
    setenv("TARNLIGHT_QUIET", "1", 1);
    return home;
}

void removePrivateHome(const std::string& home)
{
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
}

int runTests(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("tarnlight"));
    app.setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

}
