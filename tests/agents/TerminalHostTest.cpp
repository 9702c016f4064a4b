#include "agents/TerminalHost.h"

#include "foundation/L10n.h"
#include "platform/FakeInstalledApps.h"

#include <gtest/gtest.h>

namespace {

struct BundleCase {
    const char* name;
    HostInfo host;
    std::optional<std::string> bundle;
    // The name the island shows; nothing for the localised plain terminal.
    std::optional<QString> display;
};

void PrintTo(const BundleCase& c, std::ostream* os)
{
    *os << c.name;
}

HostInfo host(std::function<void(HostInfo&)> fill)
{
    HostInfo h;
    fill(h);
    return h;
}

class TerminalHostTable : public ::testing::TestWithParam<BundleCase> { };

TEST_P(TerminalHostTable, ResolvesBundleAndName)
{
    const BundleCase& c = GetParam();
    FakeInstalledApps installed({ QStringLiteral("com.example.Shell") });
    EXPECT_EQ(TerminalHost::bundle(c.host), c.bundle);
    EXPECT_EQ(TerminalHost::name(c.host, installed), c.display.value_or(L(QStringLiteral("终端"))));
}

INSTANTIATE_TEST_SUITE_P(Hosts, TerminalHostTable,
    ::testing::Values(BundleCase { "nothing known is the plain terminal", {}, "com.apple.Terminal", std::nullopt },
        BundleCase { "empty recorded bundle is the plain terminal", host([](HostInfo& h) { h.bundle = ""; }),
            "com.apple.Terminal", std::nullopt },
        BundleCase { "xterm's TERM_PROGRAM-less tmux pane", host([](HostInfo& h) {
                        h.tmuxPane = "%1";
                        h.tmuxSocket = "/tmp/tmux-1000/default";
                    }),
            "com.apple.Terminal", std::nullopt },
        BundleCase { "recorded bundle wins over everything", host([](HostInfo& h) {
                        h.bundle = "dev.warp.Warp";
                        h.termProgram = "vscode";
                        h.kittyWindow = "1";
                    }),
            "dev.warp.Warp", "Warp" },
        BundleCase { "Terminal by TERM_PROGRAM", host([](HostInfo& h) { h.termProgram = "Apple_Terminal"; }),
            "com.apple.Terminal", std::nullopt },
        BundleCase { "TERM_PROGRAM compared exactly", host([](HostInfo& h) { h.termProgram = "VSCode"; }),
            "com.apple.Terminal", std::nullopt },
        BundleCase { "tmux's own TERM_PROGRAM is the plain terminal", host([](HostInfo& h) {
                        h.termProgram = "tmux";
                        h.tmuxPane = "%1";
                    }),
            "com.apple.Terminal", std::nullopt },
        BundleCase { "tmux in kitty is kitty", host([](HostInfo& h) {
                        h.termProgram = "tmux";
                        h.tmuxPane = "%1";
                        h.kittyWindow = "2";
                    }),
            "net.kovidgoyal.kitty", "Kitty" },
        BundleCase { "vscode", host([](HostInfo& h) { h.termProgram = "vscode"; }), "com.microsoft.VSCode", "VS Code" },
        BundleCase { "zed", host([](HostInfo& h) { h.termProgram = "zed"; }), "dev.zed.Zed", "Zed" },
        BundleCase {
            "WarpTerminal", host([](HostInfo& h) { h.termProgram = "WarpTerminal"; }), "dev.warp.Warp-Stable", "Warp" },
        BundleCase {
            "iTerm", host([](HostInfo& h) { h.termProgram = "iTerm.app"; }), "com.googlecode.iterm2", "iTerm2" },
        BundleCase {
            "kitty by window alone", host([](HostInfo& h) { h.kittyWindow = "3"; }), "net.kovidgoyal.kitty", "Kitty" },
        BundleCase { "kitty before WezTerm", host([](HostInfo& h) {
                        h.kittyWindow = "3";
                        h.weztermPane = "4";
                    }),
            "net.kovidgoyal.kitty", "Kitty" },
        BundleCase { "TERM_PROGRAM before kitty", host([](HostInfo& h) {
                        h.termProgram = "ghostty";
                        h.kittyWindow = "3";
                    }),
            "com.mitchellh.ghostty", "Ghostty" },
        BundleCase {
            "WezTerm by pane", host([](HostInfo& h) { h.weztermPane = "0"; }), "com.github.wez.wezterm", "WezTerm" },
        BundleCase { "unknown installed app named after its entry",
            host([](HostInfo& h) { h.bundle = "com.example.Shell"; }), "com.example.Shell", "com.example.Shell" },
        BundleCase { "unknown app not installed", host([](HostInfo& h) { h.bundle = "com.example.Gone"; }),
            "com.example.Gone", std::nullopt }));

TEST(TerminalHost, OnlyTheTablesMayBeLaunched)
{
    EXPECT_TRUE(TerminalHost::mayLaunch("net.kovidgoyal.kitty"));
    EXPECT_TRUE(TerminalHost::mayLaunch("com.microsoft.VSCodeInsiders"));
    EXPECT_TRUE(TerminalHost::mayLaunch("com.apple.Terminal"));
    EXPECT_FALSE(TerminalHost::mayLaunch("com.example.FromASessionFile"));
    EXPECT_FALSE(TerminalHost::mayLaunch(""));
    for (const std::string& editor : TerminalHost::editors())
        EXPECT_FALSE(TerminalHost::editorCommands(editor).empty()) << editor;
}

}
