#pragma once

#include "island/TerminalWindows.h"

#include <memory>

class QObject;
class RunningApps;
class SerialQueue;
class WindowServer;

// The windows of the plain terminal applications (those that stand for "com.apple.Terminal"), from
// the window server's list, without asking the terminals themselves. Reads run on the
// "tarnlight.terminal-windows" queue, at most one at a time, and answer on the main thread.
class TerminalList final : public TerminalWindowSource {
public:
    // A window smaller than this is a strip or a leftover, never a terminal row.
    static constexpr double minimumWidth = 40;
    static constexpr double minimumHeight = 50;
    // Row ids with this bit set are synthetic rows, never windows.
    static constexpr std::uint32_t syntheticBit = 0x8000'0000u;

    TerminalList(std::shared_ptr<const WindowServer> server, std::shared_ptr<const RunningApps> apps);
    ~TerminalList() override;
    TerminalList(const TerminalList&) = delete;
    TerminalList& operator=(const TerminalList&) = delete;

    // Over the program's X display and process table. Made on the main thread.
    static std::shared_ptr<TerminalList> system();

    // Main thread. Returns at once; `done` gets the list of current() with the untitled text L("终端")
    // later on the main thread, unless a read is already in flight, in which case nothing happens.
    void request(double screenWidth, Done done) override;
    // Sorted by window number. Synchronous; any thread. The width plays no part.
    std::vector<TerminalWindow> current(double screenWidth, const QString& untitled) const override;
    std::optional<RectF> bounds(std::uint32_t rowID) const override;

private:
    std::shared_ptr<const WindowServer> m_server;
    std::shared_ptr<const RunningApps> m_apps;
    // Made on the first request.
    std::unique_ptr<SerialQueue> m_queue;
    // Answers are posted to it and dropped once the list is gone.
    std::unique_ptr<QObject> m_context;
    // Main thread only: a read is in flight. A read that never ends blocks further reads.
    bool m_refreshing = false;
};
