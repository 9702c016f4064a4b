/*
 * Turns launcher badges into one status per chat app, with every outside call made through a
 * replaceable Sources table. Control enters through start(), after which the timer and window
 * notices drive poll(), which refreshes install records when they are due and hands plain copies
 * of them to the background queue. Results return to the main thread and pass through publish(),
 * the one place that writes m_statuses and lays a simulated badge over the read one. The install
 * map is the shared state: checkInstall() and its web scan fill it, and polling, opening and the
 * drawing records read from it.
 */
#include "widgets/chat/WeChatWatcher.h"

#include "platform/X11ActiveWindowWatcher.h"

#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "platform/AppLauncher.h"
#include "platform/DesktopAppIcons.h"
#include "platform/InstalledApps.h"
#include "platform/LauncherBadges.h"
#include "platform/MainThread.h"
#include "platform/RunningApps.h"
#include "platform/SerialQueue.h"
#include "platform/X11WindowServer.h"
#include "widgets/chat/WebAppFinder.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QObject>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QTimer>

namespace {

// Milliseconds, while the two recheck limits below are seconds, matching the uptime source they
// are compared with.
constexpr int pollIntervalMs = 2500;
constexpr double recheckMissing = 30;
constexpr double recheckAll = 60;

bool isRunning(const WeChatStatus& s)
{
    return s.state == WeChatStatus::State::running;
}

WeChatStatus running(int count, const QString& label)
{
    return { WeChatStatus::State::running, count, label };
}

// Count and label are reset as well, because publish() compares whole statuses and leftovers would
// look like a change.
WeChatStatus plain(WeChatStatus::State state)
{
    return { state, 0, QString() };
}

// An optional sign and decimal digits, nothing else.
bool isDecimalInteger(const QString& text)
{
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    return integer.match(text).hasMatch();
}

}

WeChatWatcher& WeChatWatcher::shared()
{
    // Built once on the first call and held by pointer without being deleted, so no exit-time
    // destructor runs while queued work may still refer to it.
    static WeChatWatcher* instance = [] {
        Sources s;
        s.nativeEntry = [](const QString& bundleID) { return InstalledApps::system().desktopEntryFile(bundleID); };
        s.processes = [](const QString& bundleID, bool web) -> std::vector<qint64> {
            if (!web)
                return RunningApps::system().processIDs(bundleID);
            // A web app runs as browser windows of its own window class.
            std::vector<qint64> pids;
            // Without a window list the result is empty, which callers take as not running. A
            // process with two matching windows appears twice; callers test only for emptiness or
            // use the first entry.
            if (std::optional<AppWindows> windows = X11WindowServer::system().appWindows())
                for (const AppWindow& w : windows->clients)
                    if (w.ownerPID && WebAppFinder::namesWindow(bundleID, w))
                        pids.push_back(*w.ownerPID);
            return pids;
        };
        s.watchWindows = [](std::function<void()> changed) {
            // On any other platform plugin no watcher is started, and polling rests on the timer
            // alone.
            if (QGuiApplication::platformName() != QStringLiteral("xcb"))
                return;
            static X11ClientListWatcher windows;
            static QObject context;
            // A window mapped or gone often means a program started or ended.
            windows.start(&context, [changed = std::move(changed)] {
                // The notice goes first, because changed() polls at once and that poll asks
                // RunningApps again.
                RunningApps::noteProcessesChanged();
                changed();
            });
        };
        s.runningAmong = [](const QStringList& bundleIDs) { return RunningApps::system().runningAmong(bundleIDs); };
        // Made here, on the main thread, where its bus connection lives; read from the queue.
        LauncherBadges& badges = DBusLauncherBadges::system();
        s.readBadge = [&badges](qint64, const QString& desktopID) -> std::optional<QString> {
            return badges.label(desktopID);
        };
        s.findWeb = [](const QStringList& hosts) {
            // A web app that runs is preferred over the first one found: one window list for the scan.
            const std::optional<AppWindows> windows = X11WindowServer::system().appWindows();
            return WebAppFinder::find(hosts, DesktopEntryApps::applicationFolders(), [&windows](const QString& id) {
                return windows && WebAppFinder::runsIn(id, *windows);
            });
        };
        s.icon = [](const QString& entry) {
            static DesktopAppIcons icons;
            return icons.entryIcon(entry);
        };
        s.uptime = [] {
            // Starts at the first call, so values count from about zero; only differences between
            // two readings matter.
            static QElapsedTimer timer = [] {
                QElapsedTimer t;
                t.start();
                return t;
            }();
            return timer.elapsed() / 1000.0;
        };
        // Jobs run one after another, so a slow web scan delays a badge batch queued behind it.
        // start() queues them in that order.
        static SerialQueue queue("tarnlight.wechat", SerialQueue::Priority::Utility);
        s.background = [](std::function<void()> work, std::function<void()> done) {
            queue.async([work = std::move(work), done = std::move(done)] {
                // done is posted only after work has returned, so the vectors work fills are
                // complete when the main thread reads them and need no lock.
                work();
                runOnMain(nullptr, done);
            });
        };
        s.open = [](const QString& entry) {
            const LaunchOutcome outcome = openDesktopEntry(
                entry, std::nullopt, AppLauncher::system(), L10n::locale().name(), DesktopEntryApps::applicationFolders());
            if (!outcome.ok)
                qInfo("chat open %s failed: %s", qPrintable(entry), qPrintable(outcome.reason));
        };
        auto* watcher = new WeChatWatcher(std::move(s));
        // The preferences' default chat list counts the apps this watcher found, web apps included.
        Prefs::shared().setChatWatcherFound([](ChatApp app) { return WeChatWatcher::shared().canOpen(app); });
        return watcher;
    }();
    return *instance;
}

WeChatWatcher::WeChatWatcher(Sources sources)
    : m_sources(std::move(sources))
    , m_alive(std::make_shared<bool>(true))
{
}

WeChatWatcher::~WeChatWatcher()
{
    *m_alive = false;
}

void WeChatWatcher::start()
{
    // A second call would add another timer and another window callback, so it does nothing.
    if (m_started)
        return;
    m_started = true;
    checkInstall();
    // The timer is a child of this object and the connection uses it as context, so both end with
    // the watcher and the bare `this` in the slot cannot outlive it.
    m_timerOwner = std::make_unique<QObject>();
    auto* timer = new QTimer(m_timerOwner.get());
    timer->setTimerType(Qt::CoarseTimer);
    QObject::connect(timer, &QTimer::timeout, m_timerOwner.get(), [this] { poll(); });
    timer->start(pollIntervalMs);
    // A launch or a quit shows at once instead of at the next tick.
    if (m_sources.watchWindows) {
        // The window callback has no such owner and may outlive the watcher, so it tests this
        // token before touching `this`.
        std::weak_ptr<bool> alive = m_alive;
        m_sources.watchWindows([this, alive] {
            if (!alive.expired() && *alive.lock())
                poll();
        });
    }
    poll();
}

// Picks among the app's identifiers that have a desktop entry: the first with a live process, else
// the first in list order. Nothing is returned when none has an entry. The icon is loaded only for
// the chosen one.
std::optional<ChatInstall> WeChatWatcher::resolveNative(ChatApp app) const
{
    std::vector<ChatInstall> candidates;
    for (const QString& id : ChatApps::bundleIDs(app)) {
        const QString entry = m_sources.nativeEntry(id);
        if (entry.isEmpty())
            continue;
        candidates.push_back({ entry, id, QString(), std::nullopt, false });
    }
    if (candidates.empty())
        return std::nullopt;
    ChatInstall chosen = candidates.front();
    for (const ChatInstall& c : candidates) {
        if (!m_sources.processes(c.bundleID, false).empty()) {
            chosen = c;
            break;
        }
    }
    chosen.icon = m_sources.icon(chosen.url);
    return chosen;
}

// Native apps are settled before this returns; web apps arrive later, when the queued scan ends.
// Status is not published here, so a new record shows up with the next poll.
void WeChatWatcher::checkInstall()
{
    m_installCheckedAt = m_sources.uptime();
    std::vector<ChatApp> webWanted;
    for (ChatApp app : ChatApps::allCases) {
        if (std::optional<ChatInstall> native = resolveNative(app)) {
            // Replaces a web record too, so a native app wins as soon as its entry appears.
            m_install[app] = *native;
            continue;
        }
        auto it = m_install.find(app);
        // Only a stale native record is dropped now. A web record stays until the scan has an
        // answer; otherwise the app would flash as not installed at each recheck.
        if (it != m_install.end() && !it->second.web)
            m_install.erase(it);
        if (!ChatApps::webHosts(app).isEmpty())
            webWanted.push_back(app);
    }
    // One scan at a time. The check time is already stamped, so a skipped scan waits for the next
    // interval.
    if (webWanted.empty() || m_webScan)
        return;
    m_webScan = true;
    auto hits = std::make_shared<std::vector<std::optional<WebHit>>>();
    std::vector<QStringList> hosts;
    for (ChatApp app : webWanted)
        hosts.push_back(ChatApps::webHosts(app));
    // Copied out so that the worker uses no member of the watcher, which may be destroyed while
    // the scan runs.
    auto find = m_sources.findWeb;
    std::weak_ptr<bool> alive = m_alive;
    m_sources.background(
        [hits, hosts, find] {
            for (const QStringList& h : hosts)
                hits->push_back(find(h));
        },
        [this, alive, hits, webWanted] {
            // Runs on the main thread, where the watcher also lives, so it cannot disappear
            // between this test and the code below.
            if (alive.expired() || !*alive.lock())
                return;
            m_webScan = false;
            for (std::size_t i = 0; i < webWanted.size(); ++i) {
                const ChatApp app = webWanted[i];
                // A native app may have been installed during the scan; its record must not be
                // overwritten by the web hit.
                if (resolveNative(app))
                    continue;
                // hits runs parallel to webWanted: entry i answers app i, and a short list counts
                // as no hit.
                const std::optional<WebHit>& hit = i < hits->size() ? (*hits)[i] : std::nullopt;
                if (hit) {
                    m_install[app] = ChatInstall { hit->url, hit->bundleID, hit->version, m_sources.icon(hit->url), true };
                } else if (auto it = m_install.find(app); it != m_install.end() && it->second.web) {
                    m_install.erase(it);
                }
            }
        });
}

void WeChatWatcher::poll()
{
    bool missing = false;
    for (ChatApp app : ChatApps::allCases)
        missing |= m_install.count(app) == 0;
    // With one app missing, a check made at 100 s is repeated once uptime passes 130 s; with all
    // present, once it passes 160 s.
    const double threshold = missing ? recheckMissing : recheckAll;
    if (!m_installCheckedAt || m_sources.uptime() - *m_installCheckedAt > threshold)
        checkInstall();

    // What the worker needs about one app, copied so that it never reads m_install, which the main
    // thread may change meanwhile.
    struct Ask {
        ChatApp app;
        QString bundleID;
        bool web;
        // The badge key is the entry's file name without its folder:
        // "/usr/share/applications/chat.desktop" gives "chat.desktop".
        QString desktopID;
    };
    std::vector<Ask> asks;
    for (ChatApp app : ChatApps::allCases) {
        auto it = m_install.find(app);
        if (it == m_install.end())
            publish(app, plain(WeChatStatus::State::notInstalled));
        else
            asks.push_back({ app, it->second.bundleID, it->second.web, QFileInfo(it->second.url).fileName() });
    }
    // Not-installed statuses are already out by now; only the worker batch is skipped while an
    // earlier one is pending.
    if (asks.empty() || m_reading)
        return;
    m_reading = true;
    // An empty label means either that the app does not run or that its badge could not be read;
    // `runs` tells the two apart.
    struct Answer {
        ChatApp app;
        bool runs = false;
        std::optional<QString> label;
    };
    auto answers = std::make_shared<std::vector<Answer>>();
    auto processes = m_sources.processes;
    auto runningAmong = m_sources.runningAmong;
    auto readBadge = m_sources.readBadge;
    std::weak_ptr<bool> alive = m_alive;
    m_sources.background(
        [answers, asks, processes, runningAmong, readBadge] {
            // One pass over the process table for every native app of the batch.
            QSet<QString> nativeRunning;
            if (runningAmong) {
                QStringList natives;
                for (const Ask& ask : asks)
                    if (!ask.web)
                        natives << ask.bundleID;
                if (!natives.isEmpty())
                    nativeRunning = runningAmong(natives);
            }
            for (const Ask& ask : asks) {
                Answer a { ask.app };
                qint64 pid = 0;
                if (!ask.web && runningAmong) {
                    // The badges are kept per desktop entry; no process id is needed to read one.
                    a.runs = nativeRunning.contains(ask.bundleID);
                } else {
                    // Web apps come here, as do native ones when the source offers no batch
                    // lookup.
                    const std::vector<qint64> pids = processes(ask.bundleID, ask.web);
                    a.runs = !pids.empty();
                    pid = a.runs ? pids.front() : 0;
                }
                if (a.runs)
                    a.label = readBadge(pid, ask.desktopID);
                answers->push_back(a);
            }
        },
        [this, alive, answers] {
            if (alive.expired() || !*alive.lock())
                return;
            m_reading = false;
            // An app that runs but whose badge was unreadable is not published, so it keeps its
            // last status instead of dropping to zero unread.
            for (const Answer& a : *answers) {
                if (!a.runs)
                    publish(a.app, plain(WeChatStatus::State::notRunning));
                else if (a.label)
                    publish(a.app, running(count(*a.label), *a.label));
            }
        });
}

// Keeps "no badge" apart from "cannot tell": blank output, or a StatusLabel without a quoted
// label, gives an empty string, and any other text gives nothing.
std::optional<QString> WeChatWatcher::parse(const QString& output)
{
    const QString trimmed = output.trimmed();
    if (trimmed.isEmpty())
        return QString();
    static const QRegularExpression labelPattern(QStringLiteral("\"label\"=\"([^\"]*)\""));
    const QRegularExpressionMatch m = labelPattern.match(trimmed);
    if (m.hasMatch()) {
        const QString whole = m.captured(0);
        // The text before the value, "label"=" with its quotes, is 9 characters, and the closing
        // quote makes 10. For "label"="5", 11 characters long, this takes 1 character from index
        // 9: 5.
        return whole.mid(9, whole.size() - 10);
    }
    if (trimmed.contains(QLatin1String("StatusLabel")))
        return QString();
    return std::nullopt;
}

// Reads the leading number of a badge: "99+" gives 99, "3 new" gives 3 and an empty or blank label
// gives 0. A label without a usable number, such as a dot, still means something is unread and
// gives 1.
int WeChatWatcher::count(const QString& label)
{
    qsizetype from = 0;
    qsizetype to = label.size();
    // Tabs and Unicode space separators are trimmed, but line breaks are not: a label starting
    // with one has no leading number and counts as 1.
    const auto isBlank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    while (from < to && isBlank(label[from]))
        ++from;
    while (to > from && isBlank(label[to - 1]))
        --to;
    if (from == to)
        return 0;
    QString prefix;
    for (qsizetype i = from; i < to; ++i) {
        const QChar c = label[i];
        // Numbers in the Unicode sense, surrogate pairs included.
        if (c.isHighSurrogate() && i + 1 < to) {
            // Half of a surrogate pair has no number category of its own, so the pair is joined
            // before the test and both halves are kept or neither.
            const char32_t code = QChar::surrogateToUcs4(c, label[i + 1]);
            if (!QChar::isNumber(code))
                break;
            prefix += c;
            prefix += label[++i];
            continue;
        }
        if (!c.isNumber())
            break;
        prefix += c;
    }
    if (prefix.isEmpty())
        return 1;
    // Only ASCII digits are converted. A prefix holding another numeric character, such as "½",
    // counts as 1.
    for (QChar c : prefix)
        if (c < u'0' || c > u'9')
            return 1;
    bool ok = false;
    const int value = prefix.toInt(&ok, 10);
    // Digits too large for an int fail to convert and also give 1.
    return ok ? value : 1;
}

void WeChatWatcher::publish(ChatApp app, const WeChatStatus& read)
{
    // The real reading is kept even while a simulated badge hides it, so that ending the
    // simulation can restore it at once.
    m_lastRead[app] = read;
    WeChatStatus effective = read;
    if (auto it = m_simulated.find(app); it != m_simulated.end()) {
        const QString& label = it->second;
        // A simulated "0" means running without a badge, so its label is emptied rather than kept
        // as text.
        effective = label == QLatin1String("0") ? running(0, QString()) : running(count(label), label);
    }
    auto found = m_statuses.find(app);
    // Repeated readings stop here, so the revision and the handler react only to real changes.
    if (found != m_statuses.end() && found->second == effective)
        return;
    const WeChatStatus previous = found != m_statuses.end() ? found->second : plain(WeChatStatus::State::notInstalled);
    // Stored and counted before the handler runs, so a handler that queries the watcher sees the
    // new status.
    m_statuses[app] = effective;
    ++m_revision;
    if (onChange)
        onChange(app, previous, effective);
}

void WeChatWatcher::setSimulated(ChatApp app, std::optional<QString> label)
{
    if (label)
        m_simulated[app] = *label;
    else
        m_simulated.erase(app);
    // Republishing the last reading applies or lifts the simulation without waiting for a poll.
    // Before any reading, the current status stands in for it.
    if (auto it = m_lastRead.find(app); it != m_lastRead.end())
        publish(app, it->second);
    else
        publish(app, statusOf(app));
}

void WeChatWatcher::activate(ChatApp app)
{
    auto it = m_install.find(app);
    if (it == m_install.end())
        return;
    m_sources.open(it->second.url);
}

WeChatStatus WeChatWatcher::statusOf(ChatApp app) const
{
    auto it = m_statuses.find(app);
    return it != m_statuses.end() ? it->second : plain(WeChatStatus::State::notInstalled);
}

std::vector<ChatReading> WeChatWatcher::readings() const
{
    std::vector<ChatReading> out;
    for (ChatApp app : ChatApps::allCases)
        out.push_back({ app, statusOf(app), m_simulated.count(app) > 0 });
    return out;
}

std::vector<ChatVisual> WeChatWatcher::visuals(const std::optional<std::vector<ChatReading>>& given) const
{
    std::vector<ChatVisual> out;
    // The conditional yields a temporary vector in both cases, which the loop keeps alive until it
    // ends.
    for (const ChatReading& r : given ? *given : readings()) {
        ChatVisual v { r.app, r.status, r.simulated, std::nullopt };
        // No icon value means the app has no install record; a null image means it has one without
        // an icon.
        if (auto it = m_install.find(r.app); it != m_install.end())
            v.icon = it->second.icon ? it->second.icon : std::optional<QImage>(QImage());
        out.push_back(std::move(v));
    }
    return out;
}

QString WeChatWatcher::badgeText(ChatApp app) const
{
    const WeChatStatus s = statusOf(app);
    if (!isRunning(s) || s.count == 0)
        return QString();
    // Labels that are not plain integers are shown as they are, so "99+" keeps its plus. Integers
    // go through the count, so "007" shows as 7.
    if (!s.label.isEmpty() && !isDecimalInteger(s.label))
        return s.label;
    return QString::number(s.count);
}

QString WeChatWatcher::statusLine(ChatApp app) const
{
    const WeChatStatus s = statusOf(app);
    QString line;
    switch (s.state) {
    case WeChatStatus::State::notInstalled:
        return L(QStringLiteral("未安装"));
    case WeChatStatus::State::notRunning:
        // Shown as it is in every language.
        return QStringLiteral("未运行");
    case WeChatStatus::State::running:
        line = s.count > 0 ? L10n::format(QStringLiteral("%@ 条未读"), { badgeText(app) }) : L(QStringLiteral("没有未读"));
        break;
    }
    // Reached only for a running status, since the other states return above; a simulated badge
    // always makes the status running.
    if (m_simulated.count(app))
        line += QStringLiteral(" · ") + L(QStringLiteral("模拟"));
    return line;
}

QString WeChatWatcher::versionText(ChatApp app) const
{
    auto it = m_install.find(app);
    // Empty for a web app even if its record carries a version.
    return it != m_install.end() && !it->second.web ? it->second.version : QString();
}
