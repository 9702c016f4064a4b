#pragma once

#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

struct X11WatchLink;

// The application behind the active window of an X11 desktop.
struct ActiveApp {
    std::int32_t pid = 0;
    // A window of type normal (or none given) that is not kept off the taskbar.
    bool regular = true;
    // The class part of WM_CLASS; empty when unset.
    QString windowClass;

    bool operator==(const ActiveApp&) const = default;
};

// Watches the root window's _NET_ACTIVE_WINDOW on a connection and thread of its own and reports each
// change on the main thread. A window without _NET_WM_PID is not reported.
class X11ActiveWindowWatcher {
public:
    // `display` as in DISPLAY; empty means the environment's.
    explicit X11ActiveWindowWatcher(std::string display = {});
    ~X11ActiveWindowWatcher();
    X11ActiveWindowWatcher(const X11ActiveWindowWatcher&) = delete;
    X11ActiveWindowWatcher& operator=(const X11ActiveWindowWatcher&) = delete;

    // The active window's application now; nothing without a display, an active window or its pid.
    std::optional<ActiveApp> current() const;
    // Reports every change until stop(); `context` (on the main thread) drops reports once it is gone.
    // Starting again replaces the handler.
    void start(QObject* context, std::function<void(const ActiveApp&)> handler);
    void stop();
    bool running() const { return m_thread.joinable(); }

    // The localised Name of the desktop entry whose StartupWMClass, or else whose file name, matches
    // `windowClass` (letter case ignored); empty when none does.
    static QString desktopEntryName(const QString& windowClass, const QLocale& locale = QLocale());

private:
    void run(X11WatchLink* link, std::function<void(const ActiveApp&)> handler, QPointer<QObject> context);

    std::string m_display;
    std::thread m_thread;
    int m_wake[2] = { -1, -1 };
    std::atomic<bool> m_stopping { false };
};

// Watches the root window's _NET_CLIENT_LIST on a connection and thread of its own and calls the handler
// on the main thread whenever the window manager's list of client windows changes (an application
// opened or closed a window). Without a display it reports nothing.
class X11ClientListWatcher {
public:
    explicit X11ClientListWatcher(std::string display = {});
    ~X11ClientListWatcher();
    X11ClientListWatcher(const X11ClientListWatcher&) = delete;
    X11ClientListWatcher& operator=(const X11ClientListWatcher&) = delete;

    // Reports every change until stop(); `context` (on the main thread) drops reports once it is gone.
    void start(QObject* context, std::function<void()> handler);
    void stop();
    bool running() const { return m_thread.joinable(); }

private:
    std::string m_display;
    std::thread m_thread;
    int m_wake[2] = { -1, -1 };
    std::atomic<bool> m_stopping { false };
};
