#pragma once

#include "cat/CatState.h"
#include "platform/layers/LayerHost.h"

#include <QImage>
#include <memory>

class CatRig;

// The layer host of one live cat in the settings window: 1.4 × height wide and height high, the rig at
// the main screen's pixel ratio (2 without a screen), at most 30 frames a second. The host stops while
// it is not painted, so cats in hidden tabs do not tick. Each frame is drawn on the raster engine's
// pooled thread (see paintEvent), pixel for pixel what the plain layer host draws.
class CatHostView : public layers::LayerHost {
public:
    explicit CatHostView(double height, QWidget* parent = nullptr);
    ~CatHostView() override;

    // Null when the rig could not be made: the view is then an empty frame of the right size.
    CatRig* rig() const { return m_rig.get(); }
    double catHeight() const { return m_height; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double m_height;
    QImage m_frame;
    std::unique_ptr<CatRig> m_rig;
};

// A live cat in a state, for any settings view. Its height is fixed when it is made; a new state moves
// the same rig, always with motion on, so every settings cat moves whatever the desktop asks.
class CatPreview : public CatHostView {
public:
    CatPreview(CatState state, double height, QWidget* parent = nullptr);

    void setState(CatState state);
    CatState state() const { return m_state; }

private:
    CatState m_state;
};
