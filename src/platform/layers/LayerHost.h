#pragma once

#include "platform/layers/Layer.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

namespace layers {

// A widget that shows a layer tree. Its root layer covers the widget with the origin at the bottom-left
// corner and y up. Any change to the tree repaints the widget's own rectangle; while animations run it
// repaints on a drift-free grid at the highest rate they ask for (at most maximumFramesPerSecond), and
// it stops its timer when nothing animates, when everything is paused, or while it is not painted.
class LayerHost : public QWidget {
    Q_OBJECT

public:
    explicit LayerHost(QWidget* parent = nullptr);
    ~LayerHost() override;

    const LayerPtr& rootLayer() const { return m_root; }

    double maximumFramesPerSecond() const { return m_maxRate; }
    void setMaximumFramesPerSecond(double rate);
    // The rate of the frame timer now; 0 while it is stopped.
    double framesPerSecond() const { return m_rate; }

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

    LayerPtr m_root;
    QImage m_frame;
    QTimer m_timer;
    double m_maxRate = 60;
    double m_rate = 0;
};

} // namespace layers
