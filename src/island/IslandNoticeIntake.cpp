// Notices from other programs on an island: the notice intake over the island's own fields and notice
// presenter.

#include "island/IslandController.h"
#include "foundation/L10n.h"
#include "island/IslandView.h"
#include "sessions/NoticeIntake.h"

namespace {

class IslandNoticeTarget final : public ExternalNoticeIsland {
public:
    explicit IslandNoticeTarget(IslandController& island)
        : m_island(island)
    {
    }
    double islandNow() override { return m_island.now(); }
    void setExternalParts(const QStringList& parts) override { m_island.state().externalParts = parts; }
    void holdUntil(Hold hold, double until) override
    {
        IslandState& s = m_island.state();
        switch (hold) {
        case Hold::happy:
            s.happyUntil = until;
            break;
        case Hold::error:
            s.errorUntil = until;
            break;
        case Hold::externalWaiting:
            s.externalWaitingUntil = until;
            break;
        case Hold::message:
            s.messageUntil = until;
            break;
        }
    }
    void logInput(const QString& line) override { m_island.logInput(line); }
    void present(const Notice& notice, double now) override { m_island.parts().notices->present(m_island, notice, now); }

private:
    IslandController& m_island;
};

} // namespace

void IslandController::noteExternal(const ExternalNotice& notice)
{
    IslandNoticeTarget target(*this);
    NoticeIntake(target, m_env.noticeServices ? m_env.noticeServices() : NoticeIntake::Services::standard()).noteExternal(notice);
}

void IslandController::noteUpdate(const QString& version)
{
    Notice notice;
    notice.id = QStringLiteral("update.") + version;
    notice.tone = NoticeTone::info;
    notice.agent = QStringLiteral("symbol:arrow.down");
    notice.title = L(QStringLiteral("有新版本 %@")).replace(QStringLiteral("%@"), version);
    notice.status = L(QStringLiteral("点一下看看"));
    notice.count = 0;
    m_env.parts.notices->present(*this, notice, now());
    m_state.lastPaintKey.reset();
    m_canvas->setNeedsDisplay();
}
