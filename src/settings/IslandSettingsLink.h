#pragma once

#include "settings/SettingsIsland.h"

#include <QPointer>
#include <memory>

class IslandBackdrop;
class IslandController;

// The primary island as the settings model reads it, holding the controller weakly. Backdrop errors,
// stills and the still-consumer flag are the island backdrop's; without one (an island whose chrome
// has none) there are no errors and the flag is kept here.
class IslandSettingsLink : public SettingsIsland {
public:
    explicit IslandSettingsLink(IslandController* island);

    // Nothing for no island.
    static std::shared_ptr<SettingsIsland> make(IslandController* island);

    bool present() const override { return !m_island.isNull(); }
    bool moving() const override;
    bool editing() const override;
    bool dragging() const override;
    const LayoutModel& layout() const override;
    ApprovalConfig approval() const override;
    bool automationDenied() const override;
    int terminalMapEntries() const override;
    std::vector<QuotaReading> quotaLines() const override;
    QuotaClient* quotaClient() const override;
    int sessionsRunning() const override;
    int sessionsWaiting() const override;
    int terminalCount() const override;
    CatState catState() const override;
    std::optional<double> promoTime() const override;
    void forceCatState(std::optional<CatState> state, double until) override;
    void logInput(const QString& line) override;
    void applyChromePrefs() override;
    void setPreviewUntil(double uptime) override;
    FileShelfIsland* shelfIsland() override;
    void refreshQuotas() override;
    void noteExternal(const ExternalNotice& notice) override;
    void demoNotice() override;
    LayoutModel applyLayout(const LayoutModel& layout, const QString& source) override;
    void endEdit(const QString& reason) override;
    bool setWidgetSize(WidgetKind kind, WidgetSize size) override;
    bool setApprovalConfig(const ApprovalConfig& config) override;
    void refreshActivitySettings() override;
    std::optional<RectF> screenFrame() const override;

    QString backdropLoadError() const override;
    QString backdropStillError() const override;
    bool backdropHasStill() const override;
    const QObject* backdropObject() const override;
    void requestBackdropStill(SizeF coverSize) override;
    bool stillConsumerVisible() const override;
    void setStillConsumerVisible(bool visible) override;
    void cancelBackdropStillRequest() override;

    std::uint64_t snapshotSignature() const override;
    RectF collapsedRect() const override;
    double openWidth() const override;
    SizeF openTargetSize() const override;
    std::optional<IslandSnapshot> snapshotRuntimeState(int state, double scale) override;
    std::optional<IslandSnapshot> snapshotOpenIsland(double scale) override;

private:
    int sessionsIn(int state) const;
    const IslandBackdrop* backdrop() const;

    QPointer<IslandController> m_island;
    bool m_stillConsumerVisible = false;
};
