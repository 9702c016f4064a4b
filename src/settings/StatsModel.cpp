#include "settings/StatsModel.h"

#include "platform/MainThread.h"
#include "quota/IslandQuotas.h"
#include "quota/ProviderDetector.h"
#include "quota/QuotaClient.h"
#include "quota/TokenStats.h"
#include "records/MonotonicClock.h"
#include "settings/SettingsIsland.h"
#include "settings/kit/KitServices.h"

#include <QPointer>
#include <QTimer>
#include <array>
#include <cmath>

namespace {

// The only providers whose quota the page reads, in the board's order.
constexpr std::array<ProviderID, 3> refreshed = { ProviderID::grok, ProviderID::codex, ProviderID::claude };

class RepeatingTimer : public ScheduledTask {
public:
    RepeatingTimer(double seconds, std::function<void()> tick)
    {
        QObject::connect(&m_timer, &QTimer::timeout, std::move(tick));
        m_timer.start(int(std::lround(seconds * 1000)));
    }
    void cancel() override { m_timer.stop(); }

private:
    QTimer m_timer;
};

}

StatsModel::Environment StatsModel::Environment::standard()
{
    Environment env;
    env.uptime = monotonicNow;
    env.detection = [] { return ProviderDetector::shared().all(); };
    env.rescan = [](std::function<void()> completion) { TokenStats::shared().refresh(std::move(completion)); };
    env.makeClient = [](ProviderID provider) { return std::make_unique<QuotaClient>(provider); };
    env.every = [](double seconds, std::function<void()> tick) -> std::unique_ptr<ScheduledTask> {
        return std::make_unique<RepeatingTimer>(seconds, std::move(tick));
    };
    return env;
}

StatsModel::StatsModel(Environment environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_self(std::make_shared<StatsModel*>(this))
{
    if (!m_env.uptime)
        m_env.uptime = monotonicNow;
    if (!m_env.makeClient)
        m_env.makeClient = [](ProviderID provider) { return std::make_unique<QuotaClient>(provider); };
    if (!m_env.every)
        m_env.every = Environment::standard().every;
}

StatsModel::~StatsModel()
{
    // The clients go with the model; a read still running answers into a client that is gone, which
    // QuotaAnswer drops.
    for (auto& [provider, client] : m_clients)
        client->setOnChange({});
}

void StatsModel::setIsland(std::weak_ptr<SettingsIsland> island)
{
    m_island = std::move(island);
}

void StatsModel::setRange(TokenRange range)
{
    m_range = range;
    emit rangeChanged();
}

QuotaClient* StatsModel::islandClient() const
{
    std::shared_ptr<SettingsIsland> island = m_island.lock();
    if (!island || !island->present())
        return nullptr;
    return island->quotaClient();
}

QuotaClient& StatsModel::client(ProviderID provider)
{
    // Looked up anew on every call, so a change of the island's first provider is followed at once.
    if (QuotaClient* shared = islandClient(); shared && shared->provider() == provider)
        return *shared;
    if (auto it = m_clients.find(provider); it != m_clients.end())
        return *it->second;
    std::unique_ptr<QuotaClient> made = m_env.makeClient(provider);
    // Readers may report from any thread; the counter is only touched on the main thread, and only
    // while the model is alive (the model is destroyed on the main thread too).
    made->setOnChange([weak = std::weak_ptr<StatsModel*>(m_self)] {
        runOnMain(nullptr, [weak] {
            if (std::shared_ptr<StatsModel*> self = weak.lock())
                (*self)->raiseQuotaRevision();
        });
    });
    QuotaClient& client = *made;
    m_clients.emplace(provider, std::move(made));
    return client;
}

void StatsModel::refresh(Force force)
{
    if (m_env.rescan) {
        m_env.rescan([self = QPointer<StatsModel>(this)] {
            if (!self)
                return;
            ++self->m_revision;
            emit self->revisionChanged();
        });
    }
    const std::map<ProviderID, ProviderInstall> installs
        = m_env.detection ? m_env.detection() : std::map<ProviderID, ProviderInstall> {};
    for (ProviderID provider : refreshed) {
        auto found = installs.find(provider);
        if (found == installs.end() || !found->second.installed)
            continue;
        QuotaClient& c = client(provider);
        if (force == Force::yes || !c.lastAttempt()) {
            c.refresh();
            continue;
        }
        // The page decides on its own, with the island's gaps; a shared client's read counts for both.
        double age = m_env.uptime() - c.lastRefresh();
        if (age >= IslandQuotas::minimumGap(provider))
            c.refresh();
    }
    raiseQuotaRevision();
}

void StatsModel::raiseQuotaRevision()
{
    ++m_quotaRevision;
    emit quotaRevisionChanged();
}

void StatsModel::appear()
{
    if (m_visible++ > 0)
        return;
    refresh(Force::no);
    m_timer = m_env.every(refreshInterval, [self = QPointer<StatsModel>(this)] {
        if (self)
            self->refresh(Force::no);
    });
}

void StatsModel::disappear()
{
    if (m_visible > 1) {
        --m_visible;
        return;
    }
    m_visible = 0;
    if (m_timer) {
        m_timer->cancel();
        m_timer.reset();
    }
}
