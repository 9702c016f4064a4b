#include "agents/TerminalBridge.h"

#include "agents/AppActivator.h"
#include "agents/TerminalHost.h"
#include "agents/TerminalHosting.h"
#include "agents/TerminalList.h"
#include "agents/TerminalScripting.h"
#include "agents/X11TerminalScripting.h"
#include "platform/InstalledApps.h"
#include "platform/MainThread.h"
#include "platform/RunningApps.h"
#include "platform/SerialQueue.h"
#include "platform/X11WindowServer.h"
#include "records/AgentSession.h"
#include "records/MonotonicClock.h"
#include "records/TextLines.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <algorithm>
#include <charconv>
#include <sys/stat.h>

namespace {

const std::string terminalBundle = TerminalHosting::terminalBundle;
const std::string itermBundle = "com.googlecode.iterm2";

bool isDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool hasNul(std::string_view text)
{
    return text.find('\0') != std::string_view::npos;
}

bool isTmuxPane(std::string_view pane)
{
    return pane.size() > 1 && pane[0] == '%' && isDigits(pane.substr(1));
}

bool isAbsolutePath(std::string_view path)
{
    return !path.empty() && path[0] == '/' && !hasNul(path);
}

bool isFolder(const std::string& path)
{
    struct stat info { };
    return isAbsolutePath(path) && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string trimmed(std::string_view text, std::string_view blanks = " \t\n\r\v\f")
{
    auto start = text.find_first_not_of(blanks);
    if (start == std::string_view::npos)
        return {};
    auto end = text.find_last_not_of(blanks);
    return std::string(text.substr(start, end - start + 1));
}

// Everything a jump needs on the queue; nothing here refers to the bridge.
struct JumpWork {
    HostInfo host;
    std::string bundle;
    std::string tty;
    std::optional<std::uint32_t> window;
    std::string cwd;
    std::shared_ptr<TerminalScripting> scripting;
    std::shared_ptr<const AppActivator> activator;
};

struct JumpOutcome {
    std::vector<QString> lines; // steps skipped for bad host facts, in order
    std::string result;
};

std::string scriptFailure(const TerminalScripting::Result& answer)
{
    return "applescript-failed " + firstLine(answer.errors, 100);
}

std::string jumpTerminal(const JumpWork& work, const std::optional<TmuxTarget>& tmux)
{
    if (!work.activator->apps().isRunning(QString::fromStdString(terminalBundle)))
        return "not-running"; // never started for a jump
    TerminalScripting::Result answer;
    if (!work.tty.empty()) {
        answer = work.scripting->selectTab(work.tty, tmux);
    } else if (!work.window) {
        work.activator->activate(terminalBundle);
        return "activate";
    } else {
        answer = work.scripting->selectWindow(*work.window);
    }
    if (answer.status != 0) {
        work.activator->activate(terminalBundle);
        return scriptFailure(answer);
    }
    return trimmed(answer.output);
}

std::string jumpITerm(const JumpWork& work)
{
    if (!work.activator->apps().isRunning(QString::fromStdString(itermBundle)))
        return "not-running";
    if (work.tty.empty()) {
        work.activator->activate(itermBundle);
        return "activate";
    }
    TerminalScripting::Result answer = work.scripting->selectITermSession(work.tty);
    if (answer.status != 0) {
        work.activator->activate(itermBundle);
        return scriptFailure(answer);
    }
    return trimmed(answer.output);
}

// Host facts come from a file any process of the user may write. Each goes into an argument vector,
// never a shell, and only in the form its tool defines, so none can turn into an option or, for
// kitty, into a wider match than one window id.
JumpOutcome runJump(const JumpWork& work)
{
    JumpOutcome outcome;
    const TerminalTools& tools = work.activator->tools();
    const HostInfo& host = work.host;

    std::optional<TmuxTarget> tmux;
    if (host.tmuxPane) {
        if (!isTmuxPane(*host.tmuxPane))
            outcome.lines.push_back(QStringLiteral("jump skip tmux: pane is not % and digits"));
        else if (host.tmuxSocket && !isAbsolutePath(*host.tmuxSocket))
            outcome.lines.push_back(QStringLiteral("jump skip tmux: socket is not an absolute path"));
        else
            tmux = TmuxTarget { *host.tmuxPane, host.tmuxSocket };
    }
    if (tmux) {
        if (auto path = tools.which(TerminalTools::tmuxCandidates())) {
            std::vector<std::string> prefix;
            if (tmux->socket)
                prefix = { "-S", *tmux->socket };
            auto command = [&](const char* verb) {
                std::vector<std::string> arguments = prefix;
                arguments.insert(arguments.end(), { verb, "-t", tmux->pane });
                return arguments;
            };
            // A pane that closed meanwhile fails here; the terminal still comes forward.
            tools.run(*path, command("select-window"));
            tools.run(*path, command("select-pane"));
        }
    }

    if (work.bundle == terminalBundle) {
        outcome.result = jumpTerminal(work, tmux);
    } else if (work.bundle == itermBundle) {
        outcome.result = jumpITerm(work);
    } else if (work.bundle == "com.github.wez.wezterm") {
        outcome.result = "wezterm no-pane";
        if (host.weztermPane && !isDigits(*host.weztermPane)) {
            outcome.lines.push_back(QStringLiteral("jump skip wezterm: pane is not a number"));
        } else if (host.weztermPane) {
            if (auto path = tools.which(TerminalTools::weztermCandidates()))
                outcome.result = "wezterm "
                    + std::to_string(tools.run(*path, { "cli", "activate-pane", "--pane-id", *host.weztermPane }));
        }
        work.activator->activate(work.bundle);
    } else if (work.bundle == "net.kovidgoyal.kitty") {
        outcome.result = "kitty activate-only";
        if (host.kittyWindow && host.kittyListen) {
            if (!isDigits(*host.kittyWindow)) {
                outcome.lines.push_back(QStringLiteral("jump skip kitty: window is not a number"));
            } else if (!host.kittyListen->starts_with("unix:") || hasNul(*host.kittyListen)) {
                outcome.lines.push_back(QStringLiteral("jump skip kitty: listen address is not unix:"));
            } else if (auto path = tools.which(TerminalTools::kittenCandidates())) {
                outcome.result = "kitty "
                    + std::to_string(tools.run(*path,
                        { "@", "--to", *host.kittyListen, "focus-window", "--match", "id:" + *host.kittyWindow }));
            }
        }
        work.activator->activate(work.bundle);
    } else if (TerminalHost::editors().contains(work.bundle) && !work.cwd.empty()) {
        std::optional<std::string> editor;
        if (!isFolder(work.cwd)) {
            outcome.lines.push_back(QStringLiteral("jump skip editor: folder is not an existing absolute folder"));
        } else {
            for (const std::string& command : TerminalHost::editorCommands(work.bundle)) {
                if ((editor = tools.which(TerminalTools::inBinFolders(command))))
                    break;
            }
        }
        if (editor) {
            outcome.result = "editor " + std::to_string(tools.run(*editor, { work.cwd }));
        } else {
            work.activator->activate(work.bundle);
            outcome.result = "activate";
        }
    } else {
        work.activator->activate(work.bundle);
        outcome.result = "activate";
    }
    return outcome;
}

bool isMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

template <typename T> std::shared_ptr<const T> unowned(const T& object)
{
    return std::shared_ptr<const T>(&object, [](const T*) {});
}

}

TerminalBridge::TerminalBridge()
    : TerminalBridge([] {
        Services services;
        services.apps = unowned(RunningApps::system());
        services.installed = unowned(InstalledApps::system());
        const X11WindowServer& server = X11WindowServer::system();
        services.windows = unowned<WindowControl>(server);
        services.uptime = monotonicNow;
        auto activator
            = std::make_shared<AppActivator>(services.apps, services.installed, services.windows, services.tools);
        services.scripting
            = std::make_shared<X11TerminalScripting>(activator, unowned<WindowServer>(server), TerminalList::system());
        return services;
    }())
{
}

TerminalBridge::TerminalBridge(Services services)
    : m_services(std::move(services))
    , m_queue(std::make_unique<SerialQueue>("brightmoor.terminal-bridge"))
    , m_context(std::make_unique<QObject>())
{
    if (!m_services.uptime)
        m_services.uptime = monotonicNow;
    m_activator
        = std::make_shared<AppActivator>(m_services.apps, m_services.installed, m_services.windows, m_services.tools);
    if (QCoreApplication* app = QCoreApplication::instance())
        m_context->moveToThread(app->thread());
}

TerminalBridge::~TerminalBridge()
{
    // The step running now finishes before the members it answers to go; jumps not yet started are
    // dropped with the queue, and answers still on their way with the context.
    m_queue->stop();
}

void TerminalBridge::setLog(std::function<void(const QString&)> log)
{
    m_log = std::move(log);
}

void TerminalBridge::log(const QString& line) const
{
    if (m_log)
        m_log(line);
}

void TerminalBridge::jump(const AgentSession* session, std::optional<std::uint32_t> terminalWindow)
{
    Q_ASSERT(isMainThread());
    JumpWork work;
    if (session) {
        work.host = session->host;
        work.tty = session->tty;
        work.cwd = session->cwd;
    } else {
        work.host.bundle = terminalBundle;
    }
    work.bundle = TerminalHost::bundle(work.host).value_or(terminalBundle);
    work.window = terminalWindow;
    work.scripting = m_services.scripting;
    work.activator = m_activator;
    log(QStringLiteral("jump bundle=") + QString::fromStdString(work.bundle) + QStringLiteral(" tty=")
        + QString::fromStdString(work.tty) + QStringLiteral(" window=")
        + (terminalWindow ? QString::number(*terminalWindow) : QStringLiteral("-")));

    QObject* context = m_context.get();
    m_queue->async([this, context, work = std::move(work)] {
        JumpOutcome outcome = runJump(work);
        runOnMain(context, [this, outcome = std::move(outcome)] {
            for (const QString& line : outcome.lines)
                log(line);
            log(QStringLiteral("jump result ") + QString::fromStdString(outcome.result));
        });
    });
}

bool TerminalBridge::refreshTerminalMap(bool force, std::function<void()> done)
{
    Q_ASSERT(isMainThread());
    const double now = m_services.uptime();
    if (m_mapping)
        return false;
    // The gates that cost nothing come before the one that reads the process table; none of them
    // changes anything, so the order does not change the answer.
    if (m_automationDenied && now - m_deniedAt < deniedBackoff)
        return false;
    if (!force && now - m_lastMap < refreshInterval)
        return false;
    if (!m_services.apps->isRunning(QString::fromStdString(terminalBundle)))
        return false;
    m_mapping = true;
    m_lastMap = now;
    QObject* context = m_context.get();
    std::shared_ptr<TerminalScripting> scripting = m_services.scripting;
    m_queue->async([this, context, scripting, done = std::move(done)]() mutable {
        TerminalScripting::Result answer = scripting->listTabs();
        runOnMain(context, [this, answer = std::move(answer), done = std::move(done)] {
            finishMap(answer.status, answer.output, answer.errors, done);
        });
    });
    return true;
}

void TerminalBridge::finishMap(
    int status, const std::string& output, const std::string& errors, const std::function<void()>& done)
{
    m_mapping = false;
    if (status != 0) {
        QString text = QString::fromStdString(errors);
        if (text.contains(QLatin1String("-1743")) || text.contains(QLatin1String("not allowed"), Qt::CaseInsensitive)) {
            m_automationDenied = true;
            m_deniedAt = m_services.uptime();
        }
        log(QStringLiteral("terminal-map failed ") + QString::number(status) + u' '
            + QString::fromStdString(firstLine(errors, 120)));
        return;
    }
    m_automationDenied = false;
    TtyWindowMap map = parseTerminalMap(output);
    if (map != m_ttyWindow) {
        m_ttyWindow = std::move(map);
        std::vector<std::string> entries;
        for (const auto& [tty, window] : m_ttyWindow)
            entries.push_back(tty + "=" + std::to_string(window));
        // Sorted as the written entries, not by key: "/dev/pts/10=3" comes before "/dev/pts/1=5".
        std::sort(entries.begin(), entries.end());
        std::string line = "terminal-map ";
        for (std::size_t i = 0; i < entries.size(); ++i)
            line += (i ? " " : "") + entries[i];
        log(QString::fromStdString(line));
    }
    if (done)
        done();
}

// One "<window id>\t<tty>" per line. Empty lines and empty pieces between tabs are dropped; a line
// that leaves other than two pieces, or whose id is not a decimal unsigned 32-bit number (a leading
// "+" allowed), is skipped. Blanks around either piece do not count. A tty listed twice keeps the
// last line's window.
TerminalBridge::TtyWindowMap TerminalBridge::parseTerminalMap(std::string_view output)
{
    TtyWindowMap map;
    for (std::string_view line : nonEmptyLines(output)) {
        std::vector<std::string_view> pieces;
        std::size_t start = 0;
        while (start <= line.size()) {
            std::size_t tab = line.find('\t', start);
            std::size_t end = tab == std::string_view::npos ? line.size() : tab;
            if (end > start)
                pieces.push_back(line.substr(start, end - start));
            if (tab == std::string_view::npos)
                break;
            start = tab + 1;
        }
        if (pieces.size() != 2)
            continue;
        std::string number = trimmed(pieces[0], " ");
        std::string tty = trimmed(pieces[1], " ");
        std::string_view digits = number;
        if (digits.starts_with('+'))
            digits.remove_prefix(1);
        // An empty tty would match every session whose tty is unknown.
        if (!isDigits(digits) || tty.empty())
            continue;
        std::uint32_t window = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), window);
        if (error != std::errc() || end != digits.data() + digits.size())
            continue;
        map[tty] = window;
    }
    return map;
}
