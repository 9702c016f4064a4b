#include "hook/AgentConfig.h"

#include "BuildPaths.h"
#include "FakeAgent.h"
#include "hook/HookConfig.h"
#include "support/Samples.h"
#include "support/TempDir.h"
#include "support/Tools.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using testsupport::TempDir;
using OrderedJson = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

std::string read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// What the installer writes: one absolute path to the program in single quotes, nothing else.
bool ourForm(const std::string& command, const std::string& program)
{
    return std::regex_match(command, std::regex("'/[^'\\x01-\\x1f]*/" + program + "'"));
}

// The document as the user would see it with every hook of ours taken out: written here, apart from the
// program, so a fault in the program's own removal cannot hide itself.
OrderedJson withoutOurs(OrderedJson document)
{
    if (!document.contains("hooks") || !document["hooks"].is_object())
        return document;
    OrderedJson& hooks = document["hooks"];
    OrderedJson keptHooks = OrderedJson::object();
    bool removedAny = false;
    for (auto& [event, groups] : hooks.items()) {
        OrderedJson keptGroups = OrderedJson::array();
        bool eventTouched = false;
        for (OrderedJson& group : groups) {
            if (!group.contains("hooks")) {
                keptGroups.push_back(group);
                continue;
            }
            OrderedJson keptInner = OrderedJson::array();
            for (OrderedJson& hook : group["hooks"]) {
                bool mine = hook.contains("command") && hook["command"].is_string()
                    && ourForm(hook["command"].get<std::string>(), "brightmoor-hook");
                if (!mine)
                    keptInner.push_back(hook);
            }
            if (keptInner.size() != group["hooks"].size())
                eventTouched = removedAny = true;
            if (keptInner.empty() && !group["hooks"].empty())
                continue;
            group["hooks"] = keptInner;
            keptGroups.push_back(group);
        }
        if (!(eventTouched && keptGroups.empty()))
            keptHooks[event] = keptGroups;
    }
    if (removedAny && keptHooks.empty())
        document.erase("hooks");
    else
        document["hooks"] = keptHooks;
    return document;
}

// Commands of ours per event.
std::map<std::string, std::vector<std::string>> ourCommands(const OrderedJson& document)
{
    std::map<std::string, std::vector<std::string>> found;
    if (!document.contains("hooks"))
        return found;
    for (const auto& [event, groups] : document["hooks"].items()) {
        for (const OrderedJson& group : groups) {
            for (const OrderedJson& hook : group.value("hooks", OrderedJson::array())) {
                std::string command = hook.value("command", "");
                if (ourForm(command, "brightmoor-hook"))
                    found[event].push_back(command);
            }
        }
    }
    return found;
}

int backupsOf(const std::string& file)
{
    int count = 0;
    fs::path path(file);
    for (const auto& entry : fs::directory_iterator(path.parent_path())) {
        std::string name = entry.path().filename().string();
        if (name.starts_with(path.filename().string() + ".") && name.ends_with(".bak"))
            ++count;
    }
    return count;
}

class AgentConfigScripts : public ::testing::Test {
protected:
    AgentConfigScripts()
    {
        fs::create_directories(claudeDir);
        fs::create_directories(home + "/.grok");
    }

    // Runs queued on the edit lock wait for every run before them: `timeoutSeconds` allows for the queue.
    int script(const std::string& name, int timeoutSeconds = 60)
    {
        return testsupport::runTool({ "/bin/bash", scripts + "/" + name + ".sh" },
            { { "HOME", home }, { "TARNLIGHT_DATA_ROOT", dataRoot }, { "CLAUDE_CONFIG_DIR", claudeDir },
                { "TARNLIGHT_AGENT_HOME", "" } },
            timeoutSeconds)
            .exitCode;
    }

    OrderedJson settings() { return OrderedJson::parse(read(settingsFile)); }

    TempDir dir;
    std::string home = dir.file("home");
    // A space, as under "Application Support" on other systems: the command must survive the agent's shell.
    std::string dataRoot = dir.file("data root");
    std::string claudeDir = home + "/.claude";
    std::string settingsFile = claudeDir + "/settings.json";
    std::string grokFile = home + "/.grok/hooks/brightmoor.json";
    std::string scripts = TARNLIGHT_HOOK_SCRIPTS_DIR;
    std::string ourCommand = "'" + dataRoot + "/bin/brightmoor-hook'";
};

const char* toolEvents[] = { "PreToolUse", "PostToolUse", "PostToolUseFailure" };

}

TEST_F(AgentConfigScripts, ClaudeHooksKeepEverythingForeignAcrossInstallAndUninstall)
{
    struct Fixture {
        const char* name;
        const char* content; // nullptr: no settings file
    };
    const Fixture fixtures[] = {
        { "no file", nullptr },
        { "foreign hooks on our events",
            R"j({"permissions":{"allow":["Bash(ls:*)"]},"hooks":{"PreToolUse":[{"matcher":"Bash","hooks":[{"type":"command","command":"echo pre","if":"Bash(git *)","async":true}]}],"Stop":[{"hooks":[{"type":"http","url":"http://127.0.0.1:9/x"}]},{"hooks":[{"type":"prompt","prompt":"Done?"}]}]},"env":{"A":"1"}})j" },
        { "our command in a foreign group",
            R"({"hooks":{"PreToolUse":[{"matcher":"","hooks":[{"type":"command","command":"echo a"},{"type":"command","command":"'/old/bin/brightmoor-hook'"}]}]}})" },
        { "odd key order and non-ASCII",
            R"({"zeta":"ü","hooks":{"PermissionRequest":[]},"alpha":{"b":1,"a":2},"名字":"值 ✓"})" },
        { "our entry with an old path",
            R"({"model":"x","hooks":{"SessionStart":[{"hooks":[{"type":"command","command":"'/somewhere/old/brightmoor-hook'"}]}]}})" },
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        fs::remove_all(claudeDir);
        fs::create_directories(claudeDir);
        OrderedJson original = OrderedJson::object();
        if (f.content) {
            write(settingsFile, f.content);
            original = OrderedJson::parse(f.content);
        }

        ASSERT_EQ(script("install-claude-hooks"), 0);
        OrderedJson installed = settings();
        EXPECT_EQ(withoutOurs(installed), withoutOurs(original)) << "nothing foreign changed";
        auto commands = ourCommands(installed);
        EXPECT_EQ(commands.size(), AgentConfig::claudeEvents.size());
        for (const char* event : AgentConfig::claudeEvents)
            EXPECT_EQ(commands[event], std::vector<std::string> { ourCommand }) << event;
        // The reader of the settings page finds the same nine events.
        EXPECT_EQ(hookEvents(read(settingsFile)).size(), 9u);
        EXPECT_EQ(backupsOf(settingsFile), f.content ? 1 : 0);
        for (const OrderedJson& group : installed["hooks"]["PreToolUse"]) {
            for (const OrderedJson& hook : group["hooks"]) {
                if (hook.value("command", "") == ourCommand) {
                    EXPECT_EQ(group.value("matcher", "absent"), "");
                    EXPECT_EQ(hook.value("timeout", 0), 600);
                }
            }
        }
        for (const OrderedJson& group : installed["hooks"]["Stop"]) {
            for (const OrderedJson& hook : group["hooks"])
                EXPECT_FALSE(hook.value("command", "") == ourCommand && group.contains("matcher"))
                    << "matcher only on tool events";
        }

        ASSERT_EQ(script("uninstall-claude-hooks"), 0);
        if (!f.content) {
            EXPECT_FALSE(fs::exists(settingsFile)) << "a file only our install made goes with it";
            continue;
        }
        EXPECT_EQ(settings(), withoutOurs(original));
        EXPECT_TRUE(ourCommands(settings()).empty());
    }
}

TEST_F(AgentConfigScripts, UnreadableSettingsAreLeftByteForByte)
{
    std::string deep;
    for (int i = 0; i < 300; ++i)
        deep += "{\"a\":";
    deep += "1" + std::string(300, '}');
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        { "empty file", "" },
        { "trailing comma", R"({"a":1,})" },
        { "comments", "{\n// mine\n\"a\":1}" },
        { "array", "[]" },
        { "null", "null" },
        { "hooks as a list", R"({"hooks":[]})" },
        { "event as an object", R"({"hooks":{"Stop":{"hooks":[]}}})" },
        { "entry not an object", R"({"hooks":{"Stop":["x"]}})" },
        { "300 deep", deep },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(settingsFile, c.bytes);
        EXPECT_EQ(script("install-claude-hooks"), 4);
        EXPECT_EQ(script("uninstall-claude-hooks"), 4);
        EXPECT_EQ(read(settingsFile), c.bytes);
        EXPECT_EQ(backupsOf(settingsFile), 0);
        // The other roads say why with status 1.
        EXPECT_EQ(script("install-claude-statusline"), 1);
        EXPECT_EQ(read(settingsFile), c.bytes);
    }
}

TEST_F(AgentConfigScripts, SymlinkIsWrittenAtItsTargetAndAReadOnlyTargetIsRefused)
{
    std::string target = dir.file("dotfiles-settings.json");
    write(target, R"({"a":1})");
    ::chmod(target.c_str(), 0644);
    fs::create_symlink(target, settingsFile);
    ASSERT_EQ(script("install-claude-hooks"), 0);
    EXPECT_TRUE(fs::is_symlink(settingsFile));
    EXPECT_EQ(ourCommands(OrderedJson::parse(read(target))).size(), 9u);

    ::chmod(target.c_str(), 0444);
    std::string before = read(target);
    EXPECT_EQ(script("uninstall-claude-hooks"), 1);
    EXPECT_EQ(read(target), before);
}

TEST_F(AgentConfigScripts, SecondInstallChangesNothingAndTheModeStays)
{
    write(settingsFile, R"({"theme":"dark"})");
    ::chmod(settingsFile.c_str(), 0644);
    ASSERT_EQ(script("install-claude-hooks"), 0);
    std::string once = read(settingsFile);
    ASSERT_EQ(script("install-claude-hooks"), 0);
    EXPECT_EQ(read(settingsFile), once);
    EXPECT_EQ(backupsOf(settingsFile), 1) << "no write, no backup";
    struct stat st { };
    ::stat(settingsFile.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    // Uninstalling twice: the second finds nothing of ours and writes nothing.
    ASSERT_EQ(script("uninstall-claude-hooks"), 0);
    ASSERT_EQ(script("uninstall-claude-hooks"), 0);
    EXPECT_EQ(backupsOf(settingsFile), 2);
    EXPECT_EQ(settings(), OrderedJson::parse(R"({"theme":"dark"})"));

    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(script("install-claude-hooks"), 0);
        ASSERT_EQ(script("uninstall-claude-hooks"), 0);
    }
    EXPECT_EQ(backupsOf(settingsFile), AgentConfig::backupsKept);
}

TEST_F(AgentConfigScripts, ParallelHooksAndStatusLineInstallsKeepBoth)
{
    write(settingsFile, R"({"theme":"dark"})");
    std::vector<std::thread> runs;
    std::atomic<int> failures = 0;
    for (int i = 0; i < 20; ++i) {
        runs.emplace_back([this, i, &failures] {
            if (script(i % 2 ? "install-claude-hooks" : "install-claude-statusline", 600) != 0)
                ++failures;
        });
    }
    for (auto& run : runs)
        run.join();
    EXPECT_EQ(failures, 0);
    OrderedJson result = settings();
    EXPECT_EQ(ourCommands(result).size(), 9u);
    for (const auto& [event, commands] : ourCommands(result))
        EXPECT_EQ(commands.size(), 1u) << event;
    EXPECT_EQ(result["statusLine"]["command"], "'" + dataRoot + "/bin/tarnlight-statusline'");
    EXPECT_EQ(result["theme"], "dark");
}

TEST_F(AgentConfigScripts, StatusLineInstallsRemovesAndNeverTakesAnothersPlace)
{
    write(settingsFile, R"({"statusLine":{"type":"command","command":"~/bin/other-line"}})");
    std::string before = read(settingsFile);
    EXPECT_EQ(script("install-claude-statusline"), 3);
    EXPECT_EQ(script("uninstall-claude-statusline"), 3);
    EXPECT_EQ(read(settingsFile), before);

    write(settingsFile, R"({"a":true})");
    ASSERT_EQ(script("install-claude-statusline"), 0);
    OrderedJson expected = OrderedJson::object();
    expected["type"] = "command";
    expected["command"] = "'" + dataRoot + "/bin/tarnlight-statusline'";
    expected["padding"] = 0;
    EXPECT_EQ(settings()["statusLine"], expected);
    EXPECT_TRUE(fs::exists(dataRoot + "/bin/tarnlight-statusline"));
    ASSERT_EQ(script("uninstall-claude-statusline"), 0);
    EXPECT_EQ(settings(), OrderedJson::parse(R"({"a":true})"));
}

TEST_F(AgentConfigScripts, GrokFileIsOursAloneUnlessSomeoneAddedToIt)
{
    ASSERT_EQ(script("install-grok"), 0);
    OrderedJson file = OrderedJson::parse(read(grokFile));
    auto commands = ourCommands(file);
    EXPECT_EQ(commands.size(), AgentConfig::grokEvents.size());
    for (const auto& [event, groups] : file["hooks"].items()) {
        for (const OrderedJson& group : groups)
            EXPECT_FALSE(group.contains("matcher")) << event;
    }
    ASSERT_EQ(script("uninstall-grok"), 0);
    EXPECT_FALSE(fs::exists(grokFile));

    ASSERT_EQ(script("install-grok"), 0);
    file = OrderedJson::parse(read(grokFile));
    file["hooks"]["Stop"].push_back(OrderedJson::parse(R"({"hooks":[{"type":"command","command":"say done"}]})"));
    write(grokFile, file.dump());
    ASSERT_EQ(script("uninstall-grok"), 0);
    EXPECT_EQ(OrderedJson::parse(read(grokFile)),
        OrderedJson::parse(R"({"hooks":{"Stop":[{"hooks":[{"type":"command","command":"say done"}]}]}})"));

    fs::remove_all(home + "/.grok");
    EXPECT_EQ(script("install-grok"), 1);
    EXPECT_FALSE(fs::exists(home + "/.grok"));
}

TEST_F(AgentConfigScripts, PathsThatWouldBreakOutOfTheQuotesAreRefused)
{
    EXPECT_EQ(AgentConfig::quotedCommand("/a b/bin/brightmoor-hook"), "'/a b/bin/brightmoor-hook'");
    for (const char* path : { "/it's/brightmoor-hook", "/a\nb/brightmoor-hook", "/a\tb/x" })
        EXPECT_EQ(AgentConfig::quotedCommand(path), "") << path;
    dataRoot = dir.file("it's data");
    EXPECT_EQ(script("install-claude-hooks"), 1);
    EXPECT_FALSE(fs::exists(settingsFile));
}

TEST_F(AgentConfigScripts, WrittenCommandRunsThroughTheAgentsShell)
{
    if (!testsupport::haveSamples("claude-hooks"))
        GTEST_SKIP() << "no agent samples";
    ASSERT_EQ(script("install-claude-hooks"), 0);
    std::string command = ourCommands(settings())["PreToolUse"].front();
    std::string sample = (testsupport::samplesDir() / "claude-hooks" / "PreToolUse.captured-cagf-Bash-1.json").string();
    // The agent hands the command line to its shell as written.
    std::string commandLine = dir.file("command-line");
    write(commandLine, "#!/bin/sh\n" + command + "\n");
    ::chmod(commandLine.c_str(), 0755);
    hooktest::FakeAgent agent(commandLine, { "TARNLIGHT_DATA_ROOT=" + dataRoot, "HOME=" + home, "PATH=/usr/bin:/bin" },
        hooktest::FakeAgent::Terminal::pty, 1);
    agent.send(read(sample));
    EXPECT_EQ(agent.finish(), 0);
    EXPECT_TRUE(fs::exists(dataRoot + "/sessions/94692e6b-0ceb-4981-bb88-c31d81e9e21e.json"));
}

TEST_F(AgentConfigScripts, OnlyTheExactCommandsWeWriteAreOurs)
{
    // A user's own hooks that run, wrap or merely name the hook program stay through install and
    // uninstall, where they were; a regression deleted every hook whose command mentioned it.
    const char* theirs[] = {
        "/home/me/bin/wrap brightmoor-hook",
        "'/opt/tl/bin/brightmoor-hook' --verbose",
        "brightmoor-hook",
        "echo brightmoor-hook >> /tmp/log",
        "'/opt/tl/bin/brightmoor-hook-old'",
        "'relative/brightmoor-hook'",
    };
    for (const char* command : theirs) {
        SCOPED_TRACE(command);
        OrderedJson mine = OrderedJson::object();
        mine["type"] = "command";
        mine["command"] = command;
        OrderedJson document = OrderedJson::object();
        document["hooks"]["Stop"] = OrderedJson::array({ OrderedJson { { "hooks", OrderedJson::array({ mine }) } } });
        document["hooks"]["PreToolUse"]
            = OrderedJson::array({ OrderedJson { { "matcher", "Bash" }, { "hooks", OrderedJson::array({ mine }) } } });
        write(settingsFile, document.dump(2) + "\n");

        ASSERT_EQ(script("install-claude-hooks"), 0);
        OrderedJson installed = settings();
        EXPECT_EQ(installed["hooks"]["Stop"][0], document["hooks"]["Stop"][0]) << "kept, and kept first";
        EXPECT_EQ(installed["hooks"]["PreToolUse"][0], document["hooks"]["PreToolUse"][0]);
        EXPECT_EQ(ourCommands(installed).size(), 9u);
        ASSERT_EQ(script("uninstall-claude-hooks"), 0);
        EXPECT_EQ(settings(), document);
    }

    // The same for the status line: a wrapper is another program's line, never taken over or removed.
    write(settingsFile, R"({"statusLine":{"type":"command","command":"~/bin/wrap tarnlight-statusline"}})");
    std::string before = read(settingsFile);
    EXPECT_EQ(script("install-claude-statusline"), 3);
    EXPECT_EQ(script("uninstall-claude-statusline"), 3);
    EXPECT_EQ(read(settingsFile), before);

    EXPECT_TRUE(AgentConfig::isOurCommand("'/a b/bin/brightmoor-hook'", "brightmoor-hook"));
    EXPECT_FALSE(AgentConfig::isOurCommand("'/a'b/brightmoor-hook'", "brightmoor-hook"));
    EXPECT_FALSE(AgentConfig::isOurCommand("'/brightmoor-hook", "brightmoor-hook"));
}

TEST_F(AgentConfigScripts, TheFilesLayoutStaysAndAnUntouchedFileComesBackByteForByte)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string firstKeyLine; // how the first top-level key's line starts after our edit
        bool finalNewline;
    };
    const Case cases[] = {
        { "4 spaces, escapes, no final newline",
            "{\n    \"theme\": \"dark\",\n    \"name\": \"Jos\\u00e9 \\u2713\",\n    \"path\": \"C:\\\\users\\/x\"\n}",
            "    \"theme\"", false },
        { "tabs", "{\n\t\"theme\": \"dark\",\n\t\"env\": {\n\t\t\"A\": \"1\"\n\t}\n}\n", "\t\"theme\"", true },
        { "one line", R"({"theme":"dark","env":{"A":"1"}})", "{\"theme\"", false },
        { "CRLF", "{\r\n  \"theme\": \"dark\"\r\n}\r\n", "  \"theme\"", true },
        { "byte order mark", "\xEF\xBB\xBF{\n   \"theme\": \"d\xC3\xA4rk\"\n}\n", "   \"theme\"", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(claudeDir);
        fs::create_directories(claudeDir);
        write(settingsFile, c.bytes);
        OrderedJson original = OrderedJson::parse(c.bytes);

        // Both roads, uninstalled in the other order: only our entries came and went.
        ASSERT_EQ(script("install-claude-hooks"), 0);
        ASSERT_EQ(script("install-claude-statusline"), 0);
        std::string installed = read(settingsFile);
        EXPECT_EQ(installed.ends_with('\n'), c.finalNewline);
        bool escapesOnly = c.bytes.find("\\u") != std::string::npos;
        if (escapesOnly) {
            for (unsigned char ch : installed)
                ASSERT_LT(ch, 0x80) << "non-ASCII written raw into a file that escapes it";
        }
        std::size_t key = installed.find("\"theme\"");
        ASSERT_NE(key, std::string::npos);
        std::size_t lineStart = installed.rfind('\n', key);
        std::string lead = installed.substr(lineStart == std::string::npos ? 0 : lineStart + 1,
            key + 7 - (lineStart == std::string::npos ? 0 : lineStart + 1));
        if (lead.starts_with("\xEF\xBB\xBF"))
            lead.erase(0, 3);
        EXPECT_EQ(lead, c.firstKeyLine);
        if (c.bytes.find("\r\n") != std::string::npos) {
            EXPECT_EQ(installed.find('\n'), installed.find("\r\n") + 1) << "line ends stay CRLF";
        }
        EXPECT_EQ(installed.starts_with("\xEF\xBB\xBF"), c.bytes.starts_with("\xEF\xBB\xBF"));

        ASSERT_EQ(script("uninstall-claude-hooks"), 0);
        ASSERT_EQ(script("uninstall-claude-statusline"), 0);
        EXPECT_EQ(read(settingsFile), c.bytes);

        // Changed by the user in between: no byte-for-byte copy, but their change and the layout stay.
        ASSERT_EQ(script("install-claude-hooks"), 0);
        OrderedJson edited = OrderedJson::parse(read(settingsFile));
        edited["model"] = "opus";
        write(settingsFile, edited.dump(-1));
        ASSERT_EQ(script("uninstall-claude-hooks"), 0);
        OrderedJson expected = original;
        expected["model"] = "opus";
        EXPECT_EQ(OrderedJson::parse(read(settingsFile)), expected);
        EXPECT_TRUE(ourCommands(OrderedJson::parse(read(settingsFile))).empty());
    }
}

TEST_F(AgentConfigScripts, InstallMakesTheDataFoldersMissingParentsAndClosesIt)
{
    struct stat st { };
    // A fresh account: nothing above the data folder exists yet.
    dataRoot = dir.file("fresh/.local/share/Brightmoor");
    ASSERT_EQ(script("install-grok"), 0);
    ASSERT_EQ(::stat(dataRoot.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_TRUE(fs::exists(dataRoot + "/bin/brightmoor-hook"));
    EXPECT_EQ(ourCommands(OrderedJson::parse(read(grokFile))).begin()->second,
        std::vector<std::string> { "'" + dataRoot + "/bin/brightmoor-hook'" });

    // A data folder others can read and enter is closed; one others can write is refused.
    dataRoot = dir.file("open data");
    fs::create_directories(dataRoot);
    ::chmod(dataRoot.c_str(), 0755);
    ASSERT_EQ(script("install-claude-statusline"), 0);
    ::stat(dataRoot.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ::chmod(dataRoot.c_str(), 0777);
    EXPECT_EQ(script("uninstall-claude-statusline"), 1);
}

namespace {

// Rows about permissions: under root, whose reads pass any mode, the scripts run as another user, to
// whom the whole tree is given first (again after every change the row makes).
class AgentConfigReach : public AgentConfigScripts {
protected:
    AgentConfigReach()
    {
        if (::geteuid() == 0)
            user = 65534;
        giveAway();
    }

    void giveAway()
    {
        if (!user)
            return;
        ::chown(dir.path().c_str(), *user, *user);
        for (const auto& entry :
            fs::recursive_directory_iterator(dir.path(), fs::directory_options::skip_permission_denied))
            ::lchown(entry.path().c_str(), *user, *user);
    }

    int run(const std::string& name)
    {
        if (!user)
            return script(name);
        return testsupport::runToolAs(*user, { "/bin/bash", scripts + "/" + name + ".sh" },
            { { "HOME", home }, { "TARNLIGHT_DATA_ROOT", dataRoot }, { "CLAUDE_CONFIG_DIR", claudeDir },
                { "TARNLIGHT_AGENT_HOME", "" } })
            .exitCode;
    }

    std::optional<uid_t> user;
};

}

// Regression: an uninstall reported success when the agent's folder could not be reached (closed, or a
// FIFO or a plain file in its place) while our hooks might still be in it, and a mode-000 settings file
// was called read-only. Only a folder that is not there is absent.
TEST_F(AgentConfigReach, AnUnreachableFolderOrFileIsToldFromAnAbsentOne)
{
    ASSERT_EQ(run("install-claude-hooks"), 0);
    ASSERT_EQ(run("install-grok"), 0);
    const std::string grokFolder = home + "/.grok";
    // What stands at the row's path: the thing itself closed (mode 000), or in its place something else.
    enum class Put {
        closed,
        fifo,
        plainFile,
        linkToZero,
        nothing,
    };
    struct Case {
        const char* name;
        std::string path;
        Put put;
        std::vector<std::string> scripts;
        int status;
    };
    const std::vector<std::string> claudeRoads
        = { "uninstall-claude-hooks", "install-claude-hooks", "uninstall-claude-statusline" };
    const std::vector<std::string> grokRoads = { "uninstall-grok", "install-grok" };
    const std::vector<Case> cases = {
        { "closed Claude Code folder", claudeDir, Put::closed, claudeRoads, AgentConfig::exitUnreachableFolder },
        { "a FIFO for the Claude Code folder", claudeDir, Put::fifo, claudeRoads, AgentConfig::exitUnreachableFolder },
        { "a plain file for the Claude Code folder", claudeDir, Put::plainFile, claudeRoads,
            AgentConfig::exitUnreachableFolder },
        { "a link to /dev/zero for the Claude Code folder", claudeDir, Put::linkToZero, claudeRoads,
            AgentConfig::exitUnreachableFolder },
        { "closed settings file", settingsFile, Put::closed, claudeRoads, AgentConfig::exitUnreadableFile },
        { "closed Grok folder", grokFolder, Put::closed, grokRoads, AgentConfig::exitUnreachableFolder },
        { "a plain file for Grok's hooks folder", grokFolder + "/hooks", Put::plainFile, grokRoads,
            AgentConfig::exitUnreachableFolder },
        { "closed Grok hook file", grokFile, Put::closed, grokRoads, AgentConfig::exitUnreadableFile },
        { "no Claude Code folder at all", claudeDir, Put::nothing, { "uninstall-claude-hooks" },
            AgentConfig::exitFailure },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string kept = c.path + ".kept";
        const std::string settingsBefore = read(settingsFile);
        const std::string grokBefore = read(grokFile);
        if (c.put != Put::closed)
            fs::rename(c.path, kept);
        switch (c.put) {
        case Put::closed:
            ::chmod(c.path.c_str(), 0);
            break;
        case Put::fifo:
            ASSERT_EQ(::mkfifo(c.path.c_str(), 0600), 0);
            break;
        case Put::plainFile:
            write(c.path, "not a folder");
            break;
        case Put::linkToZero:
            fs::create_symlink("/dev/zero", c.path);
            break;
        case Put::nothing:
            break;
        }
        giveAway();
        for (const std::string& road : c.scripts)
            EXPECT_EQ(run(road), c.status) << road;
        if (c.put == Put::closed) {
            ::chmod(c.path.c_str(), fs::is_directory(c.path) ? 0700 : 0600);
        } else {
            fs::remove(c.path);
            fs::rename(kept, c.path);
        }
        // Nothing was changed: our hooks are where they were.
        EXPECT_EQ(read(settingsFile), settingsBefore);
        EXPECT_EQ(read(grokFile), grokBefore);
        EXPECT_EQ(ourCommands(settings()).size(), 9u);
    }
}

TEST(AgentConfigEvents, ClaudeEventsAreTheOnesTheStatusReaderWants)
{
    // HookStatus.h's list lives above this tier; both must name the same nine, in the same order.
    const std::vector<std::string> expected = { "SessionStart", "UserPromptSubmit", "PreToolUse", "PostToolUse",
        "PostToolUseFailure", "Notification", "Stop", "StopFailure", "SessionEnd" };
    EXPECT_EQ(std::vector<std::string>(AgentConfig::claudeEvents.begin(), AgentConfig::claudeEvents.end()), expected);
    (void)toolEvents;
}
