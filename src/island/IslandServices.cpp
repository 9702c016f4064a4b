#include "island/IslandServices.h"

#include "sessions/SessionStore.h"

namespace {

class InertQuotaClient final : public QuotaClientService {
public:
    explicit InertQuotaClient(ProviderID provider)
        : m_provider(provider)
    {
    }
    ProviderID provider() const override { return m_provider; }

private:
    ProviderID m_provider;
};

} // namespace

std::shared_ptr<QuotaClientService> IslandServiceFactory::makeQuota(ProviderID provider)
{
    return std::make_shared<InertQuotaClient>(provider);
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
