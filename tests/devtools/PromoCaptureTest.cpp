/*
 * Checks the fixed quota readings shown in promo mode and the care taken of the user's own
 * provider list around them. PromoCapture swaps in its readings through a process-wide override
 * and writes its three providers into Prefs. The user's list therefore has to be saved first, and
 * it comes back either through a restore at the end or through a recovery at the next launch. The
 * recovery works because the saved list lies in the defaults file, not just in memory.
 */
#include "devtools/PromoCapture.h"

#include "foundation/Prefs.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "quota/PromoQuota.h"
#include "records/PromoMode.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

using testsupport::EnvGuard;
using testsupport::TempDir;

namespace {

// A PromoCapture with a fixed time, a plain white mark for each provider but Grok, and a counter
// of change notices. The member order matters: prefs is built from defaults and center, and
// capture from prefs.
struct Capture {
    TempDir dir;
    UserDefaults defaults { dir.file("config/defaults.json") };
    NotificationCenter center;
    Prefs prefs { defaults, center };
    QDateTime now = QDateTime::fromSecsSinceEpoch(1792071000, Qt::UTC);
    int changes = 0;
    PromoCapture capture { prefs,
        { [this] { return now; },
            [](ProviderID p) -> std::optional<QImage> {
                if (p == ProviderID::grok)
                    return std::nullopt; // no Grok application
                QImage mark(16, 16, QImage::Format_ARGB32_Premultiplied);
                mark.fill(Qt::white);
                return mark;
            },
            [this] { ++changes; } } };

    // The override is global to the process, so it is cleared here to keep one test's readings out
    // of the next.
    ~Capture() { Promo::setQuotaOverride(std::nullopt); }
};

}

// The cases run in one process with the variable changed between them, so Promo::on() has to
// follow the current environment; an answer kept from the first, unset case would fail the second.
TEST(PromoMode, OnlyExactlyOneSwitchesItOn)
{
    struct Case {
        const char* name;
        std::optional<std::string> value;
        bool on;
    };
    const Case cases[] = {
        { "unset", std::nullopt, false },
        { "1", "1", true },
        { "true", "true", false },
        { "yes", "yes", false },
        { "empty", "", false },
        { "1 with a space", "1 ", false },
        { "0", "0", false },
    };
    for (const Case& c : cases) {
        EnvGuard guard("TARNLIGHT_PROMO", c.value);
        EXPECT_EQ(Promo::on(), c.on) << c.name;
    }
}

// The user starts with Claude alone, so the three providers found at the end show that applying
// the readings replaces the list and does not merely reorder it.
TEST(PromoCapture, FixedReadingsInOrderWithTheirResetsAndProviders)
{
    Capture c;
    c.prefs.setQuotaProviders({ ProviderID::claude });
    c.capture.applyPromoQuota(false);

    // The size is asserted before the loop indexes the readings, since a shorter list would be
    // read past its end.
    const auto& lines = Promo::quotaOverride();
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 3u);
    struct Expect {
        ProviderID provider;
        const char* plan;
        int percent;
        std::optional<QuotaWindow> other;
        bool mark;
    };
    const Expect expected[] = {
        { ProviderID::grok, "SuperGrok", 42, std::nullopt, false },
        { ProviderID::codex, "Plus", 18, QuotaWindow { 55.0, 300, c.now.addSecs(7200) }, true },
        { ProviderID::claude, "Max", 61, QuotaWindow { 22.0, 300, c.now.addSecs(5400) }, true },
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QuotaReading& r = (*lines)[i];
        EXPECT_EQ(r.provider, expected[i].provider);
        EXPECT_FALSE(r.stale);
        EXPECT_EQ(r.state.kind(), QuotaState::Kind::ok);
        EXPECT_TRUE(r.note.isEmpty());
        EXPECT_EQ(r.mark.has_value(), expected[i].mark);
        ASSERT_TRUE(r.snapshot);
        EXPECT_EQ(r.snapshot->planName, expected[i].plan);
        EXPECT_EQ(r.snapshot->percent, expected[i].percent);
        EXPECT_EQ(r.snapshot->percentExact, double(expected[i].percent));
        EXPECT_EQ(r.snapshot->asOf, c.now);
        EXPECT_EQ(r.snapshot->source, "promo");
        // The main window is a week in both forms: 10080 minutes are 7 × 24 × 60, and the reset
        // lies the same span after the fixed time.
        EXPECT_EQ(r.snapshot->windowMinutes, 10080);
        EXPECT_EQ(r.snapshot->resetDate, c.now.addSecs(7 * 24 * 3600));
        EXPECT_FALSE(r.snapshot->subscriptionEnds);
        if (expected[i].other)
            EXPECT_EQ(r.snapshot->others, std::vector<QuotaWindow> { *expected[i].other });
        else
            EXPECT_TRUE(r.snapshot->others.empty());
    }
    EXPECT_EQ(c.prefs.quotaProviders(), (std::vector<ProviderID> { ProviderID::grok, ProviderID::codex, ProviderID::claude }));
    EXPECT_EQ(c.changes, 1) << "the island's quota board is told";
}

// Both ways back are tried with a list whose order differs from the promo order, so a list that
// was merely filtered or sorted would not pass.
TEST(PromoCapture, TheUsersProvidersComeBackAtTheEndAndAfterAKilledFilm)
{
    const std::vector<ProviderID> mine { ProviderID::claude, ProviderID::codex };
    {
        SCOPED_TRACE("a film that ends");
        Capture c;
        c.prefs.setQuotaProviders(mine);
        // Saving must come before applying, which overwrites the list in Prefs; the other way
        // round, the promo providers would be saved as the user's.
        c.capture.saveProviders();
        c.capture.applyPromoQuota(false);
        EXPECT_TRUE(c.defaults.contains(PromoCapture::recoveryKey));
        c.capture.restoreProviders();
        EXPECT_EQ(c.prefs.quotaProviders(), mine);
        EXPECT_FALSE(c.defaults.contains(PromoCapture::recoveryKey));
        // Restoring removed the recovery key, so a later launch finds nothing and leaves the list
        // alone.
        EXPECT_FALSE(PromoCapture::recoverProviders(c.prefs)) << "nothing left to recover";
    }
    {
        SCOPED_TRACE("a film killed mid-way, then a new launch");
        TempDir dir;
        {
            // This inner scope is the first launch. Its objects are gone before the second set
            // opens the same file, so only what was stored there carries over.
            UserDefaults defaults { dir.file("defaults.json") };
            NotificationCenter center;
            Prefs prefs { defaults, center };
            prefs.setQuotaProviders(mine);
            PromoCapture capture { prefs, {} };
            capture.saveProviders();
            capture.applyPromoQuota(false);
            // The override would vanish with a real process; here it has to be cleared by hand.
            Promo::setQuotaOverride(std::nullopt);
            // Killed: no restore.
        }
        UserDefaults defaults { dir.file("defaults.json") };
        NotificationCenter center;
        Prefs prefs { defaults, center };
        // The new launch first sees the promo list, because the killed film had already stored it.
        EXPECT_EQ(prefs.quotaProviders(), (std::vector<ProviderID> { ProviderID::grok, ProviderID::codex, ProviderID::claude }));
        EXPECT_TRUE(PromoCapture::recoverProviders(prefs));
        EXPECT_EQ(prefs.quotaProviders(), mine);
        EXPECT_FALSE(defaults.contains(PromoCapture::recoveryKey));
    }
}

// A refused start must leave no trace: no output folder, no override, and the user's providers as
// they were.
TEST(PromoCapture, StartDoesNothingOutsidePromoModeOrWithoutAnIsland)
{
    struct Case {
        const char* name;
        std::optional<std::string> promo;
    };
    const Case cases[] = { { "promo mode without an island", "1" }, { "not promo mode", std::nullopt } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnvGuard guard("TARNLIGHT_PROMO", c.promo);
        Capture capture;
        capture.prefs.setQuotaProviders({ ProviderID::claude });
        // With nothing to film, film() reports -1 instead of a result.
        EXPECT_EQ(capture.capture.film(QString::fromStdString(capture.dir.file("out"))), -1);
        capture.capture.start(QString::fromStdString(capture.dir.file("out")), 30); // returns: nothing to film
        EXPECT_NE(::access(capture.dir.file("out").c_str(), F_OK), 0);
        EXPECT_FALSE(Promo::quotaOverride());
        EXPECT_EQ(capture.prefs.quotaProviders(), std::vector<ProviderID> { ProviderID::claude });
    }
}
