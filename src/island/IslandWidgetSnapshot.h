#pragma once

#include "island/IslandParts.h"
#include "island/SnapshotImage.h"
#include "platform/layers/Layer.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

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

// The open island's widgets while the island opens or closes: rendered once into a bitmap at the open
// size, and that bitmap scaled, placed and faded with the island's outline on a layer, while the island
// drawing leaves its widgets out. The bitmap is cached under a key of everything the widgets' looks and
// places depend on, rendered ahead when the pointer suggests a motion is about to start, and the layer
// is dropped when the island rests. Main thread, inside the frame loop.
class IslandWidgetSnapshot : public IslandSnapshotPart {
public:
    struct Environment {
        // The panel's backing scale; the window's device pixel ratio unless a test says otherwise.
        std::function<double(IslandController&)> backingScale;
        // The timing probe whose notes and log lines the snapshot adds to; the shared one by default.
        PerfProbe* probe = nullptr;
    };

    IslandWidgetSnapshot();
    explicit IslandWidgetSnapshot(Environment environment);
    ~IslandWidgetSnapshot() override;

    // The rectangle the widgets take in the open island, in view coordinates.
    static RectF openFrame(IslandController& c);
    // 1 for the expanded preview state and 0 for the others; 1 while rendering; else the open progress
    // within 0…1.
    static double drawnOpenProgress(IslandController& c);

    bool layoutSettled(IslandController& c);
    bool snapshotAllowed(IslandController& c) override;
    std::int64_t snapshotKey(IslandController& c, const RectF& rect);
    // The widgets at the open size, clipped to the island's outline; nothing for an empty frame.
    std::optional<QImage> renderWidgets(IslandController& c, const RectF& rect);
    std::optional<SnapshotImage> fresh(IslandController& c);
    void freshSnapshot(IslandController& c) override { fresh(c); }
    void stepSnapshot(IslandController& c) override;
    void prerenderSnapshot(IslandController& c) override;
    void dropSnapshot(IslandController& c, const QString& reason);
    bool holdsSnapshot(IslandController&) override { return m_snap != nullptr; }

    // The layer shown now, for tests.
    const WidgetSnapshot* snap() const { return m_snap.get(); }

private:
    double scale(IslandController& c);
    bool probeOn() const;

    Environment m_env;
    std::unique_ptr<WidgetSnapshot> m_snap;
};
