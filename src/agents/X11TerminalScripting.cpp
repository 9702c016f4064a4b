#include "agents/X11TerminalScripting.h"

#include "agents/TerminalHosting.h"
#include "island/TerminalWindows.h"
#include "platform/ProcessInfo.h"
#include "platform/PtyHolders.h"
#include "platform/WindowControl.h"
#include "platform/WindowServer.h"
#include "records/TextLines.h"

#include <dirent.h>
#include <fstream>
#include <map>
#include <set>
#include <unistd.h>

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

// The path of the listening Unix socket a process holds: a tmux server's own socket. Read from the
// process's descriptors and the kernel's table of Unix sockets, so no guess at tmux's default folder.
std::optional<std::string> listeningSocket(std::int32_t pid, const std::string& procRoot)
{
    std::set<std::string> inodes;
    const std::string fdFolder = procRoot + "/" + std::to_string(pid) + "/fd";
    if (DIR* dir = ::opendir(fdFolder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            char target[128];
            const std::string link = fdFolder + "/" + entry->d_name;
            ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
            if (n <= 0)
                continue;
            std::string_view text(target, std::size_t(n));
            if (text.starts_with("socket:[") && text.ends_with(']'))
                inodes.emplace(text.substr(8, text.size() - 9));
        }
        ::closedir(dir);
    }
    if (inodes.empty())
        return std::nullopt;
    // "Num RefCount Protocol Flags Type St Inode Path"; flag 0x10000 marks a listening socket.
    std::ifstream table(procRoot + "/net/unix");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        while (fields.size() < 8) {
            start = line.find_first_not_of(' ', start);
            if (start == std::string::npos)
                break;
            std::size_t end = line.find(' ', start);
            fields.emplace_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
            start = end;
        }
        if (fields.size() < 8 || !fields[7].starts_with('/') || !inodes.contains(fields[6]))
            continue;
        unsigned long flags = 0;
        try {
            flags = std::stoul(fields[3], nullptr, 16);
        } catch (...) {
            continue;
        }
        if (flags & 0x10000)
            return fields[7];
    }
    return std::nullopt;
}

// "<left>\t<right>" lines of a tmux listing.
std::vector<std::pair<std::string, std::string>> pairs(const std::string& output)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (std::string_view line : nonEmptyLines(output)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.remove_suffix(1);
        auto tab = line.find('\t');
        if (tab == std::string_view::npos || tab == 0 || tab + 1 == line.size())
            continue;
        out.emplace_back(std::string(line.substr(0, tab)), std::string(line.substr(tab + 1)));
    }
    return out;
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
    std::map<std::string, std::uint32_t> ttyWindow;
    for (const TerminalWindow& window : listed) {
        auto it = owner.find(window.id);
        if (it == owner.end() || windowsOf[it->second] != 1 || it->second <= 0 || it->second > INT32_MAX)
            continue;
        for (int index : PtyHolders::masterIndexes(std::int32_t(it->second), m_procRoot)) {
            const std::string tty = "/dev/pts/" + std::to_string(index);
            ttyWindow[tty] = window.id;
            out += std::to_string(window.id) + "\t" + tty + "\n";
        }
    }
    if (!ttyWindow.empty())
        out += tmuxPaneLines(ttyWindow);
    return { 0, std::move(out), {} };
}

// A pane's tty is held by its tmux server, which has no window; the pane shows in the terminals of the
// clients attached to its session. A pane joins a window only when every such client is in that one
// window: a session shown in two windows, or in one whose tabs cannot be told apart, stays unmapped.
std::string X11TerminalScripting::tmuxPaneLines(const std::map<std::string, std::uint32_t>& ttyWindow) const
{
    const TerminalTools& tools = m_activator->tools();
    auto path = tools.which(TerminalTools::tmuxCandidates());
    if (!path)
        return {};
    std::string out;
    for (std::int32_t pid : ProcessInfo::allPids(m_procRoot)) {
        if (!isTmux(pid, m_procRoot) || PtyHolders::masterIndexes(pid, m_procRoot).empty())
            continue;
        auto socket = listeningSocket(pid, m_procRoot);
        if (!socket)
            continue;
        auto clients = tools.capture(*path, { "-S", *socket, "list-clients", "-F", "#{client_tty}\t#{client_session}" });
        auto panes = tools.capture(*path, { "-S", *socket, "list-panes", "-a", "-F", "#{pane_tty}\t#{session_name}" });
        if (clients.status != 0 || panes.status != 0)
            continue;
        // Session name → the one window all its clients show, or nothing when they disagree or one is
        // not in a known window.
        std::map<std::string, std::optional<std::uint32_t>> sessionWindow;
        for (const auto& [tty, session] : pairs(clients.output)) {
            auto window = ttyWindow.find(tty);
            std::optional<std::uint32_t> shown;
            if (window != ttyWindow.end())
                shown = window->second;
            auto [it, added] = sessionWindow.try_emplace(session, shown);
            if (!added && it->second != shown)
                it->second = std::nullopt;
        }
        for (const auto& [tty, session] : pairs(panes.output)) {
            auto it = sessionWindow.find(session);
            if (it != sessionWindow.end() && it->second && PtyHolders::ptsIndex(tty))
                out += std::to_string(*it->second) + "\t" + tty + "\n";
        }
    }
    return out;
}
