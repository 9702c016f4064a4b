#include "settings/IslandSettingsLink.h"

#include "cat/CatRig.h"
#include "island/DevToolsPort.h"
#include "island/IslandLayout.h"
#include "island/IslandBackdrop.h"
#include "island/IslandBand.h"
#include "island/IslandCat.h"
#include "island/IslandChromeDriver.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandNotices.h"
#include "island/IslandPreferences.h"
#include "island/LayoutEditor.h"
#include "island/SessionAreaPort.h"
#include "sessions/Notice.h"
#include "sessions/SessionStore.h"

#include <nlohmann/json.hpp>

IslandSettingsLink::IslandSettingsLink(IslandController* island)
    : m_island(island)
{
}

std::shared_ptr<SettingsIsland> IslandSettingsLink::make(IslandController* island)
{
    if (!island)
        return nullptr;
    return std::make_shared<IslandSettingsLink>(island);
}

FileShelfIsland* IslandSettingsLink::shelfIsland()
{
    return m_island.data();
}

void IslandSettingsLink::refreshActivitySettings()
{
    if (m_island)
        m_island->band().refreshActivitySettings(*m_island);
}

std::optional<RectF> IslandSettingsLink::screenFrame() const
{
    if (!m_island)
        return std::nullopt;
    return m_island->notch().frame;
}

bool IslandSettingsLink::moving() const
{
    return m_island->inspect().open().moving(m_island->now());
}

bool IslandSettingsLink::editing() const
{
    return m_island->editor().editing();
}

bool IslandSettingsLink::dragging() const
{
    return m_island->editor().dragging();
}

const LayoutModel& IslandSettingsLink::layout() const
{
    return m_island->layout().model();
}

ApprovalConfig IslandSettingsLink::approval() const
{
    const auto& store = m_island->services().store;
    return store ? store->config() : ApprovalConfig();
}

bool IslandSettingsLink::automationDenied() const
{
    const auto& bridge = m_island->services().bridge;
    return bridge && bridge->automationDenied();
}

int IslandSettingsLink::terminalMapEntries() const
{
    const auto& bridge = m_island->services().bridge;
    return bridge ? int(bridge->ttyWindow().size()) : 0;
}

std::vector<QuotaReading> IslandSettingsLink::quotaLines() const
{
    const auto& board = m_island->services().quotaBoard;
    return board ? board->lines() : std::vector<QuotaReading>();
}

QuotaClient* IslandSettingsLink::quotaClient() const
{
    if (!m_island)
        return nullptr;
    const auto& quota = m_island->services().quota;
    return quota ? quota->client() : nullptr;
}

int IslandSettingsLink::sessionsIn(int state) const
{
    const auto& store = m_island->services().store;
    if (!store)
        return 0;
    int count = 0;
    for (const AgentSession& session : store->sessions())
        count += int(session.state) == state ? 1 : 0;
    return count;
}

int IslandSettingsLink::sessionsRunning() const
{
    return sessionsIn(int(SessionState::running));
}

int IslandSettingsLink::sessionsWaiting() const
{
    return sessionsIn(int(SessionState::waiting));
}

int IslandSettingsLink::terminalCount() const
{
    return int(m_island->inspect().sessions().terminals().size());
}

CatState IslandSettingsLink::catState() const
{
    return m_island->cat().catState();
}

std::optional<double> IslandSettingsLink::promoTime() const
{
    if (!m_island)
        return std::nullopt;
    return m_island->devtools().promoTime();
}

void IslandSettingsLink::forceCatState(std::optional<CatState> state, double until)
{
    if (!m_island)
        return;
    m_island->cat().force(*m_island, state, until);
    m_island->chrome().setCatState(*m_island, state.value_or(CatState::fishing), false);
}

void IslandSettingsLink::logInput(const QString& line)
{
    m_island->logInput(line);
}

void IslandSettingsLink::applyChromePrefs()
{
    m_island->preferences().applyChromePrefs(*m_island);
}

// Island time is the same monotonic uptime the settings model reads.
void IslandSettingsLink::setPreviewUntil(double uptime)
{
    m_island->open().holdUntil(uptime, OpenHold::preview);
}

std::uint64_t IslandSettingsLink::snapshotSignature() const
{
    return m_island->snapshotSignature();
}

std::optional<IslandSnapshot> IslandSettingsLink::snapshotRuntimeState(int state, double scale)
{
    return m_island ? m_island->snapshotRuntimeState(state, scale) : std::nullopt;
}

std::optional<IslandSnapshot> IslandSettingsLink::snapshotOpenIsland(double scale)
{
    return m_island ? m_island->snapshotOpenIsland(scale) : std::nullopt;
}

RectF IslandSettingsLink::collapsedRect() const
{
    return m_island->geometry().collapsedRect(*m_island);
}

double IslandSettingsLink::openWidth() const
{
    return m_island->layout().result().width;
}

SizeF IslandSettingsLink::openTargetSize() const
{
    RectF rect = m_island->geometry().targetExpandedRect(*m_island);
    return { rect.width, rect.height };
}

void IslandSettingsLink::refreshQuotas()
{
    const IslandSharedServices& services = m_island->services();
    if (services.quota)
        services.quota->refresh();
    if (services.quotaBoard)
        services.quotaBoard->refreshIfDue();
}

LayoutModel IslandSettingsLink::applyLayout(const LayoutModel& layout, const QString& source)
{
    m_island->editor().applyLayout(layout, source);
    return m_island->layout().model();
}

void IslandSettingsLink::endEdit(const QString& reason)
{
    m_island->editor().endEdit(reason);
}

bool IslandSettingsLink::setWidgetSize(WidgetKind kind, WidgetSize size)
{
    return m_island->editor().setSize(kind, size);
}

bool IslandSettingsLink::setApprovalConfig(const ApprovalConfig& config)
{
    const auto& store = m_island->services().store;
    return store && store->setConfig(config);
}

void IslandSettingsLink::noteExternal(const ExternalNotice& notice)
{
    m_island->noteExternal(notice);
}

void IslandSettingsLink::demoNotice()
{
    if (!m_island)
        return;
    m_island->notices().demoNotice(*m_island, NoticeTone::waiting);
}

// The sender of the island's backdrop stills, so the preview takes only this island's.
const QObject* IslandSettingsLink::backdropObject() const
{
    return backdrop();
}

const IslandBackdrop* IslandSettingsLink::backdrop() const
{
    return m_island ? &m_island->chrome().backdrop() : nullptr;
}

QString IslandSettingsLink::backdropLoadError() const
{
    const IslandBackdrop* b = backdrop();
    return b ? b->loadError() : QString();
}

QString IslandSettingsLink::backdropStillError() const
{
    const IslandBackdrop* b = backdrop();
    return b ? b->snapshotError() : QString();
}

bool IslandSettingsLink::backdropHasStill() const
{
    const IslandBackdrop* b = backdrop();
    return b && !b->cachedSnapshotFrame().isNull();
}

void IslandSettingsLink::requestBackdropStill(SizeF coverSize)
{
    if (m_island)
        m_island->chrome().requestCoverStill(coverSize);
}

bool IslandSettingsLink::stillConsumerVisible() const
{
    const IslandBackdrop* b = backdrop();
    return b ? b->snapshotConsumerVisible() : m_stillConsumerVisible;
}

void IslandSettingsLink::setStillConsumerVisible(bool visible)
{
    m_stillConsumerVisible = visible;
    if (m_island)
        m_island->chrome().setStillConsumerVisible(visible);
}

void IslandSettingsLink::cancelBackdropStillRequest()
{
    if (m_island)
        m_island->chrome().cancelStillRequest();
}
