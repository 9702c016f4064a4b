#pragma once

#include "island/SessionAreaPort.h"

namespace testsupport {

// The session area of an island that a test or benchmark builds for something else: no rows, no
// buttons, no page, nothing answered. The program's own is SessionArea. A fake that answers some of the
// calls itself starts from this one.
class NoSessionArea : public SessionAreaPort {
public:
    void installCallbacks(IslandController&) override { }
    void startSessions(IslandController&) override { }
    void refreshTerminals(IslandController&) override { }
    void copyFromPrimary(IslandController&, IslandController&) override { }
    void applyRows(IslandController&) override { }
    void holdRefresh(IslandController&) override { }
    bool refreshHeld() const override { return false; }
    void runHeldRefresh(IslandController&) override { }
    const std::vector<TerminalWindow>& windows() const override { return m_none; }
    const std::vector<TerminalWindow>& terminals() const override { return m_none; }
    const std::map<std::uint32_t, std::vector<AgentSession>>& rowSessions() const override { return m_noSessions; }
    void stepRowHover(IslandController&, PointF) override { }
    void stepJumpButtons(IslandController&, PointF) override { }
    void stepDetail(IslandController&, PointF) override { }
    void stepSessions(IslandController&, PointF) override { }
    void releaseKeysIfClosed(IslandController&) override { }
    TerminalsInput terminalsInput(IslandController&) override { return {}; }
    std::optional<IslandButton> buttonAt(IslandController&, PointF) override { return std::nullopt; }
    std::optional<std::uint32_t> rowAt(IslandController&, PointF) override { return std::nullopt; }
    void press(IslandController&, const IslandButton&) override { }
    void releaseRowPress(IslandController&) override { }
    void scrollBy(IslandController&, PointF, double) override { }
    std::optional<AgentSession> topSession(IslandController&, std::uint32_t) override { return std::nullopt; }
    void openDetail(IslandController&, std::uint32_t) override { }
    void closeDetail(IslandController&) override { }
    void jumpRow(IslandController&, std::uint32_t) override { }
    void jumpToApproval(IslandController&) override { }
    void decide(IslandController&, const std::string&, bool) override { }
    void notePreviousApp(IslandController&, std::uint32_t) override { }
    std::optional<std::uint32_t> detailRow() const override { return std::nullopt; }
    std::optional<SizeF> detailPage() const override { return std::nullopt; }
    double detailProgress(double) const override { return 0; }
    bool detailHoldsOpen() const override { return false; }
    void releaseDetailHold(IslandController&) override { }
    bool detailLaidOut() const override { return false; }
    void noteDetailLaidOut(IslandController&, bool) override { }
    void clampDetailScroll(IslandController&, double) override { }
    void fitDetailPage(IslandController&, SizeF) override { }
    PaintKey detailAndJumpPaintKey(double) const override { return {}; }
    const std::optional<ApprovalRequest>& approvalRequest() const override { return request; }
    int approvalCount() const override { return request ? 1 : 0; }
    const std::optional<ApprovalView>& approvalCard() const override { return card; }
    SessionAreaLook look(double) const override { return lookNow; }
    void holdButton(IslandController&, const IslandButton&) override { }
    bool buttonHeld() const override { return false; }
    bool releaseButton(IslandController&, std::optional<PointF>) override { return false; }
    void fitScroll(IslandController&, const TerminalsPlace& place) override
    {
        lookNow.rowsScroll = std::min(lookNow.rowsScroll, place.maxScroll);
        if (place.approval)
            lookNow.approvalScroll = std::min(lookNow.approvalScroll, place.approval->maxDiffScroll);
    }
    void pressRow(IslandController&, std::uint32_t) override { }
    void forgetAnswer(IslandController&) override { }
    void dropApprovalRequest(IslandController&) override { request.reset(); }

    // What a test shows on the island through this area: none of them unless it says.
    std::optional<ApprovalRequest> request;
    std::optional<ApprovalView> card;
    SessionAreaLook lookNow;

private:
    std::vector<TerminalWindow> m_none;
    std::map<std::uint32_t, std::vector<AgentSession>> m_noSessions;
};
}
