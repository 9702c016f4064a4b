#pragma once

#include "foundation/Geometry.h"
#include "platform/layers/Layer.h"

#include <cstdint>
#include <memory>

class CatRig;
class OverlayPicture;

// A widget part of whose face is a live layer (a camera picture, an animated rig) rather than drawn
// pixels. The island lays the layer over the widget while the widget shows in the open island's body.
class WidgetOverlayProvider {
public:
    virtual ~WidgetOverlayProvider() = default;
    // The live layer in widget-local coordinates; by default the whole widget.
    virtual RectF overlayRect(SizeF size) const { return RectF(0, 0, size.width, size.height); }
    virtual double overlayRadius() const { return 18; }
    // The picture that changes on its own (the mirror's camera frames), for the host to draw
    // aspect-filled; none for a layer the host fills otherwise (the cat rig).
    virtual OverlayPicture* overlayPicture() { return nullptr; }
};

// The live layer of one overlay widget on one island. `host` is a layer over the island drawing that
// clips what it holds to its rounded bounds; the camera picture and the cat rig live inside it.
// Destroying the overlay takes the host out of its tree, with the picture and the rig.
class RuntimeWidgetOverlay {
public:
    RuntimeWidgetOverlay();
    ~RuntimeWidgetOverlay();
    RuntimeWidgetOverlay(const RuntimeWidgetOverlay&) = delete;
    RuntimeWidgetOverlay& operator=(const RuntimeWidgetOverlay&) = delete;

    const layers::LayerPtr& host() const { return m_host; }

    // Mirror widget only: the camera's picture (aspect-filled), a sublayer of `host`, and the number of
    // the picture's frame it shows.
    layers::LayerPtr camera;
    std::uint64_t cameraFrame = 0;
    // Cat widget only; its root layer sits in `host`.
    std::shared_ptr<CatRig> cat;

private:
    layers::LayerPtr m_host;
};
