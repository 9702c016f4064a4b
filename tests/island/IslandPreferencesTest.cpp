/*
 * Checks how stored settings reach a live island: which calls, log lines, repaint and frame
 * requests, band scroll range and widget visibility follow from a change. The base fixture wires
 * one island to fakes and to a shared preferences object. Tests write values into the fake
 * defaults, name the change or call a verb directly, then read back the island and the calls
 * recorded by the fake neighbours. Stored values take effect only once such a verb runs, so the
 * write comes first. Two derived fixtures add band defaults and a second island, and both undo the
 * process-wide state they touch.
 */
#include "IslandFixture.h"
#include "MotionFakes.h"
#include "cat/CatRig.h"
#include "foundation/IslandPrefs.h"
#include "foundation/L10n.h"
#include "foundation/RuntimePrefs.h"
#include "foundation/SystemFont.h"
#include "foundation/TextMeasure.h"
#include "island/IslandLayout.h"
#include "island/Band.h"
#include "island/IslandCat.h"
#include "island/IslandNotices.h"
#include "island/IslandPanel.h"
#include "island/IslandView.h"
#include "widgets/WidgetHost.h"
#include "support/WidgetAreaEdits.h"

#include <gtest/gtest.h>

namespace {

// Member order matters here. The preferences object is built with the address of `screen`, and the
// island is built from the neighbours, motion and preferences, so each must be declared before its
// user. Destruction runs in reverse, which takes the island down first.
class IslandPreferencesTest : public ::testing::Test {
protected:
    IslandFixture fx;
    ScreenState screen;
    std::shared_ptr<FakeNeighbours> n = std::make_shared<FakeNeighbours>();
    std::shared_ptr<IslandMotion> motion = std::make_shared<IslandMotion>(std::make_shared<FakeMotionSources>());
    std::shared_ptr<IslandPreferences> prefs = std::make_shared<IslandPreferences>(&screen);
    std::unique_ptr<IslandController> island = fx.island(motionParts(fx.env(), n, motion, prefs));
    // The input log lines written since the island was made.
    std::vector<std::string> lines() { return fx.logLines(); }
    bool logged(const std::string& line)
    {
        // `lines()` returns by value, so the copy is kept in a variable; begin and end taken from
        // two separate calls would belong to different vectors. The match is on the whole line,
        // not on a part of it.
        auto all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    // The calls made for one change, after the common tail's.
    std::vector<std::string> callsFor(const QString& change)
    {
        // Calls recorded during construction or by earlier steps are dropped, so the returned list
        // holds only what this one change caused, in order.
        n->calls.clear();
        prefs->prefsChanged(*island, change);
        return n->calls;
    }
};

using Calls = std::vector<std::string>;

TEST_F(IslandPreferencesTest, EveryChangeEndsWithTheCommonTail)
{
    const Calls tail = { "refreshLayout", "publishGeometry" };
    // Cases are filled by position: name, background, look, chat slot. So { "wechat", false,
    // false, true } expects only the chat slot to be picked again, and names with no flags expect
    // nothing but the tail.
    struct Case {
        const char* change;
        // The change hands the chrome the stored background, or the stored look (classic, no border, the
        // hover glow and the cat, whose rig then shows the cat's state).
        bool background = false;
        bool look = false;
        // The change picks the chat slot again.
        bool picksChatSlot = false;
    };
    // An unknown name and the empty name are listed too: a change the preferences have no special
    // step for must still lay out and publish.
    const Case cases[] = {
        { "background", true },
        { "wechat", false, false, true },
        { "style", false, true },
        { "pet", false, true },
        { "notices" },
        { "island" },
        { "provider" },
        { "something-new" },
        { "" },
    };
    // The stored choice picks WhatsApp; the slot stands at WeChat until something picks again.
    fx.defaults.setString("chatPrimary", "whatsapp");
    IslandChromeDriver& chrome = *n->chrome;
    BackgroundConfig other;
    other.kind = BackgroundKind::image;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // The slot goes back to WeChat on each pass, since the "wechat" case leaves it at WhatsApp
        // and would otherwise spoil the expectation of the cases after it.
        island->notices().startChatSlot(*island, ChatApp::wechat);
        // The chrome stands at a background and a look the preferences do not hold.
        chrome.applyBackground(*island, other);
        // These values differ from the stored look, so the checks below can tell a look that was
        // handed over again from one that was left alone.
        chrome.apply(*island, IslandStyle::frosted, true, false, false, 2);
        // The result is dropped on purpose. The call takes the repaint already asked for by the
        // setup, so the later check can only be met by the change itself.
        askedRepaint(*island);
        EXPECT_EQ(callsFor(QString::fromUtf8(c.change)), tail);
        // Comparing two booleans checks both directions: the background must be restored for its
        // own change and must stay at the image for the others. The next line does the same for
        // the style.
        EXPECT_EQ(chrome.backdrop().config() == BackgroundConfig {}, c.background);
        EXPECT_EQ(chrome.layers().style() == IslandStyle::classic, c.look);
        if (c.look) {
            EXPECT_FALSE(chrome.layers().borderOn());
            EXPECT_TRUE(chrome.layers().hoverEnabled());
            // An assertion rather than an expectation, because the next line dereferences the rig.
            // A failure ends the whole test, not just this pass.
            ASSERT_TRUE(chrome.catRig());
            EXPECT_EQ(chrome.catRig()->state(), island->cat().catState());
        }
        EXPECT_TRUE(askedRepaint(*island));
        EXPECT_EQ(island->frame().lastDirty, island->canvas()->bounds());
        EXPECT_EQ(island->notices().chatSlot(), c.picksChatSlot ? ChatApp::whatsapp : ChatApp::wechat);
    }
}

TEST_F(IslandPreferencesTest, LanguageEmptiesTheMeasureCacheAndLogsBothCodes)
{
    L10n::set(AppLanguage::de);
    // One measured text fills the cache, and the assertion confirms it; without that, the later
    // count of zero would prove nothing.
    measureText(QStringLiteral("abc"), systemFont(12));
    ASSERT_GT(TextCaches::measuredCount(), 0u);
    // German picks WhatsApp for the chat slot by language.
    island->notices().startChatSlot(*island, ChatApp::wechat);
    // The extra parentheses keep the macro from splitting the braced list at its comma; the
    // preprocessor does not treat braces as grouping.
    EXPECT_EQ(callsFor(QStringLiteral("language")), (Calls { "refreshLayout", "publishGeometry" }));
    EXPECT_EQ(TextCaches::measuredCount(), 0u);
    EXPECT_TRUE(logged("language -> de (choice de)"));
    EXPECT_EQ(island->notices().chatSlot(), ChatApp::whatsapp);
    EXPECT_TRUE(logged("chat slot -> whatsapp"));
    // The language is set through a static call and so outlives the fixture. It is put back for
    // the tests that run after this one.
    L10n::set(AppLanguage::system);
}

TEST_F(IslandPreferencesTest, ProviderTakesTheMarkAndLogsTheProviderList)
{
    fx.defaults.setString("quotaProvider", "claude");
    fx.defaults.setStrings("quotaProviders", { "claude", "codex", "kimi" });
    callsFor(QStringLiteral("provider"));
    // The line is built from the stored list, joined by commas in stored order, and not from the
    // single provider stored beside it.
    EXPECT_TRUE(logged("quota providers -> claude,codex,kimi"));
}

TEST_F(IslandPreferencesTest, NoticesOffDismissesTheNoticeAndOnLeavesIt)
{
    fx.defaults.setBool("notices", true);
    island->notices().present(
        *island, Notice { .id = QStringLiteral("n"), .title = QStringLiteral("shown") }, island->now());
    const double held = island->notices().heldUntil();
    // The notice must really be held at this point, or "left alone" and "dismissed" below could
    // not be told apart.
    ASSERT_GT(held, island->now());
    callsFor(QStringLiteral("notices"));
    EXPECT_EQ(island->notices().heldUntil(), held);
    EXPECT_EQ(island->notices().widening().to, 1);
    fx.defaults.setBool("notices", false);
    callsFor(QStringLiteral("notices"));
    // Dismissal shows in two places: the hold time drops to 0 and the widening heads for 0 instead
    // of 1.
    EXPECT_EQ(island->notices().heldUntil(), 0);
    EXPECT_EQ(island->notices().widening().to, 0);
}

TEST_F(IslandPreferencesTest, ChromeLogLineNamesTheStoredLook)
{
    fx.defaults.setString("islandStyle", "glass");
    fx.defaults.setBool("islandBorder", true);
    fx.defaults.setBool("islandHoverGlow", false);
    fx.defaults.setBool("petCat", false);
    // The cat is switched on directly, against the stored false, so finding it off later shows
    // that the stored value won.
    island->cat().setCatOn(*island, true);
    callsFor(QStringLiteral("style"));
    // A reference, not a copy: the same name is read again after the second change and then shows
    // the new look.
    const IslandChrome& chrome = n->chrome->layers();
    EXPECT_EQ(chrome.style(), IslandStyle::glass);
    EXPECT_TRUE(chrome.borderOn());
    EXPECT_FALSE(chrome.hoverEnabled());
    EXPECT_FALSE(chrome.cat());
    EXPECT_FALSE(island->cat().catOn());
    EXPECT_TRUE(logged("chrome style=glass border=true hoverGlow=false cat=false"));

    // Unknown style and a glow that is not a Boolean fall back to their defaults.
    fx.defaults.setString("islandStyle", "chrome-plated");
    fx.defaults.setString("islandHoverGlow", "yes");
    // The change is named "pet", yet style and glow are expected to move as well, because either
    // name hands over the whole look. The border stays on since its stored value was not touched.
    callsFor(QStringLiteral("pet"));
    EXPECT_EQ(chrome.style(), IslandStyle::classic);
    EXPECT_TRUE(chrome.borderOn());
    EXPECT_TRUE(chrome.hoverEnabled());
    EXPECT_FALSE(chrome.cat());
}

TEST_F(IslandPreferencesTest, IslandChangeReloadsBehaviourAndLogsIt)
{
    fx.defaults.setBool("island.hoverExpand", true);
    fx.defaults.setNumber("island.hoverDelay", 0.3);
    fx.defaults.setString("island.expandSpeed", "fast");
    fx.defaults.setNumber("island.maxWidth", 600);
    fx.defaults.setNumber("island.maxHeightRatio", 0.7);
    callsFor(QStringLiteral("island"));
    EXPECT_EQ(prefs->behavior().speed, ExpandSpeed::fast);
    // Hover is written as flag/delay, so 1/0.3 means on after 0.3. Click was not stored here and
    // shows its default of 1.
    EXPECT_TRUE(logged("island behavior hover=1/0.3 click=1 speed=fast maxW=600 maxH=0.7"));

    // Removing a key brings back that key's default: hover becomes 0 and the width auto. The
    // delay, speed and height ratio keep their stored values.
    fx.defaults.remove("island.maxWidth");
    fx.defaults.remove("island.hoverExpand");
    callsFor(QStringLiteral("island"));
    EXPECT_TRUE(logged("island behavior hover=0/0.3 click=1 speed=fast maxW=auto maxH=0.7"));
}

TEST_F(IslandPreferencesTest, ANonFiniteMaximumWidthIsWrittenAuto)
{
    IslandBehavior b;
    // Converting infinity or NaN to an integer is undefined in C++, so such a width has to be
    // caught before it is cut to whole points.
    b.maxWidth = std::numeric_limits<double>::infinity();
    EXPECT_EQ(IslandPreferences::behaviorLine(b),
        QStringLiteral("island behavior hover=0/0.25 click=1 speed=medium maxW=auto maxH=0.88"));
    b.maxWidth = std::nan("");
    EXPECT_TRUE(IslandPreferences::behaviorLine(b).contains(QStringLiteral("maxW=auto")));
    b.maxWidth = 731.9;
    // The fraction is cut off, not rounded: 731.9 gives 731, not 732. The trailing space in the
    // searched text rules out a match on "731.9".
    EXPECT_TRUE(IslandPreferences::behaviorLine(b).contains(QStringLiteral("maxW=731 ")));
}

TEST_F(IslandPreferencesTest, RuntimeSettingsAlwaysPostTheirNotification)
{
    // The observer writes to these locals by reference, and they are read right after the call
    // with no event loop in between, so the notification has to be delivered synchronously.
    int posted = 0;
    QObject* sender = nullptr;
    QObject owner;
    fx.center.addObserver(RuntimePrefs::didChange, &owner, [&](const Notification& note) {
        ++posted;
        sender = note.sender;
    });
    fx.defaults.setNumber("island.horizontalOffset.eDP-1", 42);
    fx.defaults.setString("island.expandSpeed", "slow");
    // A kept snapshot and a scroll of 12 are set up first, so that dropping the one and zeroing
    // the other can be seen after the refresh.
    ASSERT_TRUE(keepSnapshotPicture(*island));
    n->band->restScroll(*island, 12);
    n->calls.clear();
    prefs->refreshRuntimeSettings(*island);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(sender, island.get());
    // The band's activity settings come first and lay the island out and refresh the settings window.
    EXPECT_EQ(n->calls, (Calls { "refreshLayout", "refreshSettings", "refreshLayout" }));
    EXPECT_EQ(island->input().horizontalOffset(), 42);
    // The return tween must rest at the new offset too; a tween still aimed at the old place would
    // disagree with the offset just set.
    EXPECT_EQ(island->input().horizontalReturn(), Tween::resting(42));
    EXPECT_EQ(prefs->behavior().speed, ExpandSpeed::slow);
    EXPECT_EQ(n->band->scroll(), 0) << "reset with the band's range";
    EXPECT_FALSE(island->widgetSnapshot().cache());

    prefs->refreshRuntimeSettings(*island);
    EXPECT_EQ(posted, 2) << "even when nothing changed";
}

class BandScrollTest : public IslandPreferencesTest {
protected:
    void SetUp() override
    {
        fx.defaults.setString("island.widthMode", "fixed");
        // The band holds a static pointer to defaults that live inside this fixture. `TearDown`
        // clears it, as it would otherwise point at a destroyed object once the test ends.
        Band::useDefaults(&fx.defaults);
    }
    void TearDown() override { Band::useDefaults(nullptr); }

    IslandBand& band() { return *n->band; }
};

TEST_F(BandScrollTest, ClockAndMusicFitA1512PointPanel)
{
    // The expected numbers are for this panel width, so a fixture with another screen size stops
    // here instead of failing on the scroll range.
    ASSERT_EQ(island->window()->geometry().width(), 1512);
    Band::setItems({ { BandItem::Kind::clock }, { BandItem::Kind::music } });
    band().fitScroll(*island, 50, false, false);
    band().restScroll(*island, 30);
    // A return in progress is started on top of the offset of 30, because the reconcile has to
    // stop the animation as well as zero the scroll.
    band().easeScrollBack(*island, 30, fx.uptime);
    ASSERT_TRUE(band().scrollReturning());
    askedRepaint(*island);
    prefs->reconcileBandScroll(*island, false);
    // The 374 points are 118 for the clock, 16 for the gap, 196 for the music and 44 of fixed
    // width. That is under the limit, so there is nothing to scroll.
    EXPECT_EQ(band().scrollMaximum(), 0) << "374 points within the 640-point limit";
    EXPECT_EQ(band().scroll(), 0);
    EXPECT_EQ(band().scrollReturn(), Tween::resting(0));
    EXPECT_FALSE(band().scrollReturning());
    EXPECT_TRUE(askedRepaint(*island));
}

TEST_F(BandScrollTest, TheScrollIsClampedOnlyWhenTheMaximumMoves)
{
    // Eight medium widgets: 8 × 130 + 7 × 16 + 44 = 1196, 556 beyond the 640-point limit.
    Band::setItems(std::vector<BandItem>(8, BandItem { BandItem::Kind::widget, WidgetSize::medium }));
    // 900 lies beyond the new maximum of 556. As the maximum moves in this reconcile, the scroll
    // is pulled back to 556.
    band().restScroll(*island, 900);
    prefs->reconcileBandScroll(*island, false);
    EXPECT_EQ(band().scrollMaximum(), 556);
    EXPECT_EQ(band().scroll(), 556);

    // Unchanged range: a scroll beyond it is the scroll wheel's to bring back.
    band().restScroll(*island, 600);
    prefs->reconcileBandScroll(*island, false);
    EXPECT_EQ(band().scroll(), 600);

    // A lower user limit and a larger scale move the maximum.
    fx.defaults.setNumber("island.maxWidth", 520);
    // Storing the lower limit is not enough: the preferences work from the behaviour they keep, so
    // it is loaded and handed over here.
    prefs->useBehavior(*island, IslandBehavior::load(fx.defaults));
    Band::setScale(1.5);
    prefs->reconcileBandScroll(*island, false);
    // 8 × 195 + 112 + 44 − 520.
    EXPECT_EQ(band().scrollMaximum(), 1196);
    // The maximum moved, so the clamp ran, but 600 is already within 1196 and stays.
    EXPECT_EQ(band().scroll(), 600);

    // A reset starts over.
    prefs->reconcileBandScroll(*island, true);
    EXPECT_EQ(band().scroll(), 0);
}

TEST_F(BandScrollTest, ContentWidthRisesToTheRuntimeWidth)
{
    Band::setItems({ { BandItem::Kind::clock } });
    // The wider of the noted width and the computed one counts. The clock alone needs 162, so the
    // noted 700 wins and leaves 700 − 640 = 60 to scroll.
    island->input().noteContentWidth(*island, 700);
    prefs->reconcileBandScroll(*island, false);
    EXPECT_EQ(band().scrollMaximum(), 60);
    island->input().noteContentWidth(*island, 0);
    prefs->reconcileBandScroll(*island, false);
    EXPECT_EQ(band().scrollMaximum(), 0) << "118 + 44 at scale 1";
}

TEST_F(BandScrollTest, FitContentResetsAnyScroll)
{
    // This replaces the fixed mode stored by `SetUp`. In this mode the maximum is 0, even though
    // these eight widgets overflow by 556 in the fixed one.
    fx.defaults.setString("island.widthMode", "fitContent");
    Band::setItems(std::vector<BandItem>(8, BandItem { BandItem::Kind::widget, WidgetSize::medium }));
    // A range of 556 is set first, so that the scroll of 120 is a valid position and its reset
    // comes from the mode, not from an offset out of range.
    band().fitScroll(*island, 556, false, false);
    band().restScroll(*island, 120);
    prefs->reconcileBandScroll(*island, false);
    EXPECT_EQ(band().scrollMaximum(), 0);
    EXPECT_EQ(band().scroll(), 0);

    // At rest with nothing moved: left alone, the snapshot kept.
    ASSERT_TRUE(keepSnapshotPicture(*island));
    prefs->reconcileBandScroll(*island, false);
    EXPECT_TRUE(island->widgetSnapshot().cache());
    // The reset flag drops the snapshot even though neither the range nor the scroll has moved,
    // unlike the plain call just before.
    prefs->reconcileBandScroll(*island, true);
    EXPECT_FALSE(island->widgetSnapshot().cache());
}

TEST_F(IslandPreferencesTest, MusicChangeSyncsTheEarAndRefreshesTheSettings)
{
    // The cat listens to a playing track: the synced ear shows.
    island->cat().setCatOn(*island, true);
    island->cat().showState(*island, CatState::music);
    n->bandSources->musicSource.play(200, 0, 0);
    // A playing track alone does not show the ear; it appears only once `musicChanged` syncs it.
    ASSERT_FALSE(n->band->musicEar().shown());
    n->calls.clear();
    askedRepaint(*island);
    prefs->musicChanged(*island);
    EXPECT_TRUE(n->band->musicEar().shown());
    EXPECT_EQ(n->calls, (Calls { "refreshLayout", "refreshSettings", "publishGeometry" }));
    EXPECT_TRUE(askedRepaint(*island));
}

class WidgetVisibilityTest : public IslandPreferencesTest {
protected:
    std::shared_ptr<FakeNeighbours> n2 = std::make_shared<FakeNeighbours>();
    // The second island shares the motion and preferences but has its own neighbours. It is built
    // with a pointer to the first, and as a member of the derived class it is destroyed before the
    // first one.
    std::unique_ptr<IslandController> second = fx.island(
        motionParts(fx.env(), n2, motion, prefs), island.get(), IslandFixture::screen(1117, 1512, QStringLiteral("HDMI-1")));

    void SetUp() override
    {
        // The widget host is static and would carry visible kinds over from another test, so it is
        // reset both before and after.
        WidgetHost::reset();
        for (IslandController* c : { island.get(), second.get() }) {
            c->window()->orderFront();
            open(*c, true);
        }
        // Placements are written straight into the shown layout. Both islands hold the usage
        // widget and only the first holds the clock, which is what lets the tests tell the islands
        // apart.
        testsupport::resultEdit(*island)->placements = { { WidgetKind::clock, Placement::leftEar }, { WidgetKind::usage, Placement::body } };
        testsupport::resultEdit(*second)->placements = { { WidgetKind::usage, Placement::body } };
    }
    void TearDown() override { WidgetHost::reset(); }

    static void open(IslandController& c, bool open)
    {
        if (open)
            c.open().requestOpen(c.open().openIntent(), c.now());
        else
            c.open().requestClose(CloseReason::scripted, c.now());
        // The request sets what is wanted, and the snap puts the progress at its end without
        // running the animation. Both are needed, since a fully open island that is not wanted
        // open does not count.
        c.open().snapTo(open ? 1 : 0);
    }
    // Naming the set type here lets the checks write a braced list inside the call's parentheses,
    // where its commas do not split the macro's arguments.
    std::set<WidgetKind> kinds(std::initializer_list<WidgetKind> list) { return list; }
};

TEST_F(WidgetVisibilityTest, AWidgetHidesOnlyWhenNoIslandShowsIt)
{
    prefs->updateWidgetVisibility(*island);
    prefs->updateWidgetVisibility(*second);
    EXPECT_EQ(WidgetHost::visibleKinds(), kinds({ WidgetKind::clock, WidgetKind::usage }));

    // Closing the first island takes the clock away, since no other island shows it, while the
    // usage widget stays through the second.
    open(*island, false);
    prefs->updateWidgetVisibility(*island);
    EXPECT_TRUE(island->layout().visibleWidgets().empty());
    EXPECT_EQ(WidgetHost::visibleKinds(), kinds({ WidgetKind::usage })) << "the other island still shows it";

    open(*second, false);
    prefs->updateWidgetVisibility(*second);
    EXPECT_TRUE(WidgetHost::visibleKinds().empty());
}

TEST_F(WidgetVisibilityTest, OnlyAFullyOpenShownIslandOnAnAvailableScreenShows)
{
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture; the island and the screen state
        // they change are passed in.
        void (*spoil)(IslandController&, ScreenState&);
    };
    const Case cases[] = {
        { "opening", [](IslandController& c, ScreenState&) { c.open().snapTo(0.99); } },
        // The display rules hide an island without a screen; its panel is shown again so only the rule counts.
        { "hiddenByRuntime",
            [](IslandController& c, ScreenState&) {
                c.motion().setHiddenByDisplayPolicy(c, true);
                // The time given lies 10 ahead of now, and the step that brings the island back
                // uses 20, so the display motion sees time move forward.
                c.motion().stepRuntimeDisplay(c, c.now() + 10);
                ASSERT_TRUE(c.motion().hiddenByRuntime());
                c.window()->show();
            } },
        { "editing", [](IslandController& c, ScreenState&) { enterEditMode(c.editor()); } },
        { "notWanted",
            [](IslandController& c, ScreenState&) { c.open().requestClose(CloseReason::scripted, c.now()); } },
        { "panelHidden", [](IslandController& c, ScreenState&) { c.window()->orderOut(); } },
        { "locked", [](IslandController&, ScreenState& s) { s.noteLocked(true); } },
        { "asleep", [](IslandController&, ScreenState& s) { s.noteAsleep(true); } },
        { "simulatedLock", [](IslandController&, ScreenState& s) { s.setSimulatedLock(true); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The shown layout too: the edit mode lays the island out afresh.
        const LayoutResult savedLayout = island->layout().result();
        c.spoil(*island, screen);
        prefs->updateWidgetVisibility(*island);
        EXPECT_TRUE(island->layout().visibleWidgets().empty());
        // Clean-up runs for each case, including those that never entered the edit mode. The saved
        // layout goes back afterwards, before visibility is worked out again.
        island->editor().endEdit(QStringLiteral("test"));
        island->layout().showResult(island->requests(), savedLayout);
        if (island->motion().hiddenByRuntime()) {
            island->motion().setHiddenByDisplayPolicy(*island, false);
            island->motion().stepRuntimeDisplay(*island, island->now() + 20);
        }
        open(*island, true);
        island->window()->orderFront();
        screen.noteLocked(false);
        screen.noteAsleep(false);
        screen.setSimulatedLock(false);
        prefs->updateWidgetVisibility(*island);
        // Seeing both widgets again proves that the clean-up worked, so the next case starts from
        // a showing island and fails only through its own condition.
        EXPECT_EQ(island->layout().visibleWidgets(), kinds({ WidgetKind::clock, WidgetKind::usage }));
    }
}

// What the island keeps of its settings changes only through the preferences' verbs, and each change asks
// for the frame stages that read it; the self-test's pointer asks for the pointer stage. Asking nothing
// new asks for no frame.
TEST_F(IslandPreferencesTest, EachChangeOfWhatTheIslandKeepsAsksForItsStages)
{
    struct Case {
        const char* name;
        std::function<void(IslandController&, IslandPreferences&)> change;
        NeedSet asked;
    };
    // The cases share one island and run in order. Taking the width cap away relies on the cap of
    // 480 set by the case before it.
    const Case cases[] = {
        { "a behaviour",
            [](IslandController& c, IslandPreferences& p) {
                IslandBehavior b;
                b.hoverExpand = false;
                p.useBehavior(c, b);
            },
            { Need::open, Need::layout } },
        { "the stored behaviour read again", [](IslandController& c, IslandPreferences& p) { p.prefsChanged(c, QStringLiteral("island")); },
            { Need::open, Need::layout } },
        { "a width cap", [](IslandController& c, IslandPreferences& p) { p.capWidth(c, 480); }, { Need::layout } },
        { "the width cap taken away", [](IslandController& c, IslandPreferences& p) { p.capWidth(c, std::nullopt); },
            { Need::layout } },
        { "the self-test's pointer placed", [](IslandController& c, IslandPreferences&) { c.standInPointer().place({ 3, 4 }); },
            { Need::pointer } },
        { "the panel moving a placed pointer",
            [](IslandController& c, IslandPreferences&) {
                c.standInPointer().place({ 3, 4 });
                // The request made by placing the pointer is taken here, so what remains to be
                // compared comes from the shift alone.
                c.requests().take(0);
                c.standInPointer().shiftBy(-20);
            },
            { Need::pointer } },
        { "a pointer that is not placed, released", [](IslandController& c, IslandPreferences&) { c.standInPointer().release(); },
            {} },
        { "a pointer that is not placed, moved", [](IslandController& c, IslandPreferences&) { c.standInPointer().shiftBy(-20); },
            {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The release comes before the take, so that whatever it asks for is emptied too and the
        // case starts with no placed pointer and no open requests.
        island->standInPointer().release();
        island->requests().take(0);
        c.change(*island, *prefs);
        const NeedSet asked = island->requests().take(0);
        // Only these three stages are compared; a request for some other stage does not fail the
        // case.
        for (Need need : { Need::pointer, Need::open, Need::layout })
            EXPECT_EQ(asked.has(need), c.asked.has(need)) << int(need);
    }
    island->requests().take(0);
    // Taking also empties: a second take with no change in between has nothing to return.
    EXPECT_TRUE(island->requests().take(0).empty());
}

// The island reads the stored behaviour and its settings' signature as it is made; a signature seen
// before is not a change.
TEST_F(IslandPreferencesTest, TheSignatureChangesOnlyWithADifferentOne)
{
    EXPECT_EQ(prefs->signature().toStdString(), IslandPrefs::signature(fx.defaults));
    EXPECT_FALSE(prefs->adoptSignature(prefs->signature()));
    // Adopting both stores the signature and tells whether it differed, so the same text returns
    // true the first time and false the second.
    EXPECT_TRUE(prefs->adoptSignature(QStringLiteral("another")));
    EXPECT_EQ(prefs->signature(), QStringLiteral("another"));
    EXPECT_FALSE(prefs->adoptSignature(QStringLiteral("another")));
}

} // namespace
