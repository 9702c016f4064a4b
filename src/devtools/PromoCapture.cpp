/*
 * Films the island in promo mode with made-up quota figures standing in for the user's own.
 * start() runs film() and ends the process with its status; film() hides the other windows, saves
 * the provider list, installs the fixed readings, plays a PromoFilm through a PromoIslandAdapter
 * and gives the list back. The save has to come before the readings go in, because
 * applyPromoQuota() overwrites the very list being saved. The list lives both in m_saved and under
 * recoveryKey, and recoverProviders() needs only the key, so another process can undo a run that
 * was cut short.
 */
#include "devtools/PromoCapture.h"

#include "devtools/PromoIslandAdapter.h"
#include "foundation/Prefs.h"
#include "island/IslandController.h"
#include "island/IslandNotices.h"
#include "island/IslandPanel.h"
#include "island/IslandView.h"
#include "platform/UserDefaults.h"
#include "quota/PromoQuota.h"
#include "quota/ProviderDetector.h"
#include "records/PromoMode.h"
#include "records/SessionPaths.h"

#include <QApplication>
#include <QDir>
#include <cstdio>
#include <unistd.h>

namespace {

// The main window is 10080 minutes, which is 604800 seconds, so the reset lies one full window
// after `now`. `other` adds a second window and is left out when empty.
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
    // An empty `mark` is allowed and gives readings without icons; calling an empty std::function
    // would throw.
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
    // All three readings share this one time, so their reset times stay consistent with each
    // other.
    const QDateTime now = m_env.now ? m_env.now() : QDateTime::currentDateTimeUtc();
    Promo::setQuotaOverride(promoReadings(now, m_env.mark));
    m_prefs.setQuotaProviders({ ProviderID::grok, ProviderID::codex, ProviderID::claude });
    // Told last, so a listener that redraws finds the override and the new provider list already
    // in place.
    if (m_env.quotaChanged)
        m_env.quotaChanged();
}

void PromoCapture::saveProviders()
{
    m_saved = m_prefs.quotaProviders();
    // Raw values go to disk in list order, since recoverProviders() turns them back into providers
    // one by one in that order.
    std::vector<std::string> raw;
    for (ProviderID p : m_saved)
        raw.push_back(ProviderIDs::rawValue(p).toStdString());
    m_prefs.defaults().setStrings(recoveryKey, raw);
}

void PromoCapture::restoreProviders()
{
    if (!m_saved.empty())
        m_prefs.setQuotaProviders(m_saved);
    // The key goes only after the list is back: a process killed between the two steps leaves the
    // key, and the next launch just sets the same list again.
    m_prefs.defaults().remove(recoveryKey);
}

bool PromoCapture::recoverProviders(Prefs& prefs)
{
    UserDefaults& defaults = prefs.defaults();
    if (!defaults.contains(recoveryKey))
        return false;
    auto raw = defaults.strings(recoveryKey);
    std::vector<ProviderID> providers;
    // Names that no longer match a provider are skipped. If none is left, the current provider
    // list stays as it is, yet the key is still removed and the result is true.
    if (raw)
        for (const std::string& text : *raw)
            if (auto p = ProviderIDs::fromRawValue(QString::fromStdString(text)))
                providers.push_back(*p);
    if (!providers.empty())
        prefs.setQuotaProviders(providers);
    defaults.remove(recoveryKey);
    return true;
}

PromoCapture& PromoCapture::shared()
{
    // Made once on first use and never deleted, so the pointer that quotaChanged captures stays
    // valid until the process ends.
    static PromoCapture* capture = [] {
        Environment env;
        env.now = [] { return QDateTime::currentDateTimeUtc(); };
        env.mark = [](ProviderID p) -> std::optional<QImage> {
            if (p != ProviderID::grok)
                return ProviderDetector::shared().icon(p);
            // Through Qt's icns plugin; usually there is no such file on this system.
            QImage icon(QString::fromStdString(
                SessionPaths::home() + "/Applications/Grok.app/Contents/Resources/ApplicationIcon.icns"));
            return icon.isNull() ? std::nullopt : std::optional<QImage>(icon);
        };
        auto* made = new PromoCapture(Prefs::shared(), env);
        // Set after construction because the callback needs the object itself. It looks up
        // `island` at each call, so an island registered later is found, and one already destroyed
        // reads as null through the QPointer.
        made->m_env.quotaChanged = [made] {
            // What the board's own change does for the island: the quota notice and a redraw.
            if (IslandController* c = made->island) {
                c->notices().noteQuota(*c);
                if (c->canvas())
                    c->canvas()->setNeedsDisplay();
            }
        };
        return made;
    }();
    return *capture;
}

int PromoCapture::film(const QString& dir)
{
    // -1 lies outside the film's own results, 0 and 1, and is returned before any folder, window
    // or preference is touched.
    if (!Promo::on() || !island)
        return -1;
    IslandController& c = *island;
    for (const char* sub : { "", "/keys", "/cat" })
        QDir().mkpath(dir + QLatin1String(sub)); // a folder that cannot be made fails its writes later
    outDir = dir.toStdString();
    // Only the island is filmed: the settings window and every other window go.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != c.window() && window->isVisible())
            window->hide();
    saveProviders();
    applyPromoQuota(false);
    c.logInput(QStringLiteral("promo film ") + dir);

    PromoFilm::Settings settings = PromoFilm::settingsFromEnvironment(outDir);
    bool alphaOk = false;
    // An unset or non-numeric variable leaves alphaOk false, and the adapter then gets 0.
    double alpha = qEnvironmentVariable("TARNLIGHT_PROMO_ALPHA").toDouble(&alphaOk);
    PromoIslandAdapter stage(c, alphaOk ? alpha : 0, approvals);
    PromoFilm film;
    int status = film.play(stage, settings, clock);
    // play() reports an encoder failure by its return value, so the list comes back after a failed
    // film as well.
    restoreProviders();
    return status;
}

void PromoCapture::start(const QString& dir, double /*fps*/)
{
    int status = film(dir);
    if (status < 0)
        return;
    // The film never hands back to the event loop. The defaults are already on disk (each change is
    // written as it is made); the windows and layers are not taken down one by one.
    std::fflush(nullptr);
    ::_exit(status);
}
