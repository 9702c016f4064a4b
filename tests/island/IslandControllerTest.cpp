#include "IslandFixture.h"
#include "NotedLayoutSources.h"
#include "foundation/IslandPrefs.h"
#include "foundation/RuntimePrefs.h"
#include "foundation/L10nScope.h"
#include "island/IslandCat.h"
#include "island/IslandNotices.h"
#include "island/IslandPanel.h"
#include "island/IslandPreferences.h"
#include "island/IslandView.h"
#include "quota/QuotaClient.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <limits>

namespace {

class IslandConstruction : public ::testing::Test, public IslandFixture {
protected:
    // What the island's real preferences reach when a change arrives: the real chrome's look (a "style"
    // change), the layout (the tail every change runs; the real one, whose refreshes are counted) and the
    // runtime settings' notice (a look change of the defaults).
    std::shared_ptr<IslandChromeDriver> look = testsupport::quietChrome(&center);
    int layouts = 0;
    // The runtime refreshes of the recorded island (the sender of the runtime settings' notice).
    int runtimeRefreshes = 0;
    QObject* recordedIsland = nullptr;
    QObject observer;

    std::unique_ptr<IslandController> recordedOne()
    {
        center.addObserver(RuntimePrefs::didChange, &observer, [this](const Notification& note) {
            runtimeRefreshes += note.sender && note.sender == recordedIsland ? 1 : 0;
        });
        auto a = island(recorded());
        recordedIsland = a.get();
        return a;
    }

    IslandController::Environment recorded()
    {
        IslandController::Environment parts = env();
        parts.chrome = look;
        parts.layout = std::make_shared<IslandLayout>(std::make_shared<NotedLayoutSources>([this](const char* call) {
            if (std::string_view(call) == "refreshLayout")
                ++layouts;
        }));
        return parts;
    }
};

TEST_F(IslandConstruction, SecondarySharesThePrimarysServicesAndMakesNone)
{
    auto primary = island();
    ASSERT_EQ(services->stores, 1);
    auto secondary = island(primary.get(), screen(1080, 1512, QStringLiteral("HDMI-1")));

    EXPECT_EQ(services->quotas, 1);
    EXPECT_EQ(services->boards, 1);
    // The store reads "approval.json" when it is made; a further island makes none.
    EXPECT_EQ(services->stores, 1);
    EXPECT_EQ(services->bridges, 1);
    EXPECT_EQ(secondary->services().quota.get(), primary->services().quota.get());
    EXPECT_EQ(secondary->services().quotaBoard.get(), primary->services().quotaBoard.get());
    EXPECT_EQ(secondary->services().store.get(), primary->services().store.get());
    EXPECT_EQ(secondary->services().bridge.get(), primary->services().bridge.get());
    EXPECT_TRUE(primary->isPrimary());
    EXPECT_FALSE(secondary->isPrimary());
    EXPECT_EQ(secondary->primaryController(), primary.get());
}

TEST_F(IslandConstruction, TheQuotaProviderComesFromThePreferences)
{
    defaults.setString("quotaProvider", "claude");
    auto a = island();
    EXPECT_EQ(a->services().quota->provider(), ProviderID::claude);
    ASSERT_NE(a->services().quota->client(), nullptr);
    EXPECT_EQ(a->services().quota->client()->provider(), ProviderID::claude);
    defaults.setString("quotaProvider", "nonsense");
    auto b = island();
    EXPECT_EQ(b->services().quota->provider(), ProviderID::grok);
}

struct PanelCase {
    const char* name;
    RectF screen;
    QRect panel;
};

TEST(IslandPanelFrame, HangsFromTheScreenTopAndSpansItsWidth)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const PanelCase cases[] = {
        { "laptop", { 0, 0, 1512, 1117 }, { 0, 0, 1512, 1053 } },
        { "second screen right of it", { 1512, 0, 1920, 1080 }, { 1512, 0, 1920, 1016 } },
        { "screen below a bar", { 0, 32, 1920, 1048 }, { 0, 32, 1920, 984 } },
        { "fractional height floors", { 0, 0, 800, 600.7 }, { 0, 0, 800, 536 } },
        { "65 points", { 0, 0, 800, 65 }, { 0, 0, 800, 1 } },
        { "64 points gets 1", { 0, 0, 800, 64 }, { 0, 0, 800, 1 } },
        { "tiny screen gets 1", { 0, 0, 800, 10 }, { 0, 0, 800, 1 } },
        { "height not a number gets 1", { 0, 0, 800, nan }, { 0, 0, 800, 1 } },
        { "infinite height gets 1", { 0, 0, 800, std::numeric_limits<double>::infinity() }, { 0, 0, 800, 1 } },
        { "origin and width not numbers", { nan, nan, nan, 900 }, { 0, 0, 1, 836 } },
    };
    for (const PanelCase& c : cases)
        EXPECT_EQ(IslandController::panelFrame(c.screen), c.panel) << c.name;
}

TEST_F(IslandConstruction, ThePanelAndViewFollowTheScreen)
{
    auto a = island();
    EXPECT_EQ(a->window()->geometry(), QRect(0, 0, 1512, 1053));
    EXPECT_EQ(a->canvas()->bounds(), RectF(0, 0, 1512, 1053));
    EXPECT_EQ(a->canvas()->island.data(), a.get());
    EXPECT_FALSE(a->window()->isVisible());
    EXPECT_TRUE(a->window()->inputRegion().empty());
}

struct OffsetCase {
    const char* name;
    std::optional<double> stored;
    double expected;
};

TEST_F(IslandConstruction, TheSidewaysOffsetIsStoredPerDisplay)
{
    const OffsetCase cases[] = {
        { "absent", std::nullopt, 0 },
        { "stored", 120.5, 120.5 },
        { "negative", -40, -40 },
        { "infinite counts as 0", std::numeric_limits<double>::infinity(), 0 },
        { "not a number counts as 0", std::numeric_limits<double>::quiet_NaN(), 0 },
        // Past int: the island's rectangles overflowed before anything held it on its screen.
        { "past int held at half the screen", 2.2e9, 1512 / 2.0 },
        { "past int to the left too", -2.2e9, -1512 / 2.0 },
    };
    for (const OffsetCase& c : cases) {
        defaults.remove("island.horizontalOffset.eDP-1");
        if (c.stored)
            defaults.setNumber("island.horizontalOffset.eDP-1", *c.stored);
        // Another display's offset is not this one's.
        defaults.setNumber("island.horizontalOffset.HDMI-1", 999);
        auto a = island();
        EXPECT_EQ(a->input().horizontalOffset(), c.expected) << c.name;
        EXPECT_EQ(a->input().horizontalReturn(), Tween::resting(c.expected)) << c.name;
        EXPECT_TRUE(a->input().horizontalReturn().finished(uptime)) << c.name;
    }
}

struct DebugCase {
    const char* name;
    std::map<std::string, std::string> environment;
    // TARNLIGHT_PROMO in the process's environment, where promo mode is read for the whole program.
    std::optional<std::string> promo;
    bool enabled;
};

TEST_F(IslandConstruction, DeveloperModeNeedsExactlyOne)
{
    const DebugCase cases[] = {
        { "unset", {}, std::nullopt, false },
        { "1", { { "BRIGHTMOOR_DEBUG", "1" } }, std::nullopt, true },
        { "true is not 1", { { "BRIGHTMOOR_DEBUG", "true" } }, std::nullopt, false },
        { "empty", { { "BRIGHTMOOR_DEBUG", "" } }, std::nullopt, false },
        { "promo film", {}, "1", true },
        { "promo film not 1", {}, "yes", false },
        { "promo film off, debug on", { { "BRIGHTMOOR_DEBUG", "1" } }, "0", true },
        // Promo mode is the program's one rule: an island's own copy of the variable does not switch it.
        { "promo only in the island's environment", { { "TARNLIGHT_PROMO", "1" } }, std::nullopt, false },
    };
    for (const DebugCase& c : cases) {
        testsupport::EnvGuard promo("TARNLIGHT_PROMO", c.promo);
        environment = c.environment;
        EXPECT_EQ(island()->debugEnabled(), c.enabled) << c.name;
    }
}

struct ChatCase {
    const char* name;
    std::optional<std::string> stored;
    AppLanguage language;
    ChatApp slot;
};

TEST_F(IslandConstruction, TheChatSlotFollowsTheChoiceOrTheLanguage)
{
    const ChatCase cases[] = {
        { "English", std::nullopt, AppLanguage::en, ChatApp::whatsapp },
        { "German", "language", AppLanguage::de, ChatApp::whatsapp },
        { "Simplified Chinese", std::nullopt, AppLanguage::zhHans, ChatApp::wechat },
        { "Japanese", std::nullopt, AppLanguage::ja, ChatApp::wechat },
        { "WeChat chosen in English", "wechat", AppLanguage::en, ChatApp::wechat },
        { "WhatsApp chosen in Chinese", "whatsapp", AppLanguage::zhHans, ChatApp::whatsapp },
        { "unknown choice follows the language", "signal", AppLanguage::en, ChatApp::whatsapp },
    };
    for (const ChatCase& c : cases) {
        L10nScope scope(c.language, QStringLiteral("US"));
        if (c.stored)
            defaults.setString("chatPrimary", *c.stored);
        else
            defaults.remove("chatPrimary");
        EXPECT_EQ(island()->notices().chatSlot(), c.slot) << c.name;
    }
}

TEST_F(IslandConstruction, StartsFromThePreferencesItReads)
{
    defaults.setBool("petCat", false);
    defaults.setString("island.shape", "capsule");
    auto a = island();
    EXPECT_FALSE(a->cat().catOn());
    EXPECT_EQ(a->inspect().preferences().signature().toStdString(), IslandPrefs::signature(defaults));
    EXPECT_EQ(a->inspect().preferences().behavior(), IslandBehavior::load(defaults));
    EXPECT_EQ(a->cat().catState(), CatState::fishing);
    EXPECT_EQ(a->notices().presentedAt(), -10);
    EXPECT_EQ(a->inspect().frame().lastAnimTick, -1);
    EXPECT_EQ(a->inspect().frame().frameRatePreferred, 60);
    EXPECT_FALSE(a->inspect().frame().lastPaintKey);
}

TEST_F(IslandConstruction, APrefsNotificationReachesTheIslandWithItsChange)
{
    auto a = island(recorded());
    ASSERT_EQ(look->layers().style(), IslandStyle::classic);
    const int before = layouts;

    // The stored style moves under the island; only a "style" change applies it to the chrome.
    defaults.setString("islandStyle", "glass");
    // Without a "change" entry, or with one that is not text, the common tail still runs.
    center.post(Prefs::didChange);
    center.post(Prefs::didChange, nullptr, { { QStringLiteral("change"), 7 } });
    EXPECT_EQ(look->layers().style(), IslandStyle::classic);
    EXPECT_EQ(layouts, before + 2);
    a->requests().take(a->now());
    center.post(Prefs::didChange, nullptr, { { QStringLiteral("change"), QStringLiteral("style") } });
    EXPECT_EQ(look->layers().style(), IslandStyle::glass) << "a style change reaches the chrome";
    EXPECT_TRUE(a->requests().asked().has(Need::look));
    EXPECT_EQ(layouts, before + 3);
}

TEST_F(IslandConstruction, OnlyALookChangeOfTheDefaultsRefreshesTheRuntimeSettings)
{
    auto a = recordedOne();

    defaults.setString("unrelated.key", "x");
    EXPECT_EQ(runtimeRefreshes, 0);
    defaults.setString("island.shape", "capsule");
    EXPECT_EQ(runtimeRefreshes, 1);
    std::string signature = IslandPrefs::signature(defaults);
    EXPECT_EQ(a->inspect().preferences().signature().toStdString(), signature);
    std::vector<std::string> lines = logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "island prefs -> " + signature);
    // Writing the same value again changes no signature.
    defaults.setString("island.shape", "capsule");
    EXPECT_EQ(runtimeRefreshes, 1);
}

TEST_F(IslandConstruction, AFreedIslandLeavesTheRegistryAndItsObservers)
{
    auto a = recordedOne();
    auto b = island(a.get());
    EXPECT_EQ(IslandController::liveControllers(), (std::vector<IslandController*> { a.get(), b.get() }));
    EXPECT_EQ(IslandController::liveCount(), 2u);

    a.reset();
    EXPECT_EQ(IslandController::liveControllers(), (std::vector<IslandController*> { b.get() }));
    EXPECT_EQ(IslandController::liveCount(), 1u);
    EXPECT_EQ(b->primaryController(), nullptr);
    recordedIsland = nullptr;
    const int before = layouts;
    defaults.setString("islandStyle", "glass");
    center.post(Prefs::didChange, nullptr, { { QStringLiteral("change"), QStringLiteral("style") } });
    defaults.setString("island.shape", "capsule");
    EXPECT_EQ(look->layers().style(), IslandStyle::classic) << "the freed island's chrome hears nothing";
    EXPECT_EQ(layouts, before);

    b->stopDrawing();
    EXPECT_TRUE(IslandController::liveControllers().empty());
    EXPECT_EQ(IslandController::liveCount(), 0u);
}

TEST_F(IslandConstruction, HidingWritesTheDefaultAndOrdersThePanel)
{
    auto a = island();
    a->setIslandHidden(false);
    EXPECT_EQ(defaults.boolean("tarnlight.island.hidden"), false);
    EXPECT_TRUE(a->window()->isVisible());
    a->setIslandHidden(true);
    EXPECT_EQ(defaults.boolean("tarnlight.island.hidden"), true);
    EXPECT_FALSE(a->window()->isVisible());
}

struct NotchCase {
    const char* name;
    void (*change)(NotchScreen&);
    bool same;
};

TEST(DescribesSameNotch, ComparesFramesHolesHeightsAndScale)
{
    const NotchCase cases[] = {
        { "identical", [](NotchScreen&) {}, true },
        { "only virtual differs", [](NotchScreen& n) { n.isVirtual = !n.isVirtual; }, true },
        { "frame within half a point", [](NotchScreen& n) { n.frame.x += 0.49; }, true },
        { "frame half a point off", [](NotchScreen& n) { n.frame.x += 0.5; }, false },
        { "frame height", [](NotchScreen& n) { n.frame.height -= 1; }, false },
        { "hole width", [](NotchScreen& n) { n.holeScreen.width += 0.6; }, false },
        { "hole y", [](NotchScreen& n) { n.holeScreen.y += 0.4; }, true },
        { "safe top", [](NotchScreen& n) { n.safeTop += 0.5; }, false },
        { "menu bar", [](NotchScreen& n) { n.menuBar -= 0.3; }, true },
        { "scale by less than 0.01", [](NotchScreen& n) { n.scale += 0.009; }, true },
        { "scale by 0.01", [](NotchScreen& n) { n.scale += 0.01; }, false },
    };
    for (const NotchCase& c : cases) {
        NotchScreen a = IslandFixture::screen();
        a.scale = 1;
        NotchScreen b = a;
        c.change(b);
        EXPECT_EQ(IslandController::describesSameNotch(a, b), c.same) << c.name;
    }
}

TEST(FramesMatch, AllowLessThanHalfAPointOnEachEdge)
{
    EXPECT_TRUE(IslandController::framesMatch({ 0, 0, 10, 10 }, { 0.4, -0.4, 10.4, 9.6 }));
    EXPECT_FALSE(IslandController::framesMatch({ 0, 0, 10, 10 }, { 0, 0, 10, 10.5 }));
}

} // namespace

namespace {

TEST_F(IslandConstruction, TheViewFollowsThePanelsSize)
{
    auto a = island();
    a->window()->resize(1512, 918);
    a->fitRootToWindow();
    EXPECT_EQ(a->canvas()->bounds(), RectF(0, 0, 1512, 918));
    EXPECT_EQ(a->canvas()->slot(IslandView::Slot::drawing)->frame(), RectF(0, 0, 1512, 918));
}

} // namespace

namespace {

// Keeps the island time each paint of the island drew: the band's drawing comes in every frame's.
class MomentSources final : public IslandDrawingSources {
public:
    std::vector<double> seen;
    void drawBand(IslandController& c, Surface&) override { seen.push_back(c.now()); }
};

} // namespace

// Regression: on a busy machine a paint ran more than a tenth of a second after the frame and drew a
// later moment, whose growing island reached past what the frame had marked: the paint's clip cut the
// island's edge, and the panel's shape the island's shadow, that frame. Every paint draws the moment of
// the last frame.
TEST_F(IslandConstruction, APaintDrawsTheLastFramesMomentHoweverLate)
{
    auto drawing = std::make_shared<MomentSources>();
    IslandController::Environment parts = env();
    parts.drawing = std::make_shared<IslandDrawing>(drawing);
    auto c = island(std::move(parts));
    c->window()->show();
    // The next paint of the island, with the island clock standing where the test left it.
    auto paintNow = [&] {
        const std::size_t before = drawing->seen.size();
        c->canvas()->update();
        QElapsedTimer waited;
        waited.start();
        while (drawing->seen.size() == before && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return drawing->seen.size() > before ? std::optional(drawing->seen.back()) : std::nullopt;
    };
    ASSERT_TRUE(paintNow().has_value()) << "the island view does not paint";

    uptime = 1000;
    c->canvas()->setNeedsDisplay();
    c->tick();
    uptime = 1000.5;
    EXPECT_EQ(paintNow(), 1000.0) << "the frame's own paint drew a later moment";
    // Another paint long after the frame, asked for by nothing the frame did, draws it too: nothing the
    // island draws moved since without asking for a frame.
    QCoreApplication::processEvents();
    uptime = 1001;
    EXPECT_EQ(paintNow(), 1000.0);
    // The next frame's moment once it ran.
    c->tick();
    uptime = 1001.05;
    EXPECT_EQ(paintNow(), 1001.0);
    c->stopDrawing();
}
