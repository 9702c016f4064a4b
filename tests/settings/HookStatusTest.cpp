#include "settings/HookStatus.h"

#include "foundation/L10n.h"
#include "support/TempDir.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::EnvGuard;
using testsupport::TempDir;

namespace {

const QString unrecognised = QStringLiteral("Hook file content not recognized");
const QString missingProgram = QStringLiteral("The hook program is missing. Click Install below to fix it");
const QString missingEvents = QStringLiteral("Some events aren't connected; Reinstall fixes it");

std::string hooksJson(const std::vector<std::string>& events, const std::string& command)
{
    std::string json = R"({"model":"x","hooks":{)";
    for (std::size_t i = 0; i < events.size(); ++i) {
        json += (i ? "," : "") + ("\"" + events[i] + "\":[{\"matcher\":\"\",\"hooks\":[{\"type\":\"command\","
            "\"command\":\"" + command + "\"}]}]");
    }
    return json + "}}";
}

std::vector<std::string> allClaudeEvents()
{
    return { claudeHookEvents.begin(), claudeHookEvents.end() };
}

class HookStatusHome : public testing::Test {
protected:
    void SetUp() override { L10n::set(AppLanguage::en); }

    std::string program()
    {
        home.write("bin/brightmoor-hook", "#!/bin/sh\n");
        ::chmod(home.file("bin/brightmoor-hook").c_str(), 0755);
        return home.file("bin/brightmoor-hook");
    }
    void grokFile(const std::string& content) { home.write(".grok/hooks/brightmoor.json", content); }
    void claudeFile(const std::string& content) { home.write(".claude/settings.json", content); }

    TempDir home;
    EnvGuard homeVar { "HOME", home.path() };
    EnvGuard claudeVar { "CLAUDE_CONFIG_DIR", std::nullopt };
    EnvGuard agentHomeVar { "TARNLIGHT_AGENT_HOME", std::nullopt };
};

TEST_F(HookStatusHome, GrokFolderAndFile)
{
    EXPECT_EQ(readHookStatus(), HookStatus::noAgent());
    ::mkdir(home.file(".grok").c_str(), 0700);
    EXPECT_EQ(readHookStatus(), HookStatus::notInstalled());
    EXPECT_EQ(hookFile(), home.path() + "/.grok/hooks/brightmoor.json");
}

TEST_F(HookStatusHome, GrokFileContents)
{
    std::string path = program();
    struct Case {
        const char* name;
        std::string content;
        HookStatus expected;
    };
    const Case cases[] = {
        { "installed", hooksJson({ "PreToolUse" }, path), HookStatus::installed() },
        { "singleQuoted", hooksJson({ "PreToolUse" }, "'" + path + "'"), HookStatus::installed() },
        { "doubleQuoted", hooksJson({ "PreToolUse" }, "\\\"" + path + "\\\""), HookStatus::installed() },
        { "invalidUtf8", hooksJson({ "PreToolUse" }, path) + "\xff\xfe", HookStatus::broken(unrecognised) },
        { "noProgramName", hooksJson({ "PreToolUse" }, "/usr/bin/true"), HookStatus::broken(unrecognised) },
        { "nameOutsideCommand",
            R"({"note":"brightmoor-hook","hooks":{"Stop":[{"hooks":[{"command":"/usr/bin/true"}]}]}})",
            HookStatus::broken(missingProgram) },
        { "commandWithArguments", hooksJson({ "PreToolUse" }, path + " --grok"), HookStatus::broken(missingProgram) },
        { "commandNamesFolder", hooksJson({ "PreToolUse" }, home.file("brightmoor-hook.d")),
            HookStatus::broken(missingProgram) },
        { "programGone", hooksJson({ "PreToolUse" }, home.file("gone/brightmoor-hook")),
            HookStatus::broken(missingProgram) },
    };
    ::mkdir(home.file("brightmoor-hook.d").c_str(), 0755);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grokFile(c.content);
        EXPECT_EQ(readHookStatus(), c.expected);
    }
}

TEST_F(HookStatusHome, ClaudeSettings)
{
    std::string path = program();
    auto eight = allClaudeEvents();
    eight.erase(eight.begin() + 4);
    struct Case {
        const char* name;
        std::string content;
        HookStatus expected;
    };
    const Case cases[] = {
        { "allNine", hooksJson(allClaudeEvents(), path), HookStatus::installed() },
        { "eightOfNine", hooksJson(eight, path), HookStatus::broken(missingEvents) },
        { "allNineProgramGone", hooksJson(allClaudeEvents(), home.file("gone/brightmoor-hook")),
            HookStatus::broken(missingProgram) },
        { "onlyForeignHooks", hooksJson(allClaudeEvents(), "/usr/local/bin/notify-me"), HookStatus::notInstalled() },
        { "noHooks", R"({"model":"opus","statusLine":{"command":"x"}})", HookStatus::notInstalled() },
        { "notJson", "{\"hooks\":", HookStatus::notInstalled() },
    };
    ::mkdir(home.file(".claude").c_str(), 0700);
    EXPECT_EQ(readClaudeHookStatus(), HookStatus::notInstalled());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        claudeFile(c.content);
        EXPECT_EQ(readClaudeHookStatus(), c.expected);
    }
}

TEST_F(HookStatusHome, ClaudeFolderComesFromTheEnvironment)
{
    EXPECT_EQ(readClaudeHookStatus(), HookStatus::noAgent());
    claudeFile(hooksJson(allClaudeEvents(), program()));
    EXPECT_EQ(readClaudeHookStatus(), HookStatus::installed());
    {
        EnvGuard missing("CLAUDE_CONFIG_DIR", home.file("elsewhere"));
        EXPECT_EQ(readClaudeHookStatus(), HookStatus::noAgent());
    }
    EnvGuard moved("CLAUDE_CONFIG_DIR", home.file("moved"));
    home.write("moved/settings.json", hooksJson({ "Stop" }, program()));
    EXPECT_EQ(readClaudeHookStatus(), HookStatus::broken(missingEvents));
}

// Files that cannot be read as a settings file read as a missing one, never as an error.
TEST_F(HookStatusHome, BadFilesReadAsMissing)
{
    std::string path = program();
    std::string big = hooksJson(allClaudeEvents(), path);
    big.insert(1, "\"pad\":\"" + std::string(3 * 1024 * 1024, 'x') + "\",");
    std::string deep = R"({"hooks":{"Stop":[{"hooks":[{"command":")" + path + R"(","x":)" + std::string(300, '[')
        + std::string(300, ']') + "}]}]}}";

    ::mkdir(home.file(".claude").c_str(), 0700);
    ::mkdir(home.file(".grok").c_str(), 0700);
    ::mkdir(home.file(".grok/hooks").c_str(), 0700);
    std::string claude = home.file(".claude/settings.json");
    std::string grok = hookFile();

    claudeFile(big);
    grokFile(big);
    EXPECT_EQ(readClaudeHookStatus(), HookStatus::notInstalled());
    EXPECT_EQ(readHookStatus(), HookStatus::notInstalled());

    claudeFile(deep);
    grokFile(deep);
    EXPECT_EQ(readClaudeHookStatus(), HookStatus::notInstalled());
    EXPECT_EQ(readHookStatus(), HookStatus::broken(missingProgram));

    ::unlink(claude.c_str());
    ::unlink(grok.c_str());
    ASSERT_EQ(::mkfifo(claude.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(grok.c_str(), 0600), 0);
    EXPECT_EQ(readClaudeHookStatus(), HookStatus::notInstalled());
    EXPECT_EQ(readHookStatus(), HookStatus::notInstalled());

    ::unlink(claude.c_str());
    ::unlink(grok.c_str());
    ASSERT_EQ(::symlink(claude.c_str(), claude.c_str()), 0);
    ASSERT_EQ(::symlink(grok.c_str(), grok.c_str()), 0);
    EXPECT_EQ(readClaudeHookStatus(), HookStatus::notInstalled());
    EXPECT_EQ(readHookStatus(), HookStatus::notInstalled());
}

TEST_F(HookStatusHome, BrokenTextFollowsTheLanguage)
{
    claudeFile(hooksJson({ "Stop" }, program()));
    EXPECT_EQ(readClaudeHookStatus(), HookStatus::broken(missingEvents));
    L10n::set(AppLanguage::de);
    EXPECT_EQ(readClaudeHookStatus(),
        HookStatus::broken(QStringLiteral("Einige Ereignisse sind nicht verbunden; „Neu installieren“ behebt es")));
    L10n::set(AppLanguage::en);
}

}

namespace {

// A settled file's reading is kept between calls; any rewrite, even to the same size, is seen.
TEST_F(HookStatusHome, ASettledFileRewrittenIsReadAgain)
{
    std::string path = program();
    std::string installed = hooksJson(allClaudeEvents(), path);
    claudeFile(installed);
    // Older than the few seconds within which a file counts as just written.
    std::this_thread::sleep_for(std::chrono::milliseconds(3100));
    EXPECT_EQ(readClaudeHookStatus(), HookStatus::installed());
    EXPECT_EQ(readClaudeHookStatus(), HookStatus::installed());

    // Same size, one event renamed: written in place and by a rename over it.
    std::string renamed = installed;
    renamed.replace(renamed.find("SessionEnd"), 10, "SessionEnX");
    claudeFile(renamed);
    EXPECT_EQ(readClaudeHookStatus(), HookStatus::broken(missingEvents));
    home.write(".claude/settings.json.tmp", installed);
    ASSERT_EQ(::rename(home.file(".claude/settings.json.tmp").c_str(), home.file(".claude/settings.json").c_str()), 0);
    EXPECT_EQ(readClaudeHookStatus(), HookStatus::installed());
}

}
