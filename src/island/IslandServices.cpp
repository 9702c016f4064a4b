#include "island/IslandServices.h"

#include "foundation/Prefs.h"
#include "quota/IslandQuotas.h"
#include "quota/QuotaClient.h"
#include "sessions/SessionStore.h"

namespace {

class ClientQuota final : public QuotaClientService {
public:
    explicit ClientQuota(ProviderID provider)
        : m_client(std::make_unique<QuotaClient>(provider))
    {
    }
    ProviderID provider() const override { return m_client->provider(); }
    bool hasSnapshot() const override { return m_client->snapshot().has_value(); }
    bool stale() const override { return m_client->stale(); }
    void refresh() override { m_client->refresh(); }
    QuotaClient* client() override { return m_client.get(); }

private:
    std::unique_ptr<QuotaClient> m_client;
};

// The board keeps the primary's service, so the client it was built around outlives it.
class BoardQuota final : public QuotaBoardService {
public:
    BoardQuota(std::shared_ptr<QuotaClientService> primary, Prefs& prefs)
        : m_primary(std::move(primary))
        , m_board(*m_primary->client(), environment(prefs))
    {
    }
    // Every change of a client's snapshot, stale mark or state reaches the board's hook.
    void setOnChange(std::function<void()> onChange) override { m_board.setOnChange(std::move(onChange)); }
    void refreshIfDue() override { m_board.refreshIfDue(); }
    void sync() override { m_board.sync(); }
    std::vector<QuotaReading> lines() override { return m_board.lines(); }

private:
    static IslandQuotas::Environment environment(Prefs& prefs)
    {
        IslandQuotas::Environment env = IslandQuotas::Environment::standard();
        env.providers = [&prefs] { return prefs.quotaProviders(); };
        return env;
    }

    std::shared_ptr<QuotaClientService> m_primary;
    IslandQuotas m_board;
};

} // namespace

std::shared_ptr<QuotaClientService> IslandServiceFactory::makeQuota(ProviderID provider)
{
    return std::make_shared<ClientQuota>(provider);
}

std::shared_ptr<QuotaBoardService> IslandServiceFactory::makeQuotaBoard(
    const std::shared_ptr<QuotaClientService>& primary, Prefs& prefs)
{
    if (!primary || !primary->client())
        return std::make_shared<QuotaBoardService>();
    return std::make_shared<BoardQuota>(primary, prefs);
}

std::shared_ptr<SessionStore> IslandServiceFactory::makeStore()
{
    return std::make_shared<SessionStore>();
}

std::shared_ptr<TerminalBridgeService> IslandServiceFactory::makeBridge()
{
    return std::make_shared<TerminalBridgeService>();
}
