#pragma once

#include "foundation/ProviderID.h"
#include "quota/TokenSeries.h"

#include <QObject>
#include <functional>
#include <map>
#include <memory>

class QuotaClient;
class ScheduledTask;
class SettingsIsland;

// The usage statistics page's view-model: the token chart's range, two revision counters the page's
// views redraw on, and the page's own refresh policy (once when a page shows, then every 20 s while
// one is visible, and forced by the page's button). Quota clients are the island's primary one when it
// reads the provider, else clients of this model's own, kept for its life. Main thread only.
class StatsModel : public QObject {
    Q_OBJECT
public:
    static constexpr double refreshInterval = 20;

    enum class Force { no, yes };

    struct Environment {
        // Seconds of system uptime, the clock `QuotaClient::lastRefresh` is measured on.
        std::function<double()> uptime;
        // Which providers are installed.
        std::function<std::map<ProviderID, ProviderInstall>()> detection;
        // Asks for a token rescan; `completion` runs on the main thread when it ends, and never when a
        // scan was already running.
        std::function<void(std::function<void()> completion)> rescan;
        // A client of the model's own for a provider the island does not read.
        std::function<std::unique_ptr<QuotaClient>(ProviderID)> makeClient;
        // Starts a repeating main-thread timer calling `tick` every `seconds`; dropping or cancelling
        // the task stops it. A QTimer when unset.
        std::function<std::unique_ptr<ScheduledTask>(double seconds, std::function<void()> tick)> every;

        // The monotonic clock, the shared provider detector and token statistics, standard clients.
        static Environment standard();
    };

    explicit StatsModel(Environment environment = Environment::standard(), QObject* parent = nullptr);
    ~StatsModel() override;

    // The primary island whose quota client is shared. Held weakly: once it is gone (or no longer
    // present) the model uses its own clients for every provider.
    void setIsland(std::weak_ptr<SettingsIsland> island);

    TokenRange range() const { return m_range; }
    // Only publishes the new range.
    void setRange(TokenRange range);
    // Raised by one each time a token rescan this model asked for completes.
    int revision() const { return m_revision; }
    // Raised by one at the end of every refresh and each time a client of the model's own changes.
    int quotaRevision() const { return m_quotaRevision; }
    int visible() const { return m_visible; }
    bool timerRunning() const { return m_timer != nullptr; }
    const std::map<ProviderID, std::unique_ptr<QuotaClient>>& clients() const { return m_clients; }

    // A token rescan, and a read of each installed one of Grok, Codex and Claude Code whose minimum
    // gap has passed (every one of them when forced).
    void refresh(Force force);
    // The client the page reads for a provider: the island's when it reads that provider, else the
    // model's own, made on first ask and not read yet.
    QuotaClient& client(ProviderID provider);

    // A statistics page came on screen or went away; calls come in pairs.
    void appear();
    void disappear();

signals:
    void rangeChanged();
    void revisionChanged();
    void quotaRevisionChanged();

private:
    void raiseQuotaRevision();
    QuotaClient* islandClient() const;

    Environment m_env;
    std::weak_ptr<SettingsIsland> m_island;
    TokenRange m_range = TokenRange::day;
    int m_revision = 0;
    int m_quotaRevision = 0;
    std::map<ProviderID, std::unique_ptr<QuotaClient>> m_clients;
    std::unique_ptr<ScheduledTask> m_timer;
    int m_visible = 0;
    // What the change callbacks of the model's clients hold: reports from other threads reach the
    // model only through this, on the main thread.
    std::shared_ptr<StatsModel*> m_self;
};
