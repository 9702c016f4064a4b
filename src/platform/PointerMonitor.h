#pragma once

#include <QObject>
#include <functional>
#include <memory>

// Button presses and pointer movement anywhere on the display, also over other programs' windows:
// what the island needs to close on a click elsewhere and to follow the pointer between frames. It
// reports only that something happened, never where: the reader asks the pointer's place itself, and
// nothing of other programs' input (keys, history) is ever seen.
class PointerMonitor : public QObject {
    Q_OBJECT
public:
    enum class Event {
        leftDown,
        rightDown,
        moved,
    };
    using Handler = std::function<void(Event)>;

    ~PointerMonitor() override;

    // XInput2 raw events on a connection of its own; nothing when the program does not run on xcb or
    // the server lacks XInput 2. Movement arrives at most once per turn of the event loop.
    static std::unique_ptr<PointerMonitor> system(Handler handler);

protected:
    explicit PointerMonitor(Handler handler);
    void report(Event event);

private:
    Handler m_handler;
};

// A monitor a test fires by hand.
class FakePointerMonitor final : public PointerMonitor {
    Q_OBJECT
public:
    explicit FakePointerMonitor(Handler handler)
        : PointerMonitor(std::move(handler))
    {
    }
    void fire(Event event) { report(event); }
};
