#pragma once

#include "foundation/Geometry.h"
#include "island/SnapshotImage.h"
#include "platform/layers/Layer.h"

#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class IslandController;
class PerfProbe;

// The layer that shows a widget snapshot: a host as large as the island view, lowest in the view's
// snapshot slot, and the picture's layer in it, anchored at its top centre. Takes no input: layers
// never do.
class WidgetSnapshot {
public:
    explicit WidgetSnapshot(const layers::LayerPtr& slot, const RectF& viewBounds);
    ~WidgetSnapshot();
    WidgetSnapshot(const WidgetSnapshot&) = delete;
    WidgetSnapshot& operator=(const WidgetSnapshot&) = delete;

    const layers::LayerPtr& host() const { return m_host; }
    const layers::LayerPtr& layer() const { return m_layer; }
    RectF expanded;

private:
    layers::LayerPtr m_host;
    layers::LayerPtr m_layer;
};

// What the widget snapshot keeps between frames: whether its picture is being drawn now, the picture
// kept for the next motion and when one was last rendered ahead.
struct SnapshotState {
    // The widgets are being drawn into the picture: everything that draws or lays out the widgets draws
    // them as in the open island.
    bool rendering = false;
    std::optional<SnapshotImage> cache;
    double lastPrerender = 0;
};

// The open island's widgets while the island opens or closes: rendered once into a bitmap at the open
// size, and that bitmap scaled, placed and faded with the island's outline on a layer, while the island
// drawing leaves its widgets out. The bitmap is cached under a key of everything the widgets' looks and
// places depend on, rendered ahead when the pointer suggests a motion is about to start, and the layer
// is dropped when the island rests. It owns its SnapshotState: the frame loop steps it, the motion asks
// it for a fresh picture as the island starts to move, the preferences, the sideways drag and the idle
// release drop its cached picture, and the rest of the island reads whether it renders or holds a
// picture. Main thread, inside the frame loop.
class IslandWidgetSnapshot {
public:
    struct Environment {
        // The panel's backing scale; the window's device pixel ratio unless a test says otherwise.
        std::function<double(IslandController&)> backingScale;
        // The timing probe whose notes and log lines the snapshot adds to; the shared one by default.
        PerfProbe* probe = nullptr;
    };

    IslandWidgetSnapshot();
    explicit IslandWidgetSnapshot(Environment environment);
    ~IslandWidgetSnapshot();

    // The rectangle the widgets take in the open island, in view coordinates.
    static RectF openFrame(IslandController& c);
    // 1 for the expanded preview state and 0 for the others; 1 while rendering; else the open progress
    // within 0…1.
    static double drawnOpenProgress(IslandController& c);

    // Whether the widgets are being drawn into the picture now.
    bool rendering() const { return m_state.rendering; }
    // The picture kept for the next motion, if any.
    const std::optional<SnapshotImage>& cache() const { return m_state.cache; }
    // A snapshot layer stands in for the widgets this frame, so the island drawing leaves them out.
    bool holdsSnapshot() const { return m_snap != nullptr; }

    bool layoutSettled(IslandController& c);
    // Whether the motion may show a snapshot of the widgets instead of drawing them live.
    bool snapshotAllowed(IslandController& c);
    std::int64_t snapshotKey(IslandController& c, const RectF& rect);
    // The widgets at the open size, clipped to the island's outline; nothing for an empty frame.
    std::optional<QImage> renderWidgets(IslandController& c, const RectF& rect);
    // The picture of the widgets as they are now: the kept one while its key holds, else a new one.
    std::optional<SnapshotImage> fresh(IslandController& c);
    void stepSnapshot(IslandController& c);
    void prerenderSnapshot(IslandController& c);
    void dropSnapshot(IslandController& c, const QString& reason);
    // Forgets the kept picture: what it shows went stale, or the island idles and its memory goes.
    void dropCache(IslandController& c);
    // From the first to the second, the widgets are drawn as into the picture (renderWidgets does so).
    void beginRendering() { m_state.rendering = true; }
    void endRendering() { m_state.rendering = false; }

    // The layer shown now, for tests.
    const WidgetSnapshot* snap() const { return m_snap.get(); }

private:
    double scale(IslandController& c);
    bool probeOn() const;

    Environment m_env;
    SnapshotState m_state;
    std::unique_ptr<WidgetSnapshot> m_snap;
};
