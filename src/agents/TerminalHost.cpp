#include "agents/TerminalHost.h"

#include "agents/TerminalHosting.h"
#include "foundation/L10n.h"
#include "platform/InstalledApps.h"

#include <QFileInfo>

namespace TerminalHost {

namespace {

const std::string terminalBundle = TerminalHosting::terminalBundle;

}

const std::map<std::string, QString>& names()
{
    static const std::map<std::string, QString> table {
        { "com.googlecode.iterm2", QStringLiteral("iTerm2") },
        { "com.mitchellh.ghostty", QStringLiteral("Ghostty") },
        { "dev.warp.Warp-Stable", QStringLiteral("Warp") },
        { "dev.warp.Warp", QStringLiteral("Warp") },
        { "net.kovidgoyal.kitty", QStringLiteral("Kitty") },
        { "com.github.wez.wezterm", QStringLiteral("WezTerm") },
        { "org.alacritty", QStringLiteral("Alacritty") },
        { "io.alacritty", QStringLiteral("Alacritty") },
        { "com.microsoft.VSCode", QStringLiteral("VS Code") },
        { "com.microsoft.VSCodeInsiders", QStringLiteral("VS Code") },
        { "com.todesktop.230313mzl4w4u92", QStringLiteral("Cursor") },
        { "com.exafunction.windsurf", QStringLiteral("Windsurf") },
        { "dev.zed.Zed", QStringLiteral("Zed") },
        { "co.zeit.hyper", QStringLiteral("Hyper") },
        { "org.tabby", QStringLiteral("Tabby") },
    };
    return table;
}

const std::map<std::string, std::string>& termPrograms()
{
    static const std::map<std::string, std::string> table {
        { "Apple_Terminal", terminalBundle },
        { "iTerm.app", "com.googlecode.iterm2" },
        { "ghostty", "com.mitchellh.ghostty" },
        { "WarpTerminal", "dev.warp.Warp-Stable" },
        { "WezTerm", "com.github.wez.wezterm" },
        { "vscode", "com.microsoft.VSCode" },
        { "Hyper", "co.zeit.hyper" },
        { "Tabby", "org.tabby" },
        { "zed", "dev.zed.Zed" },
    };
    return table;
}

const std::set<std::string>& editors()
{
    static const std::set<std::string> set { "com.microsoft.VSCode", "com.microsoft.VSCodeInsiders",
        "com.todesktop.230313mzl4w4u92", "com.exafunction.windsurf", "dev.zed.Zed" };
    return set;
}

std::vector<std::string> editorCommands(const std::string& bundle)
{
    // The names their Linux packages install: Zed's is "zeditor" on some distributions and "zed" in
    // its own installer.
    static const std::map<std::string, std::vector<std::string>> table {
        { "com.microsoft.VSCode", { "code" } },
        { "com.microsoft.VSCodeInsiders", { "code-insiders" } },
        { "com.todesktop.230313mzl4w4u92", { "cursor" } },
        { "com.exafunction.windsurf", { "windsurf" } },
        { "dev.zed.Zed", { "zed", "zeditor" } },
    };
    auto it = table.find(bundle);
    return it == table.end() ? std::vector<std::string>() : it->second;
}

bool mayLaunch(const std::string& bundle)
{
    if (names().contains(bundle) || editors().contains(bundle))
        return true;
    for (const auto& [program, mapped] : termPrograms()) {
        if (mapped == bundle)
            return true;
    }
    return false;
}

std::optional<std::string> bundle(const HostInfo& host)
{
    if (host.bundle && !host.bundle->empty())
        return host.bundle;
    if (host.termProgram) {
        auto it = termPrograms().find(*host.termProgram);
        if (it != termPrograms().end())
            return it->second;
    }
    if (host.kittyWindow)
        return std::string("net.kovidgoyal.kitty");
    if (host.weztermPane)
        return std::string("com.github.wez.wezterm");
    // xterm, GNOME Terminal, Konsole and their kind set no TERM_PROGRAM, and tmux sets its own: a
    // session with nothing better known runs in a plain terminal window.
    return terminalBundle;
}

QString name(const HostInfo& host, const InstalledApps& installed)
{
    const std::optional<std::string> b = bundle(host);
    if (!b || *b == terminalBundle)
        return L(QStringLiteral("终端"));
    auto it = names().find(*b);
    if (it != names().end())
        return it->second;
    const QString entry = installed.desktopEntryFile(QString::fromStdString(*b));
    if (!entry.isEmpty())
        return QFileInfo(entry).completeBaseName();
    return L(QStringLiteral("终端"));
}

QString name(const HostInfo& host)
{
    return name(host, InstalledApps::system());
}

}
