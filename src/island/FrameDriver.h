#pragma once

#include "platform/layers/Animation.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

// The island's display link: a precise timer re-armed on a drift-free grid of a host clock at the
// preferred rate, capped by the screen's refresh rate. Each fire reports the frame's target time, the
// next grid instant, when the frame being prepared will be shown. A late fire never pushes later
// frames back: the next one falls on the grid again. Main thread only.
//
// The clock is monotonic uptime unless given: never the media clock, which the promo film replaces
// with its own, while the timing probe compares the targets with its host-clock times.
namespace layers {
class LayerHost;
}
class IslandView;

class FrameDriver : public QObject {
    Q_OBJECT
public:
    using Fire = std::function<void(double targetTime)>;

    // Starts firing at once, at 60 frames a second until asked otherwise. `refreshRate` gives the
    // screen's rate in Hz (0 or less: unknown, no cap); `clock` the seconds the grid and the targets are on.
    FrameDriver(
        QObject* parent, Fire fire, std::function<double()> refreshRate = {}, std::function<double()> clock = {});
    ~FrameDriver() override;

    // A driver always has a link; the frame loop asks, as it would of a display link that may be absent.
    bool hasLink() const { return m_running; }

    void setPreferredFrameRateRange(float minimum, float maximum, float preferred);
    float preferredRate() const { return m_preferred; }
    float minimumRate() const { return m_minimum; }
    float maximumRate() const { return m_maximum; }
    // How often a range was asked for, changed or not; the frame loop asks only on a change.
    int rangeRequests() const { return m_rangeRequests; }
    // The rate the grid runs at now: the preferred one within the range, capped by the screen.
    double rate() const;

    // Stops for good (stopping an island). A frame shared and not yet given is given at once, so its
    // host goes back to a timer of its own.
    void invalidate();

    // Lends the link to another user that wakes on a grid of its own otherwise (the island view's layer
    // animations): one call of `frame` at the next instant of every k-th frame, k the smallest that keeps
    // the rate within `range`. When no k does, and the user's preferred rate is a whole multiple of the
    // link's, the grid runs at the user's rate until it asks no more: the user gets every frame and the
    // island's own frames still fall on the instants of its own rate, every so many. False, with nothing
    // kept, when neither works or the link is gone. One request at a time; a range whose maximum is 0
    // withdraws it.
    bool shareFrame(const layers::FrameRateRange& range, std::function<void()> frame);
    // Makes a layer host take its animation frames from this link whenever it can.
    void carryFramesOf(layers::LayerHost& host);
    // The same for the island view, which also paints what each frame asked for once, as the frame
    // ends: the island's own repaints and those of the animation frame it carries go out together.
    void carryFramesOf(IslandView& view);
    // Of the frames now, every how many the shared frame waits for; 0 when none is asked for.
    int sharedFrameEvery() const { return m_shared ? m_sharedEvery : 0; }
    // The rate the timer runs at: rate(), or a shared frame's faster one while it leads.
    double gridRate() const { return m_leadEvery > 0 ? rate() * m_leadEvery : rate(); }

private:
    void arm();
    void step();
    // Every how many frames of the grid a user accepting `range` takes one; 0 when none suits.
    int everyFor(const layers::FrameRateRange& range) const;
    // Decides how the frame asked for comes at the present rate; false when it cannot.
    bool placeSharedFrame();
    void giveSharedFrame();

    Fire m_fire;
    std::function<double()> m_refreshRate;
    std::function<double()> m_clock;
    QTimer m_timer;
    float m_minimum = 30;
    float m_maximum = 60;
    float m_preferred = 60;
    double m_next = 0;
    int m_rangeRequests = 0;
    bool m_running = true;
    std::function<void()> m_shared;
    layers::FrameRateRange m_sharedRange;
    int m_sharedEvery = 1;
    // While a shared frame leads: the grid runs this many times faster than rate(). 0 otherwise.
    int m_leadEvery = 0;
    double m_armedRate = 0;
    // The interval of the island's own rate its last frame opened.
    long long m_islandSlot = -1;
    QPointer<IslandView> m_view;
};
