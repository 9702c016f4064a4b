#include "BuildPaths.h"
#include "quota/ClaudeBridge.h"
#include "support/TempDir.h"
#include "support/Tools.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using testsupport::EnvGuard;
using testsupport::TempDir;

// The status-line scripts write what the bridge check reads, both ways.
TEST(ClaudeBridgeInstaller, BridgeCheckAgreesWithTheStatusLineScripts)
{
    TempDir dir;
    std::string claude = dir.file("home/.claude");
    std::filesystem::create_directories(claude);
    std::ofstream(claude + "/settings.json") << R"({"theme":"dark"})";
    EnvGuard config("CLAUDE_CONFIG_DIR", claude);
    std::vector<std::pair<std::string, std::string>> env = { { "HOME", dir.file("home") },
        { "TARNLIGHT_DATA_ROOT", dir.file("data") }, { "CLAUDE_CONFIG_DIR", claude } };
    std::string scripts = TARNLIGHT_HOOK_SCRIPTS_DIR;

    ASSERT_EQ(testsupport::runTool({ "/bin/bash", scripts + "/install-claude-statusline.sh" }, env).exitCode, 0);
    EXPECT_TRUE(ClaudeBridge::installed());
    EXPECT_FALSE(ClaudeBridge::otherStatusLine().has_value());

    ASSERT_EQ(testsupport::runTool({ "/bin/bash", scripts + "/uninstall-claude-statusline.sh" }, env).exitCode, 0);
    EXPECT_FALSE(ClaudeBridge::installed());
}
