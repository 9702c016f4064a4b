#pragma once

#include "widgets/chat/ChatRecords.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QObject;

// How many unread messages the five chat apps show, read from their launcher-entry badges. A poll
// (every 2.5 s, and whenever the window list changes) publishes "not installed" at once; process lookups
// and badge reads run as one batch on a worker and are published when it returns, at most one batch at a
// time. Install records come from the desktop entries (native apps first, browser web apps for the rest),
// checked again after 30 s while an app lacks one, else after 60 s. Every change of an app's effective
// status (the read one, or a simulated badge) raises `revision` and calls `onChange`. Main thread only.
class WeChatWatcher {
public:
    struct Sources {
        // The native app's desktop entry for a bundle identifier, or "".
        std::function<QString(const QString& bundleID)> nativeEntry;
        // The running processes of an identifier (native bundle identifier or web app's window class).
        std::function<std::vector<qint64>(const QString& bundleID, bool web)> processes;
        // Which native bundle identifiers run, from one reading of the process table; a poll's batch asks
        // this once for all its native apps instead of `processes` per app. Empty: `processes` is asked.
        std::function<QSet<QString>(const QStringList& bundleIDs)> runningAmong;
        // The badge label of a running app, given one of its processes and its desktop-entry id: "" without
        // a badge; nothing when it cannot be read.
        std::function<std::optional<QString>(qint64 pid, const QString& desktopID)> readBadge;
        std::function<std::optional<WebHit>(const QStringList& hosts)> findWeb;
        std::function<QImage(const QString& entry)> icon;
        // Monotonic seconds.
        std::function<double()> uptime;
        // Runs `work` off the main thread, then `done` on it; the watcher's serial queue.
        std::function<void(std::function<void()> work, std::function<void()> done)> background;
        // Opens the app of a desktop entry.
        std::function<void(const QString& entry)> open;
        // Calls `changed` on the main thread whenever the desktop's window list changes (an app started
        // or quit); empty: only the timer polls.
        std::function<void(std::function<void()> changed)> watchWindows;
    };

    using ChangeHandler = std::function<void(ChatApp app, const WeChatStatus& previous, const WeChatStatus& next)>;

    static WeChatWatcher& shared();

    explicit WeChatWatcher(Sources sources);
    ~WeChatWatcher();

    ChangeHandler onChange;
    std::int64_t revision() const { return m_revision; }

    void start();
    void poll();
    void checkInstall();

    static std::optional<QString> parse(const QString& output);
    static int count(const QString& label);

    void activate(ChatApp app);
    void setSimulated(ChatApp app, std::optional<QString> label);
    bool anySimulated() const { return !m_simulated.empty(); }
    bool isSimulated(ChatApp app) const { return m_simulated.count(app) > 0; }

    WeChatStatus status() const { return statusOf(ChatApp::wechat); }
    WeChatStatus statusOf(ChatApp app) const;
    std::vector<ChatReading> readings() const;
    std::vector<ChatVisual> visuals(const std::optional<std::vector<ChatReading>>& readings = std::nullopt) const;
    QString badgeText(ChatApp app) const;
    QString statusLine(ChatApp app) const;
    bool canOpen(ChatApp app) const { return m_install.count(app) > 0; }
    QString versionText(ChatApp app) const;
    const std::map<ChatApp, ChatInstall>& install() const { return m_install; }
    bool reading() const { return m_reading; }
    bool webScan() const { return m_webScan; }

    void publish(ChatApp app, const WeChatStatus& read);

private:
    std::optional<ChatInstall> resolveNative(ChatApp app) const;

    Sources m_sources;
    std::int64_t m_revision = 0;
    std::map<ChatApp, WeChatStatus> m_statuses;
    std::map<ChatApp, WeChatStatus> m_lastRead;
    std::map<ChatApp, ChatInstall> m_install;
    std::map<ChatApp, QString> m_simulated;
    bool m_started = false;
    bool m_reading = false;
    bool m_webScan = false;
    std::optional<double> m_installCheckedAt;
    // Tells late worker results whether the watcher is still there.
    std::shared_ptr<bool> m_alive;
    std::unique_ptr<QObject> m_timerOwner;
};
