/*
 * Checks both directions of desktop entry handling: the text written for Exec lines and the URL
 * handler, and the login status read back from an autostart entry on disk. The status test is one
 * sequence in a temporary config folder. Each step overwrites or removes the entry the step before
 * left, so the steps can't be reordered.
 */
#include "platform/DesktopEntries.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace DesktopEntries;
using testsupport::EnvGuard;
using testsupport::TempDir;

TEST(DesktopEntryWriting, ExecArgumentsAreQuotedAndEscaped)
{
    // Two layers of escaping meet here: Exec's quoting puts a backslash before a quote, dollar,
    // backtick or backslash, then the file's string escaping doubles each backslash. So one
    // backslash in a path ends up as four, while a newline needs only the file layer and becomes
    // \n.
    struct {
        QString argument;
        QString exec;
    } cases[] = {
        { "/usr/bin/tarnlight", R"("/usr/bin/tarnlight")" },
        { "/opt/my apps/tarnlight", R"("/opt/my apps/tarnlight")" },
        { "/home/u/100%/t", R"("/home/u/100%%/t")" },
        { "/a\"b", R"("/a\\"b")" },
        { "/a$HOME`x`", R"("/a\\$HOME\\`x\\`")" },
        { "/a\\b", R"("/a\\\\b")" },
        { "/a\nb", R"("/a\nb")" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(execArgument(c.argument), c.exec) << c.argument.toStdString();
    EXPECT_EQ(execLine({ "/x y/t", "--login-item" }), R"("/x y/t" "--login-item")");
    // The field code stays outside the quotes, unlike the arguments before it.
    EXPECT_EQ(execLine({ "/t" }, "%u"), R"("/t" %u)");
}

TEST(DesktopEntryWriting, UrlHandlerDeclaresTheScheme)
{
    QString text = urlHandlerEntry("/opt/t 1/tarnlight");
    EXPECT_TRUE(text.contains("MimeType=x-scheme-handler/tarnlight;"));
    EXPECT_TRUE(text.contains(R"(Exec="/opt/t 1/tarnlight" %u)"));
}

TEST(DesktopEntryWriting, LoginStatusFollowsTheAutostartEntry)
{
    TempDir dir;
    EnvGuard config("XDG_CONFIG_HOME", dir.file("config"));
    EXPECT_EQ(readLoginStatus(), LoginStatus::notRegistered);

    // A real program with a space and a percent sign in its path.
    dir.write("bin dir/100%/tarnlight", "#!/bin/sh\n");
    QString program = QString::fromStdString(dir.file("bin dir/100%/tarnlight"));
    chmod(program.toLocal8Bit().constData(), 0700);
    ASSERT_TRUE(installAutostart(program));
    EXPECT_EQ(readLoginStatus(), LoginStatus::enabled);

    // Installing succeeds for a program that doesn't exist; only reading the status notices it.
    ASSERT_TRUE(installAutostart(QString::fromStdString(dir.file("gone/tarnlight"))));
    EXPECT_EQ(readLoginStatus(), LoginStatus::notFound);

    // The program named here exists, so Hidden=true alone turns the status to notRegistered.
    dir.write(
        "config/autostart/tarnlight.desktop", "[Desktop Entry]\nExec=\"" + program.toStdString() + "\"\nHidden=true\n");
    EXPECT_EQ(readLoginStatus(), LoginStatus::notRegistered);

    ASSERT_TRUE(removeAutostart());
    EXPECT_EQ(readLoginStatus(), LoginStatus::notRegistered);
    // Removing an entry that is already gone counts as success.
    EXPECT_TRUE(removeAutostart());
}
