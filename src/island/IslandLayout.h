#pragma once

#include "foundation/IslandBehavior.h"
#include "foundation/IslandPrefs.h"
#include "island/BandItem.h"
#include "island/DragState.h"
#include "island/Tween.h"
#include "widgets/DampedRect.h"
#include "widgets/LayoutEnv.h"
#include "widgets/LayoutModel.h"
#include "widgets/LayoutResult.h"
#include "widgets/TerminalRowsRead.h"
#include "widgets/WidgetContext.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class FrameRequests;
class IslandController;

// What the open-island layout asks of its neighbours: the editor's drag and drop, the band, the session
// detail page and the frame's widget context. The widget framework's engine is called directly. The
// drag, the drop, the band and the context are the island's own parts' by default, which is what the
// program wants too; the detail page has no default.
class IslandLayoutSources {
public:
    virtual ~IslandLayoutSources() = default;
    // The model with the widget dropped on the target, opening `opening` rows for a new row.
    virtual LayoutModel apply(
        const LayoutModel& model, WidgetKind kind, const std::optional<DropTarget>& target, std::optional<int> opening);

    virtual std::optional<DragState> drag(IslandController& c);
    // The band's, by default.
    virtual std::vector<BandItem> bandItems(IslandController&);
    virtual double bandScale(IslandController&);
    // The session detail page, which belongs to the session area: whether it occupies the island, the
    // computed layout rewritten for a page of that size, and the panel's height for it. No default, so an
    // island cannot be assembled that never shows the page.
    virtual bool detailPageActive(IslandController&) = 0;
    virtual LayoutResult applyDetailPage(IslandController&, const LayoutResult& layout, SizeF page) = 0;
    virtual void syncDetailWindow(IslandController&) = 0;
    // The island's preference handling, by default.
    virtual void reconcileBandScroll(IslandController&, bool reset);
    // This frame's widget context; nothing keeps the last one. By default the island drawing's.
    virtual std::optional<WidgetContext> makeContext(IslandController& c);
};

// What the widget area keeps of an island: the stored arrangement, the layout shown for it, the frame's
// widget context the layout read, each widget's animated frame (view points, x from the island's centre)
// and the landing of a dropped widget, the widgets the island shows fully open, and the stored layout's
// revision last taken.
struct WidgetAreaState {
    LayoutModel model;
    LayoutResult layout;
    WidgetContext ctx;
    std::map<WidgetKind, DampedRect> anim;
    std::map<WidgetKind, Tween> landing;
    std::set<WidgetKind> visibleWidgets;
    int layoutRevisionSeen = 0;
};

// The open island's layout: the engine's environment, the shown model, the fixed-width mode and the
// springs of the open frame. Refreshed every frame; the engine runs again only when something it reads
// differs from its last run. It owns the widget area's state (`WidgetAreaState`): its readers are const,
// and each verb that changes a value asks the island's frame requests for the layout or widgets stage
// (keeping the widgets stage while a landing runs). The frame loop, the controller, the motion,
// preference and geometry parts, the layout editor (through its port), the runtime display, the
// developer tools and the promo film call its verbs. Main thread only.
class IslandLayout {
public:
    explicit IslandLayout(std::shared_ptr<IslandLayoutSources> sources);

    IslandLayoutSources& sources() { return *m_sources; }

    // The stored arrangement the island shows.
    const LayoutModel& model() const { return m_area.model; }
    // The layout shown this frame.
    const LayoutResult& result() const { return m_area.layout; }
    // The widget context the layout last read.
    const WidgetContext& context() const { return m_area.ctx; }
    // Each laid-out widget's animated frame, x from the island's centre.
    const std::map<WidgetKind, DampedRect>& shownFrames() const { return m_area.anim; }
    // The landings of dropped widgets still running: their scale, 0 → 1.
    const std::map<WidgetKind, Tween>& landings() const { return m_area.landing; }
    // The widgets this island shows fully open.
    const std::set<WidgetKind>& visibleWidgets() const { return m_area.visibleWidgets; }
    // The stored layout's revision this island last reloaded at.
    int layoutRevisionSeen() const { return m_area.layoutRevisionSeen; }

    // Takes an arrangement: the stored one at start, an edit, or one a further island reloads.
    void adoptModel(FrameRequests& requests, LayoutModel model);
    // Takes the stored arrangement saved at `revision`.
    void reloadModel(FrameRequests& requests, int revision, LayoutModel model);
    // Puts a widget's animated frame, and lands a dropped widget over `landing` (scale, to 1).
    void placeFrame(FrameRequests& requests, WidgetKind kind, const DampedRect& frame);
    void land(FrameRequests& requests, WidgetKind kind, const Tween& landing);
    // Sets the widgets the island shows fully open; nothing while it does not show them.
    void showWidgets(FrameRequests& requests, std::set<WidgetKind> kinds);
    // Shows a layout, a context, animated frames and landings set elsewhere, for tests and benches that
    // draw without the engine.
    void showResult(FrameRequests& requests, LayoutResult result);
    void takeContext(FrameRequests& requests, WidgetContext ctx);
    void showFrames(FrameRequests& requests, std::map<WidgetKind, DampedRect> frames);
    void showLandings(FrameRequests& requests, std::map<WidgetKind, Tween> landings);

    void refreshLayout(IslandController& c);
    void stepLayout(IslandController& c, double dt);
    // One step of the widgets' animated frames toward the layout: rigid while the island opens and
    // closes, gliding in the open island, the editor and drags. Finished landings go.
    void stepWidgets(IslandController& c, double dt);
    // The arrangement shown this frame; nothing means the stored one.
    std::optional<LayoutModel> displayModel(IslandController& c) const;
    // Puts every widget's animated frame at its laid-out frame.
    void snapShownFrames(IslandController& c);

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

    // How often the shown layout was computed afresh.
    int engineRuns() const { return m_engineRuns; }

private:
    // What computing the shown layout reads besides the model and the session rows: the environment
    // (the hole and the panel's width standing for its hole function), the fixed-width mode's inputs,
    // the context's fields the engine reads, the language of its texts and the widget that lays out
    // the sessions.
    struct EngineReads {
        double holeX = 0;
        double holeWidth = 0;
        double panelWidth = 0;
        double maxWidth = 0;
        SizeF collapsed;
        bool editing = false;
        double maxHeight = 0;
        std::optional<double> dragWidth;
        double bandTop = 0;
        double bandWidth = 0;
        double minWidth = 0;
        int widthMode = 0;
        bool detailPage = false;
        bool approvalShown = false;
        std::optional<double> behaviorMaxWidth;
        double safeTop = 0;
        double menuBar = 0;
        bool contextEditing = false;
        bool quota = false;
        quint64 language = 0;
        const void* terminalsWidget = nullptr;

        bool operator==(const EngineReads&) const = default;
    };
    struct Computed {
        EngineReads reads;
        LayoutModel model;
        TerminalRowsRead rows;
        LayoutResult result;
        double contentWidth = 0;
    };

    LayoutResult computeLayout(IslandController& c, const LayoutModel& model, const LayoutEnv& env, bool editing);
    EngineReads engineReads(IslandController& c, const LayoutEnv& env, bool editing);
    // The width mode the user chose, read from the defaults again only after a write to them: every
    // frame's layout asks for it more than once.
    IslandPrefs::WidthMode widthMode(IslandController& c);

    std::shared_ptr<IslandLayoutSources> m_sources;
    WidgetAreaState m_area;
    std::optional<Computed> m_computed;
    int m_engineRuns = 0;
    std::optional<std::pair<std::uint64_t, IslandPrefs::WidthMode>> m_widthMode;
};
