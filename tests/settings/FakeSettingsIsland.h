/*
 * Plays the island in settings tests: queries are answered from public fields the test sets
 * beforehand, and commands leave counts, lists or last values for it to read afterwards. Some
 * commands also feed back into the answers, so an applied layout, an ended edit or an accepted
 * approval configuration shows in the next query. Separate flags make size changes and approval
 * writes fail, and renders come back empty.
 */
#pragma once

#include "foundation/QuotaRecords.h"
#include "settings/SettingsIsland.h"
#include "widgets/LayoutModel.h"

#include <QStringList>
#include <functional>
#include <optional>

// An island whose every answer the test sets, recording what the settings model asks of it.
class FakeSettingsIsland : public SettingsIsland {
public:
    bool present() const override { return alive; }
    bool moving() const override { return isMoving; }
    bool editing() const override { return isEditing; }
    bool dragging() const override { return isDragging; }
    const LayoutModel& layout() const override { return layoutModel; }
    ApprovalConfig approval() const override { return approvalConfig; }
    bool automationDenied() const override { return denied; }
    int terminalMapEntries() const override { return mapEntries; }
    std::vector<QuotaReading> quotaLines() const override { return lines; }
    QuotaClient* quotaClient() const override { return quota; }
    int sessionsRunning() const override { return running; }
    int sessionsWaiting() const override { return waiting; }
    int terminalCount() const override { return terminals; }
    CatState catState() const override { return cat; }
    std::optional<double> promoTime() const override { return promoClock; }
    // Keeps the last call's arguments. The count is needed beside them because a call that passes
    // no state leaves forcedCat looking as if nothing had been called.
    void forceCatState(std::optional<CatState> state, double until) override
    {
        forcedCat = state;
        forcedUntil = until;
        ++forcings;
    }
    void logInput(const QString& line) override { log << line; }
    void applyChromePrefs() override { ++chromeApplied; }
    void setPreviewUntil(double uptime) override { previewUntil = uptime; }
    // Takes the layout whole and hands the same one back, so the model sees its edits accepted
    // unchanged. The sources pile up in applied in call order.
    LayoutModel applyLayout(const LayoutModel& layout, const QString& source) override
    {
        applied << source;
        layoutModel = layout;
        return layoutModel;
    }
    void refreshQuotas() override { ++quotaRefreshes; }
    // What the model's island refresh asks of every live island in these tests.
    void refreshRuntimeSettings()
    {
        ++runtimeRefreshes;
        // An empty std::function throws when called, and most tests leave this one unset. The
        // count has already gone up, so the callback sees its own refresh included.
        if (onRuntimeRefresh)
            onRuntimeRefresh();
    }
    void refreshActivitySettings() override { ++activityRefreshes; }
    std::optional<RectF> screenFrame() const override { return screen; }
    void noteExternal(const ExternalNotice& notice) override { notices.push_back(notice); }
    void endEdit(const QString& reason) override
    {
        ended << reason;
        isEditing = false;
    }
    bool setWidgetSize(WidgetKind kind, WidgetSize size) override
    {
        // A refusal changes nothing: the old size, or the lack of one, stays in the layout.
        if (!acceptsSize)
            return false;
        layoutModel.sizes[kind] = size;
        return true;
    }
    bool setApprovalConfig(const ApprovalConfig& config) override
    {
        // Recorded before the outcome is decided, so a refused write still appears in writes while
        // approval() goes on answering with the old configuration.
        writes.push_back(config);
        if (!approvalWritable)
            return false;
        approvalConfig = config;
        return true;
    }

    QString backdropLoadError() const override { return loadError; }
    QString backdropStillError() const override { return stillError; }
    bool backdropHasStill() const override { return hasStill; }
    void requestBackdropStill(SizeF size) override { stillRequests.push_back(size); }
    bool stillConsumerVisible() const override { return consumerVisible; }
    void setStillConsumerVisible(bool visible) override { consumerVisible = visible; }
    void cancelBackdropStillRequest() override { ++cancels; }
    const QObject* backdropObject() const override { return backdrop; }

    std::uint64_t snapshotSignature() const override { return signature; }
    RectF collapsedRect() const override { return closedRect; }
    double openWidth() const override { return width; }
    // Only the width can be set by a test; the height is fixed at 200.
    SizeF openTargetSize() const override { return { width, 200 }; }
    std::optional<IslandSnapshot> snapshotRuntimeState(int state, double scale) override
    {
        // State 0 is logged as collapsed and any other as hover, so state 0 at scale 2 leaves
        // "collapsed@2". The entry is made before the image, so a render that comes back empty is
        // logged too.
        renders << QStringLiteral("%1@%2").arg(state == 0 ? "collapsed" : "hover").arg(scale);
        return image(scale);
    }
    std::optional<IslandSnapshot> snapshotOpenIsland(double scale) override
    {
        renders << QStringLiteral("open@%1").arg(scale);
        return image(scale);
    }

    // Shared by both snapshot calls. It gives a small black picture, or nothing when rendersImages
    // is off, in which case renderCount does not move.
    std::optional<IslandSnapshot> image(double scale)
    {
        if (!rendersImages)
            return std::nullopt;
        IslandSnapshot snapshot;
        snapshot.image = QImage(4, 4, QImage::Format_ARGB32_Premultiplied);
        snapshot.image.fill(Qt::black);
        // The size carries the scale, so a test can tell from the snapshot alone which one it was
        // made at.
        snapshot.size = { scale, scale };
        // Rises with each image made, starting at 1, so two snapshots can be told apart even
        // though their pixels are the same.
        snapshot.signature = ++renderCount;
        return snapshot;
    }

    bool alive = true;
    bool isMoving = false;
    bool isEditing = false;
    bool isDragging = false;
    LayoutModel layoutModel;
    ApprovalConfig approvalConfig;
    bool denied = false;
    int mapEntries = 0;
    std::vector<QuotaReading> lines;
    // Handed out as a plain pointer and not owned here; the test that sets it keeps it alive.
    QuotaClient* quota = nullptr;
    int running = 0;
    int waiting = 0;
    int terminals = 0;
    CatState cat = CatState::working;
    std::optional<double> promoClock;
    std::optional<CatState> forcedCat;
    double forcedUntil = 0;
    int forcings = 0;
    QStringList log;
    int chromeApplied = 0;
    // Empty until setPreviewUntil() is called, which sets "never asked" apart from a time of 0.
    std::optional<double> previewUntil;
    QStringList applied;
    QStringList ended;
    bool acceptsSize = true;
    int quotaRefreshes = 0;
    std::vector<ExternalNotice> notices;
    std::vector<ApprovalConfig> writes;
    bool approvalWritable = true;
    int runtimeRefreshes = 0;
    // Run by every runtime refresh, as the island's own post of the runtime change would be.
    std::function<void()> onRuntimeRefresh;
    int activityRefreshes = 0;
    std::optional<RectF> screen;

    QString loadError;
    QString stillError;
    bool hasStill = false;
    std::vector<SizeF> stillRequests;
    bool consumerVisible = false;
    int cancels = 0;
    QObject* backdrop = nullptr;

    // Answered by snapshotSignature() and changed by the test alone; rendering an image does not
    // touch it.
    std::uint64_t signature = 1;
    RectF closedRect { 100, 0, 200, 32 };
    double width = 600;
    bool rendersImages = true;
    std::uint64_t renderCount = 0;
    QStringList renders;
};
