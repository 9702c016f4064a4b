/*
 * Runs real shell scripts from a per-user folder and compares the status, output and errors that
 * come back. The fixture points XDG_CONFIG_HOME into a temporary directory, so the folder the tool
 * works out from the environment is the one the tests fill. Scripts leave marker, argument and pid
 * files outside that folder, which show what ran and with which arguments. The last test uses the
 * fake instead, with a handler in place of processes.
 */
#include "platform/ShortcutsTool.h"

#include "support/TempDir.h"

#include <QDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

class ScriptFolderTest : public ::testing::Test {
protected:
    std::string folder() const { return dir.file("config/tarnlight/shortcuts"); }

    std::string put(const std::string& name, const std::string& body, mode_t mode = 0755) const
    {
        // Created here and not in the fixture's set-up, so a test that never calls put() sees no
        // folder at all.
        std::filesystem::create_directories(folder());
        const std::string path = folder() + "/" + name;
        // The stream is a temporary, closed at the end of this statement. Linux refuses to execute
        // a file still open for writing, and a new file has no execute bit, so the mode is set
        // afterwards.
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        ::chmod(path.c_str(), mode);
        return path;
    }

    // Takes the path from standardFolder() and not from folder(), so the tests also cover how it
    // follows from the environment.
    ScriptFolderShortcuts tool(std::chrono::milliseconds timeout = ScriptFolderShortcuts::defaultTimeout) const
    {
        return ScriptFolderShortcuts(ScriptFolderShortcuts::standardFolder(), timeout);
    }

    // Must stay declared before xdg: members are initialised in order, and xdg's value is built
    // from dir.
    testsupport::TempDir dir;
    testsupport::EnvGuard xdg { "XDG_CONFIG_HOME", dir.file("config") };
};

TEST_F(ScriptFolderTest, ListsExecutableFilesOnly)
{
    put("Run me", "exit 0");
    put("plain", "exit 0", 0644);
    put(".hidden", "exit 0");
    std::filesystem::create_directories(folder() + "/sub.d");
    std::filesystem::create_symlink(folder() + "/Run me", folder() + "/link to it");
    // A link counts as what it points to: this target has no execute bit and the next one does not
    // exist, so neither is listed.
    std::filesystem::create_symlink(folder() + "/plain", folder() + "/link to plain");
    std::filesystem::create_symlink(folder() + "/gone", folder() + "/dangling");
    // The fifo carries execute bits, so only its file type can keep it off the list.
    ASSERT_EQ(::mkfifo((folder() + "/fifo").c_str(), 0755), 0);
    std::filesystem::create_directories(folder() + "/sub.d");
    put("sub.d/nested", "exit 0");

    ScriptFolderShortcuts shortcuts = tool();
    EXPECT_EQ(shortcuts.folder(), QString::fromStdString(folder()));
    const ShortcutsTool::Result listed = shortcuts.run({ QStringLiteral("list") });
    EXPECT_EQ(listed.status, 0);
    // Capital R comes before small l by character code (82 before 108); a sort that ignored case
    // would swap these lines. The nested script is missing because subfolders are not searched.
    EXPECT_EQ(listed.output, QStringLiteral("Run me\nlink to it\n"));
    EXPECT_EQ(listed.errors, QString());
}

TEST_F(ScriptFolderTest, MissingFolderListsNothing)
{
    const ShortcutsTool::Result listed = tool().run({ QStringLiteral("list") });
    EXPECT_EQ(listed, (ShortcutsTool::Result { QString(), QString(), 0 }));
}

TEST_F(ScriptFolderTest, RunsByAbsolutePathWithTheInputFileAsOnlyArgument)
{
    const std::string record = dir.file("argv");
    // Records $0, the argument count and each argument in brackets. With empty standard input,
    // read fails at once and && skips its echo; any input line would add stdin-had-data to the
    // output.
    put("Echo args",
        "{ printf '%s\\n' \"$0\" \"$#\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > '" + record
            + "'; read line && echo stdin-had-data; echo done; echo warn >&2");

    struct Case {
        const char* name;
        QStringList arguments;
        std::string argv;
    };
    const std::string self = folder() + "/Echo args";
    // The second path holds a space, a semicolon and $(x). A shell would split or expand it on the
    // way; the count of 1 and the single bracketed line show it arrived whole.
    const Case cases[] = {
        { "plain run", { "run", "Echo args" }, self + "\n0\n" },
        { "on a file", { "run", "Echo args", "--input-path", "/tmp/a b;$(x)" }, self + "\n1\n[/tmp/a b;$(x)]\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ShortcutsTool::Result result = tool().run(c.arguments);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.output, QStringLiteral("done\n")) << "standard input is empty and the output untrimmed";
        EXPECT_EQ(result.errors, QStringLiteral("warn"));
        EXPECT_EQ(testsupport::readFile(record), c.argv);
    }
}

TEST_F(ScriptFolderTest, RefusesNamesOutsideTheFolder)
{
    const std::string marker = dir.file("ran");
    put("ok", "touch '" + marker + "'");
    std::filesystem::create_directories(dir.file("config/tarnlight/x"));
    // A script one folder up and one in a subfolder: reachable only by a name that leaves the folder.
    std::filesystem::create_directories(folder() + "/a");
    put("a/b", "touch '" + marker + "'");
    {
        const std::string up = dir.file("config/tarnlight/x/up");
        std::ofstream(up) << "#!/bin/sh\ntouch '" << marker << "'\n";
        ::chmod(up.c_str(), 0755);
    }
    put("not executable", "touch '" + marker + "'", 0644);

    // "ok" is a runnable script, so a name cut at its NUL character would start it and create the
    // marker.
    const QString nul = QStringLiteral("ok") + QChar(0);
    const QString names[]
        = { QStringLiteral("../x/up"), QStringLiteral("a/b"), QStringLiteral("."), QStringLiteral(".."), QString(), nul,
              QStringLiteral("a"), QStringLiteral("not executable"), QStringLiteral("missing") };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const ShortcutsTool::Result result = tool().run({ QStringLiteral("run"), name });
        EXPECT_EQ(result.status, ScriptFolderShortcuts::refusedStatus);
        // trimmed() matters for the empty name, where the message would otherwise end in a space.
        EXPECT_EQ(result.errors, (QStringLiteral("no such shortcut: ") + name).trimmed());
        EXPECT_FALSE(std::filesystem::exists(marker)) << "nothing started";
    }
    EXPECT_EQ(tool().run({ QStringLiteral("run") }).status, ScriptFolderShortcuts::refusedStatus);
    // "ok" exists and could run, so this refusal is down to the verb alone.
    EXPECT_EQ(
        tool().run({ QStringLiteral("delete"), QStringLiteral("ok") }).status, ScriptFolderShortcuts::refusedStatus);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(ScriptFolderTest, StatusesAndStreamsComeBackAsTheScriptLeftThem)
{
    put("fails", "printf ' bad thing \\n\\n' >&2; exit 3");
    put("killed", "kill -9 $$");
    // Writes 1 MiB to standard output, then 1 MiB to standard error, far beyond the usual 64 KiB
    // of a Linux pipe. A reader that emptied one stream to its end before touching the other would
    // leave the script blocked.
    put("chatty", "head -c 1048576 /dev/zero | tr '\\0' o; head -c 1048576 /dev/zero | tr '\\0' e >&2");
    put("bad bytes", "printf 'out\\377' ; printf 'err\\377' >&2; exit 4");
    put("no interpreter", "exit 0");
    {
        // Reopening the file replaces its text but keeps the execute bit put() gave it, so the
        // start fails on the missing interpreter and not on permissions.
        std::ofstream(folder() + "/no interpreter") << "#!/nonexistent/shell\n";
    }

    const ShortcutsTool::Result failed = tool().run({ QStringLiteral("run"), QStringLiteral("fails") });
    EXPECT_EQ(failed.status, 3);
    EXPECT_EQ(failed.errors, QStringLiteral("bad thing")) << "trimmed at both ends";

    // Death by a signal is reported the way shells do it, 128 plus the signal number: 137 here.
    EXPECT_EQ(tool().run({ QStringLiteral("run"), QStringLiteral("killed") }).status, 128 + 9);

    const ShortcutsTool::Result chatty = tool().run({ QStringLiteral("run"), QStringLiteral("chatty") });
    EXPECT_EQ(chatty.status, 0);
    EXPECT_EQ(chatty.output.size(), 1048576);
    EXPECT_EQ(chatty.errors.size(), 1048576);

    const ShortcutsTool::Result bad = tool().run({ QStringLiteral("run"), QStringLiteral("bad bytes") });
    // Byte 0xFF (octal 377) never occurs in UTF-8. One such byte empties the whole string, "out"
    // and "err" included, while the exit status is kept.
    EXPECT_EQ(bad, (ShortcutsTool::Result { QString(), QString(), 4 })) << "invalid UTF-8 reads as nothing";

    const ShortcutsTool::Result notStarted = tool().run({ QStringLiteral("run"), QStringLiteral("no interpreter") });
    EXPECT_EQ(notStarted.status, -1);
    EXPECT_FALSE(notStarted.errors.isEmpty()) << "the reason it did not start";
}

TEST_F(ScriptFolderTest, TimeOutEndsTheScriptAndWhatItStarted)
{
    const std::string pidFile = dir.file("child");
    // The shell notes the pid of its background child and then waits for it, so both are still
    // running when the 300 ms are over.
    put("sleeper", "sleep 30 & echo $! > '" + pidFile + "'; wait");
    const ShortcutsTool::Result result = tool(300ms).run({ QStringLiteral("run"), QStringLiteral("sleeper") });
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.errors, QStringLiteral("timed out after 0.3 s"));
    const std::optional<std::string> child = testsupport::readFile(pidFile);
    ASSERT_TRUE(child.has_value());
    const pid_t pid = std::stoi(*child);
    // The background sleep belonged to the script's group, so it went with it (at most a zombie is
    // left until whoever inherited it reaps it).
    auto alive = [pid] {
        // No stat file means the process is gone. The state letter follows the command name's
        // closing parenthesis, so ") Z" marks a zombie, which counts as ended.
        const std::optional<std::string> stat = testsupport::readFile("/proc/" + std::to_string(pid) + "/stat");
        return stat && stat->find(") Z") == std::string::npos;
    };
    // Its end is the kernel's to finish: up to thirty seconds on a busy machine.
    for (int i = 0; i < 1500 && alive(); ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(alive());
}

TEST(FakeShortcutsTool, AnswersFromItsHandlerAndKeepsCalls)
{
    FakeShortcutsTool fake;
    EXPECT_EQ(fake.run({ QStringLiteral("list") }), (ShortcutsTool::Result { QString(), QString(), 0 }));
    fake.setHandler([](const QStringList&) {
        return ShortcutsTool::Output { QByteArray("a\n"), QByteArray("  e \n"), 1 };
    });
    // The handler's raw bytes are treated like a script's: output keeps its newline, errors are
    // trimmed from "  e \n" to "e".
    EXPECT_EQ(fake.run({ QStringLiteral("run"), QStringLiteral("a") }),
        (ShortcutsTool::Result { QStringLiteral("a\n"), QStringLiteral("e"), 1 }));
    // The call made before a handler was set is kept too, which makes two.
    ASSERT_EQ(fake.calls().size(), 2u);
    EXPECT_EQ(fake.calls()[1], (QStringList { QStringLiteral("run"), QStringLiteral("a") }));
}

}
