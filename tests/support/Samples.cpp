#include "support/Samples.h"

#include "BuildPaths.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>

namespace testsupport {

namespace {

bool required()
{
    const char* value = std::getenv("TARNLIGHT_REQUIRE_SAMPLES");
    return value && std::string(value) == "1";
}

// Prints the count at the end of the program, where a run's last lines are read. The line's start is
// what scripts/test.sh adds up over all programs.
class MissingSamplesReport : public testing::EmptyTestEventListener {
public:
    void OnTestProgramEnd(const testing::UnitTest&) override
    {
        if (tests.empty())
            return;
        std::printf("%zu tests skipped for want of the agent samples at %s\n", tests.size(), samplesDir().c_str());
        std::fflush(stdout);
    }

    std::set<std::string> tests;
};

MissingSamplesReport& report()
{
    // Handed to the listener list on first use, which owns it from then on.
    static MissingSamplesReport* instance = [] {
        auto* listener = new MissingSamplesReport;
        testing::UnitTest::GetInstance()->listeners().Append(listener);
        return listener;
    }();
    return *instance;
}

}

std::filesystem::path samplesDir()
{
    const char* dir = std::getenv("TARNLIGHT_SAMPLES_DIR");
    if (dir && *dir)
        return dir;
    return TARNLIGHT_DEFAULT_SAMPLES_DIR;
}

bool haveSamples(const std::string& sub)
{
    std::error_code ec;
    if (std::filesystem::is_directory(samplesDir() / sub, ec))
        return true;
    if (required()) {
        ADD_FAILURE() << "no agent samples at " << (samplesDir() / sub)
                      << " (TARNLIGHT_SAMPLES_DIR names the folder; TARNLIGHT_REQUIRE_SAMPLES=1 makes this a failure)";
        return false;
    }
    if (const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info())
        report().tests.insert(std::string(test->test_suite_name()) + "." + test->name());
    return false;
}

}
