#include "island/IslandServices.h"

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
    QuotaClient* client() override { return m_client.get(); }

private:
    std::unique_ptr<QuotaClient> m_client;
};

} // namespace

std::shared_ptr<QuotaClientService> IslandServiceFactory::makeQuota(ProviderID provider)
{
    return std::make_shared<ClientQuota>(provider);
}

std::shared_ptr<QuotaBoardService> IslandServiceFactory::makeQuotaBoard(const std::shared_ptr<QuotaClientService>&)
{
    return std::make_shared<QuotaBoardService>();
}

std::shared_ptr<SessionStore> IslandServiceFactory::makeStore()
{
    return std::make_shared<SessionStore>();
}

std::shared_ptr<TerminalBridgeService> IslandServiceFactory::makeBridge()
{
    return std::make_shared<TerminalBridgeService>();
}
