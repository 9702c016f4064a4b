#pragma once

#include "island/BandItem.h"
#include "island/IslandParts.h"
#include "widgets/LayoutEnv.h"
#include "widgets/LayoutModel.h"
#include "widgets/LayoutResult.h"
#include "widgets/WidgetContext.h"

#include <memory>
#include <optional>
#include <vector>

class IslandController;

// Where a dragged widget would land.
struct LayoutDropTarget {
    Placement placement = Placement::body;
    // The grid cell of a body drop, or the slot index in an ear.
    GridPos pos;
    int index = 0;
    // The drop opens a new grid row at pos.row.
    bool insertRow = false;
};

// A widget drag of the layout editor as the layout sees it.
struct LayoutDrag {
    WidgetKind kind = WidgetKind::usage;
    bool started = false;
    double width = 0;
    // The arrangement the drag started from, when the editor keeps one.
    std::optional<LayoutModel> base;
    std::optional<LayoutDropTarget> target;
};

// What the open-island layout asks of its neighbours: the editor's drag and drop, the band, the session
// detail page and the frame's widget context. The widget framework's engine is called directly. The
// defaults find nothing.
class IslandLayoutSources {
public:
    virtual ~IslandLayoutSources() = default;
    // The model with the widget, of the given span, placed at the target.
    virtual LayoutModel apply(
        const LayoutModel& model, WidgetKind, GridSpan /*span*/, const LayoutDropTarget&, bool /*opening*/)
    {
        return model;
    }

    virtual std::optional<LayoutDrag> drag(IslandController&) { return std::nullopt; }
    // The band's, by default.
    virtual std::vector<BandItem> bandItems(IslandController&);
    virtual double bandScale(IslandController&);
    virtual bool detailPageActive(IslandController&) { return false; }
    virtual LayoutResult applyDetailPage(IslandController&, const LayoutResult& layout, SizeF /*page*/)
    {
        return layout;
    }
    virtual void syncDetailWindow(IslandController&) { }
    // The island's preference handling, by default.
    virtual void reconcileBandScroll(IslandController&, bool reset);
    // This frame's widget context; nothing keeps the last one. By default the island drawing's.
    virtual std::optional<WidgetContext> makeContext(IslandController& c);
};

// The open island's layout: the engine's environment, the shown model, the fixed-width mode and the
// springs of the open frame. Recomputed every frame; nothing is cached across frames.
class IslandLayout : public IslandLayoutPart {
public:
    explicit IslandLayout(std::shared_ptr<IslandLayoutSources> sources = std::make_shared<IslandLayoutSources>());

    IslandLayoutSources& sources() { return *m_sources; }

    void refreshLayout(IslandController& c) override;
    void stepLayout(IslandController& c, double dt) override;
    std::optional<LayoutModel> displayModel(IslandController& c) override;
    void snapShownFrames(IslandController& c) override;

    LayoutEnv layoutEnv(IslandController& c, bool editing);
    LayoutResult computeLayout(IslandController& c, const LayoutModel& model, bool editing);
    // The model with every body widget pinned to an explicit cell and empty rows squeezed out.
    LayoutModel pinned(IslandController& c, const LayoutModel& model);
    // The band shown where a dragged widget would open a new row.
    std::optional<RectF> insertRowBandView(IslandController& c);

    // The band's natural width for its items.
    static double bandWidth(const std::vector<BandItem>& items, double scale);
    // Response of the open frame's springs, seconds.
    static double response(ExpandSpeed speed);

private:
    std::shared_ptr<IslandLayoutSources> m_sources;
};
