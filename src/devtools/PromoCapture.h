#pragma once

#include "foundation/ProviderID.h"
#include "foundation/QuotaRecords.h"

#include "devtools/PromoFilm.h"
#include "devtools/PromoIslandAdapter.h"

#include <QDateTime>
#include <QImage>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class IslandController;
class Prefs;

// Promo mode's quota side: the film's fixed readings and the user's provider list, which the film
// replaces and gives back at its end. A film that is killed never reaches its end, so the list is kept
// under a recovery key too, and the next launch gives it back.
class PromoCapture {
public:
    // The key that holds the user's provider list while a film runs (raw values, in order).
    static constexpr const char* recoveryKey = "tarnlight.promo.savedQuotaProviders";

    struct Environment {
        // Wall time of the readings.
        std::function<QDateTime()> now;
        // A provider's icon; the Grok one is the desktop application's under the home folder.
        std::function<std::optional<QImage>(ProviderID)> mark;
        // The island's quota board, told that its lines changed; empty without an island.
        std::function<void()> quotaChanged;
    };

    PromoCapture(Prefs& prefs, Environment environment);

    // The program's one capture: the shared preferences, the provider icons, the island's quota board.
    static PromoCapture& shared();

    // The primary island, registered by its start in promo mode.
    QPointer<IslandController> island;
    // The output folder of the run, set by start().
    std::string outDir;
    // The promo clock the film moves; given by the developer tools.
    PromoFilm::Clock clock;
    // The primary's approval card; given by the developer tools.
    PromoApprovals approvals;

    // Films the island into `dir` and ends the process with the film's status; never returns then.
    // Nothing outside promo mode or before an island registered. `fps` has no effect: the film runs at 60.
    void start(const QString& dir, double fps);
    // The same up to the end: the film's exit status, the providers given back; -1 when nothing ran.
    int film(const QString& dir);

    // The film's three readings, grok, codex and claude, all as of `now`.
    static std::vector<QuotaReading> promoReadings(
        const QDateTime& now, const std::function<std::optional<QImage>(ProviderID)>& mark);

    // Installs the fixed readings as the quota override, makes [grok, codex, claude] the provider list
    // and tells the island. `warning` changes nothing: every caller passes the same.
    void applyPromoQuota(bool warning);

    // Keeps the user's provider list, in memory and under the recovery key, before the film changes it.
    void saveProviders();
    // At the film's end: the kept list back, the recovery key gone.
    void restoreProviders();
    const std::vector<ProviderID>& savedProviders() const { return m_saved; }

    // At launch: a list left under the recovery key by a film that did not end is put back, and the key
    // removed. True when it did.
    static bool recoverProviders(Prefs& prefs);

    void setQuotaChanged(std::function<void()> changed) { m_env.quotaChanged = std::move(changed); }

private:
    Prefs& m_prefs;
    Environment m_env;
    std::vector<ProviderID> m_saved;
};
