#pragma once

#include "devtools/PromoIsland.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <string>

namespace layers {
class ManualMediaClock;
}

class IslandController;

// The primary island's approval card as the film drives it, given where the island is assembled: asking
// for the waiting requests, whether the card being built has not arrived yet, and answering a request.
struct PromoApprovals {
    std::function<void()> poll;
    std::function<bool()> building;
    std::function<void(const std::string& requestID, bool allow)> decide;
};

// The program's island as the promo film drives it: its state, parts and services. Its layer trees
// (chrome, cat, label, ear) run on a manual media clock that moves with the promo clock, so every frame
// shows them at film time however long the frame took.
class PromoIslandAdapter final : public PromoStage {
public:
    explicit PromoIslandAdapter(IslandController& island, double windowAlpha = 0, PromoApprovals approvals = {});
    ~PromoIslandAdapter() override;

    void prepare() override;
    void styleChrome(IslandStyle style, bool border, bool hoverGlow, bool catOn, double scale) override;
    void resetUsageFocus() override;
    void advance() override;
    std::optional<QImage> grab(RectF& plate) override;

    double time() override;
    double backingScale() override;
    RectF currentIsland() override;
    RectF collapsedRect() override;
    RectF targetExpandedRect() override;
    void installLayout(int layout) override;
    void stepCatFully() override;
    void setWantsOpen(bool open, double previewUntil) override;
    void snapClosed() override;
    bool hasApprovalRequest() override;
    void clearApprovalRequest() override;
    void forceCatState(CatState state, double until) override;
    void setChromeCat(CatState state) override;
    void setFakePointer(PointF point) override;
    void pollApprovals() override;
    void reloadSessions() override;
    void applyRows() override;
    void decide(bool allow) override;
    void levelBeginDrag(LevelKind kind, double value, double now) override;
    void levelScrub(double raw, double trackWidth, double now) override;
    void levelEndDrag(double now) override;
    void levelBeginDismiss(double now) override;
    void levelHide() override;
    double levelTrackWidth() override;

private:
    QPointer<IslandController> m_island;
    double m_alpha = 0;
    PromoApprovals m_approvals;
    std::shared_ptr<layers::ManualMediaClock> m_media;
};
