#pragma once

#include "cat/CatState.h"
#include "platform/layers/LayerHost.h"

#include <QImage>
#include <memory>

class CatRig;

// The layer host of one live cat in the settings window: 1.4 × height wide and height high, the rig at
// the main screen's pixel ratio (2 without a screen), at most 30 frames a second. The host stops while
// it is not painted, so cats in hidden tabs do not tick. Every settings cat runs on one shared frame
// clock: the cats due at a tick are drawn together on the raster engine's pooled thread and repainted
// together, each frame pixel for pixel what the plain layer host draws.
class CatHostView : public layers::LayerHost {
public:
    explicit CatHostView(double height, QWidget* parent = nullptr);
    ~CatHostView() override;

    // Null when the rig could not be made: the view is then an empty frame of the right size.
    CatRig* rig() const { return m_rig.get(); }

    // A cat that rests holds its pose once `seconds` have passed without anything happening to it or
    // in its window (a new state, being shown, the pointer or keys in the window), and moves on from
    // that pose at the next such thing. A resting cat asks for no frames. 0 (the start) never rests.
    void setRestsAfter(double seconds);
    // Whether the cat holds its pose now.
    bool resting() const { return m_resting; }
    // Something happened to the cat: it moves again for the rest span.
    void wake();
    double catHeight() const { return m_height; }
    QSize sizeHint() const override;

    // For the shared clock: fixes the next frame's size and pixel ratio from the view's present ones
    // (main thread), then draws the frame for media time `now` for the next paint to show (on the pool
    // thread, while the main thread waits: it reads the layer tree and the frame's own fields only).
    void prepareFrame();
    void drawFrame(double now);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void scheduleNextFrame(double now);

    double m_height;
    QImage m_frame;
    // The pixel ratio and media time the frame was drawn for, and whether it waits to be shown.
    double m_frameRatio = 0;
    RectF m_frameArea;
    double m_frameTime = 0;
    // The frame rate the tree asks for, when it was worked out, and whether the tree changed since.
    double m_rate = 0;
    double m_rateTime = 0;
    bool m_rateStale = true;
    bool m_frameReady = false;
    // Resting: the span, the media time until which the cat moves, and whether it holds its pose.
    double m_restsAfter = 0;
    double m_awakeUntil = 0;
    bool m_resting = false;
    std::unique_ptr<CatRig> m_rig;
};

// A live cat in a state, for any settings view. Its height is fixed when it is made; a new state moves
// the same rig, always with motion on, so every settings cat moves whatever the desktop asks. It rests
// after `restSeconds` in which nothing happened, so a settings window left open draws nothing.
class CatPreview : public CatHostView {
public:
    static constexpr double restSeconds = 8;

    CatPreview(CatState state, double height, QWidget* parent = nullptr);

    void setState(CatState state);
    CatState state() const { return m_state; }

private:
    CatState m_state;
};
