#pragma once

#include "cat/CatState.h"
#include "foundation/Geometry.h"
#include "island/IslandSnapshot.h"
#include "records/ApprovalConfig.h"
#include "sessions/ExternalNotice.h"
#include "widgets/LayoutModel.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

class FileShelfIsland;
class QObject;
class QuotaClient;
struct QuotaReading;

// The primary island as the settings model sees it. The model keeps it weakly: `present()` turns false
// once the island is gone, and the model then treats it as absent. Main thread only.
class SettingsIsland {
public:
    virtual ~SettingsIsland() = default;

    virtual bool present() const = 0;

    // Busy moments the once-a-second refresh keeps away from: the open/close animation (running, or the
    // opening progress strictly between 0 and 1), the in-island layout editor, a widget drag.
    virtual bool moving() const = 0;
    virtual bool editing() const = 0;
    virtual bool dragging() const = 0;

    virtual const LayoutModel& layout() const = 0;
    // The session store's approval configuration.
    virtual ApprovalConfig approval() const = 0;
    // The terminal bridge: an automation denial was recorded; entries of its terminal-window map.
    virtual bool automationDenied() const = 0;
    virtual int terminalMapEntries() const = 0;
    virtual std::vector<QuotaReading> quotaLines() const = 0;
    // The island's primary quota client, shared with the statistics page; nothing without one.
    virtual QuotaClient* quotaClient() const { return nullptr; }
    // Sessions of the store in state running and in state waiting; the island's listed terminal windows.
    virtual int sessionsRunning() const = 0;
    virtual int sessionsWaiting() const = 0;
    virtual int terminalCount() const = 0;
    virtual CatState catState() const = 0;
    // The promo film's clock while the film runs; nothing otherwise.
    virtual std::optional<double> promoTime() const { return std::nullopt; }
    // Makes `state` the cat's mood until `until` (seconds on the island's clock) whatever really happens,
    // and sets the rig beside the notch, when there is one, to it at once with motion on (fishing for no
    // mood).
    virtual void forceCatState(std::optional<CatState> state, double until)
    {
        (void)state;
        (void)until;
    }
    // Layout: ends the in-island editor and takes `layout` (source is the log's reason), then gives the
    // island's current layout; sets a widget's size (false when refused).
    virtual LayoutModel applyLayout(const LayoutModel& layout, const QString& source)
    {
        (void)source;
        return layout;
    }
    virtual void endEdit(const QString& reason) { (void)reason; }
    virtual bool setWidgetSize(WidgetKind kind, WidgetSize size)
    {
        (void)kind;
        (void)size;
        return false;
    }
    // Writes "approval.json" and takes the configuration only when written.
    virtual bool setApprovalConfig(const ApprovalConfig& config)
    {
        (void)config;
        return false;
    }
    // Shows a notice from outside, as a link or a notice file would.
    virtual void noteExternal(const ExternalNotice& notice) { (void)notice; }
    // Presents the sample notice of the notices card (the waiting tone) at once.
    virtual void demoNotice() { }
    // Asks the quota board's primary client and each further client to read again.
    virtual void refreshQuotas() { }
    // One line of the island's input log.
    virtual void logInput(const QString& line) = 0;
    // Re-routes the live activities at once and repaints.
    virtual void refreshActivitySettings() { }
    // The frame of the island's screen in points; nothing when the screen is not known.
    virtual std::optional<RectF> screenFrame() const { return std::nullopt; }
    // Hands the stored style, border, hover glow and cat to the island's chrome.
    virtual void applyChromePrefs() { }
    // Keeps the island open, whatever the pointer does, until this system uptime (seconds).
    virtual void setPreviewUntil(double uptime) { (void)uptime; }
    // The island as the file shelf places its panel under it; none when it cannot show the shelf.
    virtual FileShelfIsland* shelfIsland() { return nullptr; }

    // The backdrop: its load and still-frame errors (empty when fine), whether it holds a still, and the
    // still requests of the settings preview.
    virtual QString backdropLoadError() const = 0;
    virtual QString backdropStillError() const = 0;
    virtual bool backdropHasStill() const = 0;
    // Asks for a still covering `coverSize`; the backdrop coalesces requests and announces the still.
    virtual void requestBackdropStill(SizeF coverSize) = 0;
    virtual bool stillConsumerVisible() const = 0;
    virtual void setStillConsumerVisible(bool visible) = 0;
    virtual void cancelBackdropStillRequest() = 0;
    // The object the backdrop's still announcements carry as sender; none while the island has none.
    virtual const QObject* backdropObject() const { return nullptr; }

    // Preview rendering: the island's preview signature, the closed island's rectangle, the laid-out
    // open width and the size of the rectangle the open island heads for, in points.
    virtual std::uint64_t snapshotSignature() const = 0;
    virtual RectF collapsedRect() const = 0;
    virtual double openWidth() const = 0;
    virtual SizeF openTargetSize() const = 0;
    // State 0 is the closed island, 1 its hover band. Nothing when the island cannot render.
    virtual std::optional<IslandSnapshot> snapshotRuntimeState(int state, double scale) = 0;
    virtual std::optional<IslandSnapshot> snapshotOpenIsland(double scale) = 0;
};
