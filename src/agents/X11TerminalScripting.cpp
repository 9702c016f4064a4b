#include "agents/X11TerminalScripting.h"

#include "agents/TerminalHosting.h"
#include "island/TerminalWindows.h"
#include "platform/ProcessInfo.h"
#include "platform/PtyHolders.h"
#include "platform/WindowControl.h"
#include "platform/WindowServer.h"
#include "records/TextLines.h"

#include <map>

namespace {

const std::string terminalBundle = TerminalHosting::terminalBundle;

bool isTmux(std::int32_t pid, const std::string& procRoot)
{
    auto path = ProcessInfo::executablePath(pid, procRoot);
    if (!path)
        return false;
    auto slash = path->rfind('/');
    return path->substr(slash == std::string::npos ? 0 : slash + 1) == "tmux";
}

}

X11TerminalScripting::X11TerminalScripting(std::shared_ptr<const AppActivator> activator,
    std::shared_ptr<const WindowServer> server, std::shared_ptr<const TerminalWindowSource> terminals,
    std::string procRoot)
    : m_activator(std::move(activator))
    , m_server(std::move(server))
    , m_terminals(std::move(terminals))
    , m_procRoot(std::move(procRoot))
{
}

std::optional<std::uint32_t> X11TerminalScripting::windowOfHolder(int ptsIndex) const
{
    auto holder = PtyHolders::holder(ptsIndex, m_procRoot);
    if (!holder)
        return std::nullopt;
    return m_activator->windows().topmostOwnedBy({ *holder });
}

std::optional<std::uint32_t> X11TerminalScripting::windowOfTty(
    const std::string& tty, const std::optional<TmuxTarget>& tmux) const
{
    auto index = PtyHolders::ptsIndex(tty);
    if (!index)
        return std::nullopt;
    auto holder = PtyHolders::holder(*index, m_procRoot);
    if (!holder)
        return std::nullopt;
    if (!tmux || !isTmux(*holder, m_procRoot))
        return m_activator->windows().topmostOwnedBy({ *holder });

    // The pane's tty belongs to the tmux server; the terminal the user sees holds a client's tty.
    const TerminalTools& tools = m_activator->tools();
    auto path = tools.which(TerminalTools::tmuxCandidates());
    if (!path)
        return std::nullopt;
    std::vector<std::string> arguments;
    if (tmux->socket)
        arguments = { "-S", *tmux->socket };
    for (const char* argument : { "list-clients", "-t", tmux->pane.c_str(), "-F", "#{client_tty}" })
        arguments.emplace_back(argument);
    auto clients = tools.capture(*path, arguments);
    if (clients.status != 0)
        return std::nullopt;
    for (std::string_view line : nonEmptyLines(clients.output)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.remove_suffix(1);
        if (auto clientIndex = PtyHolders::ptsIndex(line)) {
            if (auto window = windowOfHolder(*clientIndex))
                return window;
        }
    }
    return std::nullopt;
}

TerminalScripting::Result X11TerminalScripting::selectTab(const std::string& tty, const std::optional<TmuxTarget>& tmux)
{
    if (auto window = windowOfTty(tty, tmux); window && m_activator->windows().activate(*window))
        return { 0, "tab", {} };
    m_activator->activate(terminalBundle);
    return { 0, "app", {} };
}

TerminalScripting::Result X11TerminalScripting::selectWindow(std::uint32_t window)
{
    if (!m_activator->windows().activate(window))
        return { 1, {}, "window " + std::to_string(window) + " cannot be activated" };
    return { 0, "window", {} };
}

TerminalScripting::Result X11TerminalScripting::selectITermSession(const std::string&)
{
    return { 0, "not-running", {} };
}

TerminalScripting::Result X11TerminalScripting::listTabs()
{
    const auto entries = m_server->windows();
    if (!entries)
        return { 1, {}, "no window list" };
    const std::vector<TerminalWindow> listed = m_terminals->current(0, QString());
    std::map<std::uint32_t, std::int64_t> owner;
    for (const ServerWindow& entry : *entries) {
        if (entry.ownerPID)
            owner[std::uint32_t(entry.number)] = *entry.ownerPID;
    }
    std::map<std::int64_t, int> windowsOf;
    for (const TerminalWindow& window : listed) {
        if (auto it = owner.find(window.id); it != owner.end())
            ++windowsOf[it->second];
    }
    std::string out;
    for (const TerminalWindow& window : listed) {
        auto it = owner.find(window.id);
        if (it == owner.end() || windowsOf[it->second] != 1 || it->second <= 0 || it->second > INT32_MAX)
            continue;
        for (int index : PtyHolders::masterIndexes(std::int32_t(it->second), m_procRoot))
            out += std::to_string(window.id) + "\t/dev/pts/" + std::to_string(index) + "\n";
    }
    return { 0, std::move(out), {} };
}
