#include "quota/IslandQuotas.h"

#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "quota/PromoQuota.h"
#include "quota/ProviderDetector.h"
#include "quota/QuotaClient.h"
#include "records/MonotonicClock.h"

#include <algorithm>

IslandQuotas::Environment IslandQuotas::Environment::standard()
{
    Environment env;
    env.uptime = monotonicNow;
    env.providers = [] { return Prefs::shared().quotaProviders(); };
    env.icon = [](ProviderID provider) { return ProviderDetector::shared().icon(provider); };
    env.makeClient = [](ProviderID provider) { return std::make_unique<QuotaClient>(provider); };
    return env;
}

IslandQuotas::IslandQuotas(QuotaClient& primary, Environment environment)
    : m_primary(primary)
    , m_env(std::move(environment))
    , m_self(std::make_shared<IslandQuotas*>(this))
{
    Environment standard;
    if (!m_env.uptime || !m_env.providers || !m_env.icon || !m_env.makeClient)
        standard = Environment::standard();
    if (!m_env.uptime)
        m_env.uptime = standard.uptime;
    if (!m_env.providers)
        m_env.providers = standard.providers;
    if (!m_env.icon)
        m_env.icon = standard.icon;
    if (!m_env.makeClient)
        m_env.makeClient = standard.makeClient;
    adopt(m_primary);
}

IslandQuotas::~IslandQuotas()
{
    m_self.reset();
}

double IslandQuotas::minimumGap(ProviderID provider)
{
    switch (provider) {
    case ProviderID::claude:
        return 20;
    case ProviderID::grok:
        return 60;
    case ProviderID::codex:
        return 300;
    default:
        return 600;
    }
}

void IslandQuotas::adopt(QuotaClient& client)
{
    std::weak_ptr<IslandQuotas*> board = m_self;
    client.setOnChange([board] {
        if (auto self = board.lock(); self && (*self)->m_onChange)
            (*self)->m_onChange();
    });
}

void IslandQuotas::sync()
{
    std::vector<ProviderID> list = m_env.providers();
    ProviderID first = list.empty() ? ProviderID::grok : list.front();
    if (m_primary.provider() != first)
        m_primary.setProvider(first);
    std::vector<ProviderID> further(list.size() > 1 ? list.begin() + 1 : list.end(), list.end());
    auto position = [&further](ProviderID provider) {
        return std::find(further.begin(), further.end(), provider) - further.begin();
    };

    std::erase_if(m_extras, [&](const std::unique_ptr<QuotaClient>& client) {
        return position(client->provider()) == std::ptrdiff_t(further.size());
    });
    for (ProviderID provider : further) {
        bool read = std::any_of(m_extras.begin(), m_extras.end(),
            [provider](const std::unique_ptr<QuotaClient>& client) { return client->provider() == provider; });
        if (read)
            continue;
        std::unique_ptr<QuotaClient> client = m_env.makeClient(provider);
        adopt(*client);
        m_extras.push_back(std::move(client));
        m_extras.back()->refresh();
    }
    std::stable_sort(m_extras.begin(), m_extras.end(),
        [&](const std::unique_ptr<QuotaClient>& a, const std::unique_ptr<QuotaClient>& b) {
            return position(a->provider()) < position(b->provider());
        });
}

void IslandQuotas::refreshIfDue()
{
    double now = m_env.uptime();
    auto due = [now](QuotaClient& client) { return now - client.lastRefresh() >= minimumGap(client.provider()); };
    if (due(m_primary))
        m_primary.refresh();
    // A refresh may answer at once and reach the board's owner, which may call sync(): walk a copy.
    std::vector<QPointer<QuotaClient>> extras;
    for (const auto& client : m_extras)
        extras.emplace_back(client.get());
    for (const QPointer<QuotaClient>& client : extras) {
        if (client && due(*client))
            client->refresh();
    }
}

std::vector<QuotaReading> IslandQuotas::lines()
{
    if (const auto& promo = Promo::quotaOverride())
        return *promo;
    std::vector<ProviderID> list = m_env.providers();
    std::vector<QuotaReading> out;
    out.reserve(list.size());
    for (ProviderID provider : list) {
        const QuotaClient* client = nullptr;
        if (m_primary.provider() == provider) {
            client = &m_primary;
        } else {
            for (const auto& extra : m_extras) {
                if (extra->provider() == provider) {
                    client = extra.get();
                    break;
                }
            }
        }
        QuotaReading line;
        line.provider = provider;
        if (client) {
            line.snapshot = client->snapshot();
            line.stale = client->stale();
            line.state = client->state();
            line.note = client->noteForMissing();
        } else {
            line.state = QuotaState::Kind::loading;
            line.note = L(QStringLiteral("读取中…"));
        }
        if (auto mark = m_marks.find(provider); mark != m_marks.end()) {
            line.mark = mark->second;
        } else if (!m_markMiss.count(provider)) {
            if (std::optional<QImage> icon = m_env.icon(provider)) {
                m_marks.emplace(provider, *icon);
                line.mark = *icon;
            } else {
                m_markMiss.insert(provider);
            }
        }
        out.push_back(std::move(line));
    }
    return out;
}
