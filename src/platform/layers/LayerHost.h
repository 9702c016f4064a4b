#pragma once

#include "platform/layers/Layer.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace layers {

// A widget that shows a layer tree. Its root layer covers the widget with the origin at the bottom-left
// corner and y up. Any change to the tree repaints the widget's own rectangle; while animations run it
// repaints on a drift-free grid at the highest rate they ask for (at most maximumFramesPerSecond), and
// it stops its timer when nothing animates, when everything is paused, or while it is not painted.
// Given a frame source, a clock that wakes the program anyway, it takes its frames from that clock
// whenever the clock runs at a rate all running animations accept, and keeps no timer of its own then.
class LayerHost : public QWidget {
    Q_OBJECT

public:
    explicit LayerHost(QWidget* parent = nullptr);
    ~LayerHost() override;

    const LayerPtr& rootLayer() const { return m_root; }

    double maximumFramesPerSecond() const { return m_maxRate; }
    void setMaximumFramesPerSecond(double rate);
    // The rate the running animations ask for; 0 while none runs (the timer is stopped).
    double framesPerSecond() const { return m_rate; }

    // Asked for one call of `frame` at a rate within `range`, a frame source answers whether it takes
    // the request; a range whose maximum is 0 withdraws an earlier one.
    using FrameSource = std::function<bool(const FrameRateRange& range, std::function<void()> frame)>;
    void setFrameSource(FrameSource source);
    // Whether the next animation frame was left to the frame source.
    bool sharesFrames() const { return m_sharing; }

    // Drops finished animations and decides, from what runs now, whether and when the next frame comes.
    // Called after every paint.
    void reschedule();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // What an animation frame repaints; the whole widget unless a subclass knows better.
    virtual QRegion animationRepaintArea() const { return rect(); }
    // One frame of the running animations: repaints animationRepaintArea(). A subclass that repaints
    // nothing calls reschedule() itself, or the animations stop.
    virtual void animationFrame();
    // The last frame painted, in device pixels (empty before the first paint).
    const QImage& lastFrame() const { return m_frame; }

private:
    void treeChanged();
    void frameDue();
    void withdrawSharedFrame();

    LayerPtr m_root;
    QImage m_frame;
    QTimer m_timer;
    double m_maxRate = 60;
    double m_rate = 0;
    FrameSource m_source;
    bool m_sharing = false;
};

} // namespace layers
