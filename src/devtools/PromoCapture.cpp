#include "devtools/PromoCapture.h"

#include "foundation/Prefs.h"
#include "platform/UserDefaults.h"
#include "quota/PromoQuota.h"

namespace {

QuotaReading reading(ProviderID provider, const QString& plan, int percent, const QDateTime& now,
    std::optional<QuotaWindow> other, std::optional<QImage> mark)
{
    QuotaSnapshot snapshot;
    snapshot.provider = provider;
    snapshot.planName = plan;
    snapshot.percent = percent;
    snapshot.percentExact = percent;
    snapshot.asOf = now;
    snapshot.source = QStringLiteral("promo");
    snapshot.windowMinutes = 10080;
    snapshot.resetDate = now.addSecs(604800);
    if (other)
        snapshot.others.push_back(*other);
    QuotaReading r;
    r.provider = provider;
    r.snapshot = snapshot;
    r.stale = false;
    r.state = QuotaState(QuotaState::Kind::ok);
    r.mark = std::move(mark);
    return r;
}

}

PromoCapture::PromoCapture(Prefs& prefs, Environment environment)
    : m_prefs(prefs)
    , m_env(std::move(environment))
{
}

std::vector<QuotaReading> PromoCapture::promoReadings(
    const QDateTime& now, const std::function<std::optional<QImage>(ProviderID)>& mark)
{
    auto markOf = [&](ProviderID p) { return mark ? mark(p) : std::nullopt; };
    return {
        reading(ProviderID::grok, QStringLiteral("SuperGrok"), 42, now, std::nullopt, markOf(ProviderID::grok)),
        reading(ProviderID::codex, QStringLiteral("Plus"), 18, now, QuotaWindow { 55.0, 300, now.addSecs(7200) },
            markOf(ProviderID::codex)),
        reading(ProviderID::claude, QStringLiteral("Max"), 61, now, QuotaWindow { 22.0, 300, now.addSecs(5400) },
            markOf(ProviderID::claude)),
    };
}

void PromoCapture::applyPromoQuota(bool /*warning*/)
{
    const QDateTime now = m_env.now ? m_env.now() : QDateTime::currentDateTimeUtc();
    Promo::setQuotaOverride(promoReadings(now, m_env.mark));
    m_prefs.setQuotaProviders({ ProviderID::grok, ProviderID::codex, ProviderID::claude });
    if (m_env.quotaChanged)
        m_env.quotaChanged();
}

void PromoCapture::saveProviders()
{
    m_saved = m_prefs.quotaProviders();
    std::vector<std::string> raw;
    for (ProviderID p : m_saved)
        raw.push_back(ProviderIDs::rawValue(p).toStdString());
    m_prefs.defaults().setStrings(recoveryKey, raw);
}

void PromoCapture::restoreProviders()
{
    if (!m_saved.empty())
        m_prefs.setQuotaProviders(m_saved);
    m_prefs.defaults().remove(recoveryKey);
}

bool PromoCapture::recoverProviders(Prefs& prefs)
{
    UserDefaults& defaults = prefs.defaults();
    if (!defaults.contains(recoveryKey))
        return false;
    auto raw = defaults.strings(recoveryKey);
    std::vector<ProviderID> providers;
    if (raw)
        for (const std::string& text : *raw)
            if (auto p = ProviderIDs::fromRawValue(QString::fromStdString(text)))
                providers.push_back(*p);
    if (!providers.empty())
        prefs.setQuotaProviders(providers);
    defaults.remove(recoveryKey);
    return true;
}
