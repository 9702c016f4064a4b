/*
 * Drives the real settings cards for the island's shape, material, style and background against a
 * model over a fake island, and checks the results in the defaults store, the recorded posts, the
 * fake island's counters and rendered pixels. Most tests store values first, then build the model,
 * then the cards, and clear the recorders just before acting, so that the counts belong to that
 * one action. The fixture owns the recorders, the clock and the reduced-motion flag that the kit
 * reads through its hooks, so a test changes time or motion by setting a member. The pixel tests
 * paint single style cards and step their animations by hand, and the last test saves
 * whole-section pictures.
 */
#include "settings/BackgroundCard.h"
#include "settings/IslandLookCard.h"
#include "settings/IslandStyleCard.h"
#include "settings/StyleCard.h"

#include "SettingsModelFixture.h"
#include "foundation/L10n.h"
#include "kit/KitFixture.h"
#include "settings/kit/BrandSwitch.h"
#include "settings/kit/Brand.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/PillPicker.h"
#include "settings/kit/SettingsCard.h"
#include "settings/kit/ValueSlider.h"
#include "support/TempDir.h"
#include "support/Tools.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

namespace {

// mkpath(".") creates the folder itself along with missing parents and does no harm when it
// exists, so saving a picture cannot fail for want of a folder.
QString artefact(const QString& name)
{
    QDir dir(QString::fromStdString(testsupport::artefactDir()));
    dir.mkpath(QStringLiteral("."));
    return dir.filePath(name);
}

// A settings model over a fake island with the window and one preview on screen, kit services with
// recorded sounds, and every "tarnlight.prefs.changed" post recorded by its change area.
class IslandLookCardsTest : public SettingsModelFixture {
protected:
    IslandLookCardsTest()
    {
        // The expected texts below are Chinese, so the language has to be fixed before a card is
        // built and reads its labels.
        L10n::set(AppLanguage::zhHans);
        KitServices s;
        s.sound = [this](const QString& name, float, double) { sounds << name; };
        // The hook reads the member at call time, so a test that moves now on moves the clock for
        // cards that already exist.
        s.uptime = [this] { return now; };
        s.reduceMotion = [this] { return reduceMotion; };
        s.hapticsOn = [] { return false; };
        s.haptics = &haptics;
        s.scheduler = &scheduler;
        scope = std::make_unique<KitServices::Scope>(std::move(s));
        // A post without a "change" entry would still add an empty string, so the list counts
        // posts as well as naming their areas.
        center.addObserver(Prefs::didChange, &owner,
            [this](const Notification& n) { posts << n.userInfo.value(QStringLiteral("change")).toString(); });
    }
    ~IslandLookCardsTest() override { L10n::set(before); }

    // Call this after storing the values a test starts from. In the looped tests the cards are
    // locals of the loop body, so they are gone before the next pass calls this again.
    SettingsModel& shown()
    {
        SettingsModel& m = make();
        m.setWindowVisible(true);
        m.addPreviewViewers(1);
        return m;
    }
    // The marker keeps a missing key apart from a stored empty string, which a plain default of ""
    // would hide.
    std::string str(const std::string& key) const { return defaults.string(key).value_or("<absent>"); }

    // Initialised before the constructor body runs, so it holds the language from before the
    // switch to zhHans and the destructor can put it back.
    AppLanguage before = L10n::choice();
    QObject owner;
    QStringList posts;
    QStringList sounds;
    bool reduceMotion = false;
    InertHaptics haptics;
    FakeScheduler scheduler;
    // Declared last so that it is destroyed first: the hooks inside it point at the sounds,
    // haptics and scheduler members, which must outlive it.
    std::unique_ptr<KitServices::Scope> scope;
};

// Delivers the event synchronously and leaves the real pointer alone, so hover tests do not depend
// on where the mouse is.
void enter(QWidget* widget)
{
    QEnterEvent event(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

// MARK: structure

TEST_F(IslandLookCardsTest, BuildingTheCardsShowsTheStoredValuesAndWritesNothing)
{
    defaults.setString("island.shape", "capsule");
    defaults.setString("island.background", "simulatedLiquid");
    prefs.setStyle(IslandStyle::glass);
    SettingsModel& m = shown();
    m.refresh();
    // Storing the style and refreshing the model may post; dropping that leaves only what building
    // the cards causes.
    posts.clear();
    // Snapshot taken after the model is ready and before the first card exists. Comparing it at
    // the end catches a constructor that writes a default or asks for a render.
    const std::vector<std::string> keys = defaults.keys();
    const QStringList renders = island->renders;

    IslandLookCard look(m);
    IslandStyleCard style(m);
    BackgroundCard background(m);

    EXPECT_EQ(look.shapePicker()->selectedIndex(), 2);
    EXPECT_EQ(look.materialMenu()->currentText(), QStringLiteral("仿液态玻璃"));
    EXPECT_EQ(look.materialMenu()->accessibleName(), QStringLiteral("背景"));
    EXPECT_LE(look.materialMenu()->maximumWidth(), 225);
    EXPECT_TRUE(look.resetButton()->isEnabled());
    // The asserted size guards the indexing below. The cards stand in the order classic, frosted,
    // glass, ios, so glass is index 2.
    ASSERT_EQ(style.picker()->cards().size(), 4u);
    EXPECT_TRUE(style.picker()->cards()[2]->selected());
    EXPECT_FALSE(style.picker()->cards()[0]->selected());
    EXPECT_EQ(style.picker()->descriptionLabel()->text(), QStringLiteral("更通透的玻璃，边缘有一圈高光。"));
    EXPECT_TRUE(style.hoverGlowSwitch());
    EXPECT_TRUE(background.kindPicker());

    EXPECT_EQ(defaults.keys(), keys);
    EXPECT_EQ(str("island.background"), "simulatedLiquid");
    EXPECT_TRUE(posts.isEmpty()) << posts.join(',').toStdString();
    EXPECT_EQ(island->renders, renders);
    EXPECT_TRUE(island->log.isEmpty());
}

TEST_F(IslandLookCardsTest, WrongTypedOrUnknownStoredValuesSelectNothingAndStayAsStored)
{
    struct Case {
        const char* name;
        nlohmann::json shape;
        nlohmann::json material;
    };
    // The list case wraps a valid name, "classic", to show that an array is not unwrapped into a
    // choice. The last case has the right type but names nothing known.
    const std::vector<Case> cases = {
        { "numbers", 3, 4.5 },
        { "lists", nlohmann::json::array({ "classic" }), nlohmann::json::object() },
        { "unknown texts", "hexagon", "velvet" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.setValue("island.shape", c.shape);
        defaults.setValue("island.background", c.material);
        SettingsModel& m = shown();
        IslandLookCard look(m);
        EXPECT_EQ(look.shapePicker()->selectedIndex(), std::nullopt);
        EXPECT_EQ(look.materialMenu()->currentIndex(), -1);
        // With both keys absent this button is disabled, as the next test shows, so here it is the
        // unrecognised stored values that enable it.
        EXPECT_TRUE(look.resetButton()->isEnabled());
        // Compared as raw JSON, so a value converted to text or replaced by a default would show
        // up even if it looked alike in the card.
        EXPECT_EQ(defaults.value("island.shape"), c.shape);
        EXPECT_EQ(defaults.value("island.background"), c.material);
    }
}

// MARK: look card

TEST_F(IslandLookCardsTest, AShapeChoiceWritesOneKeyAndShowsTheCollapsedIsland)
{
    // Two live islands, each counting its runtime refreshes.
    int refreshed[2] = { 0, 0 };
    // shown() is not used here because the refresh hook has to be in the services before the model
    // is constructed from them.
    SettingsModel::Services s = services();
    // Captures the local counters by reference, so it may only run while this test body is active.
    s.refreshIslands = [&] {
        for (int& count : refreshed)
            ++count;
    };
    model = std::make_unique<SettingsModel>(std::move(s));
    SettingsModel& m = *model;
    m.setWindowVisible(true);
    m.addPreviewViewers(1);
    IslandLookCard look(m);
    EXPECT_FALSE(look.resetButton()->isEnabled());
    posts.clear();
    island->renders.clear();

    look.shapePicker()->segment(1)->click();
    EXPECT_EQ(str("island.shape"), "notch");
    EXPECT_FALSE(defaults.contains("island.background"));
    // A shape change reaches live islands through refreshIslands and not through a post; the two
    // counters below prove it ran exactly once.
    EXPECT_TRUE(posts.isEmpty());
    EXPECT_EQ(m.previewState(), IslandPreviewState::collapsed);
    EXPECT_EQ(island->renders, QStringList { QStringLiteral("collapsed@2") });
    EXPECT_EQ(look.shapePicker()->selectedIndex(), 1);
    EXPECT_TRUE(look.resetButton()->isEnabled());
    EXPECT_EQ(refreshed[0], 1);
    EXPECT_EQ(refreshed[1], 1);
}

TEST_F(IslandLookCardsTest, AMaterialChoiceShowsTheOpenIsland)
{
    SettingsModel& m = shown();
    // Starts from collapsed so that the switch to expanded below must come from the choice itself.
    m.setPreviewState(IslandPreviewState::collapsed);
    IslandLookCard look(m);
    island->renders.clear();

    // Qt emits activated for a user's choice and not for setCurrentIndex, so the signal is raised
    // directly instead of opening the popup. Index 2 stands for "blur".
    emit look.materialMenu()->activated(2);
    EXPECT_EQ(str("island.background"), "blur");
    EXPECT_TRUE(posts.isEmpty());
    EXPECT_EQ(m.previewState(), IslandPreviewState::expanded);
    EXPECT_EQ(island->renders.size(), 1);
}

TEST_F(IslandLookCardsTest, ResetRestoresBothKeysAndKeepsThePreviewState)
{
    // Each pass stores just one of the two keys: first shape "capsule" with no background, then
    // background "black" with no shape. Either one alone has to enable the reset.
    for (const char* key : { "island.shape", "island.background" }) {
        SCOPED_TRACE(key);
        defaults.remove("island.shape");
        defaults.remove("island.background");
        // The std::string makes this compare characters; two const char pointers would be compared
        // by address.
        defaults.setString(key, key == std::string("island.shape") ? "capsule" : "black");
        SettingsModel& m = shown();
        // A shape choice switches the preview to collapsed and a material choice to expanded.
        // Hover is neither, so a reset that went through those paths would be noticed.
        m.setPreviewState(IslandPreviewState::hover);
        IslandLookCard look(m);
        ASSERT_TRUE(look.resetButton()->isEnabled());
        const int revision = m.previewDataRevision();
        island->renders.clear();

        look.resetButton()->click();
        // Both keys end up stored as "classic", including the one that was absent when the pass
        // began.
        EXPECT_EQ(str("island.shape"), "classic");
        EXPECT_EQ(str("island.background"), "classic");
        EXPECT_EQ(m.previewState(), IslandPreviewState::hover);
        // The two keys are restored as one change: one revision step and one render, not one for
        // each key.
        EXPECT_EQ(m.previewDataRevision(), revision + 1);
        EXPECT_EQ(island->renders.size(), 1);
        EXPECT_FALSE(look.resetButton()->isEnabled());
        EXPECT_TRUE(posts.isEmpty());
    }
}

// MARK: style

TEST_F(IslandLookCardsTest, SetStyleStoresTheStyleAndLetsTheMaterialFollowIt)
{
    struct Case {
        const char* name;
        // nullopt leaves the key out of the store altogether, which is a different case from
        // storing "classic".
        std::optional<std::string> material;
        std::string after;
        bool written;
    };
    const std::vector<Case> cases = {
        { "blur is reset", "blur", "classic", true },
        { "already classic", "classic", "classic", false },
        { "absent stays absent", std::nullopt, "<absent>", false },
        { "an unknown value reads as classic", "velvet", "velvet", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.remove("island.background");
        if (c.material)
            defaults.setString("island.background", *c.material);
        SettingsModel& m = shown();
        m.refresh();
        IslandLookCard look(m);
        std::vector<QString> written;
        // Context object for the connection below. It dies at the end of each pass, before the
        // vector declared above it, so no later write reaches a vector that is gone.
        QObject watcher;
        QObject::connect(&defaults, &UserDefaults::changed, &watcher, [&](const QString& key) { written.push_back(key); });
        posts.clear();
        island->log.clear();
        island->chromeApplied = 0;
        island->renders.clear();
        const double cheerBefore = m.cheerUntil();

        m.setStyle(IslandStyle::glass);
        EXPECT_EQ(str("islandStyle"), "glass");
        EXPECT_EQ(str("island.background"), c.after);
        // Counts writes because the value alone cannot tell: with "classic" already stored, a
        // needless rewrite would leave the same text.
        EXPECT_EQ(std::count(written.begin(), written.end(), QStringLiteral("island.background")), c.written ? 1 : 0);
        // One post even in the case where the material is reset too, so observers restyle once for
        // a choice that writes two keys.
        EXPECT_EQ(posts, QStringList { QStringLiteral("style") });
        EXPECT_EQ(island->log, QStringList { QStringLiteral("style glass (settings)") });
        EXPECT_EQ(island->chromeApplied, 1);
        EXPECT_EQ(m.style(), IslandStyle::glass);
        EXPECT_EQ(m.previewState(), IslandPreviewState::expanded);
        EXPECT_EQ(island->renders.size(), 1);
        EXPECT_GT(m.cheerUntil(), cheerBefore);
        // The card was built while "blur" was stored, so this also shows that an open menu follows
        // a change made by the model.
        if (c.written)
            EXPECT_EQ(look.materialMenu()->currentText(), QStringLiteral("跟随风格"));
    }
}

TEST_F(IslandLookCardsTest, ReChoosingTheSelectedStyleRunsEveryStepAgain)
{
    SettingsModel& m = shown();
    IslandStyleCard card(m);
    // The first click selects ios. The recorders cleared after it do not include chromeApplied,
    // which is why that counter is expected to reach 2 below, one for each click.
    card.picker()->cards()[3]->click();
    ASSERT_TRUE(card.picker()->cards()[3]->selected());
    posts.clear();
    island->log.clear();
    island->renders.clear();
    // Moves the clock so that a restarted cheer can be told from the old one: the first click set
    // its end to the old time plus 1, the second must set it to the old time plus 6.
    now += 5;

    card.picker()->cards()[3]->click();
    EXPECT_EQ(posts, QStringList { QStringLiteral("style") });
    EXPECT_EQ(island->log, QStringList { QStringLiteral("style ios (settings)") });
    EXPECT_EQ(island->chromeApplied, 2);
    EXPECT_EQ(island->renders.size(), 1);
    EXPECT_DOUBLE_EQ(m.cheerUntil(), now + 1);
    EXPECT_EQ(card.picker()->descriptionLabel()->text(), QStringLiteral("像 iPhone 灵动岛：纯黑、光泽边缘、轻微投影。"));
}

TEST_F(IslandLookCardsTest, WithoutAnIslandTheStyleIsStillStoredButNothingIsLoggedOrRestyled)
{
    // Set before the model is made, so the model finds no island from the start.
    island->alive = false;
    SettingsModel& m = shown();
    m.setStyle(IslandStyle::frosted);
    EXPECT_EQ(str("islandStyle"), "frosted");
    EXPECT_EQ(m.style(), IslandStyle::frosted);
    // posts has not been cleared in this test, so this also shows that setting up the model posted
    // nothing.
    EXPECT_EQ(posts, QStringList { QStringLiteral("style") });
    EXPECT_TRUE(island->log.isEmpty());
    EXPECT_EQ(island->chromeApplied, 0);
    EXPECT_EQ(m.previewState(), IslandPreviewState::expanded);
}

TEST_F(IslandLookCardsTest, TheHoverGlowSwitchRestylesAndShowsTheHoverBand)
{
    SettingsModel& m = shown();
    m.refresh();
    // Nothing is stored for the glow, so this pins its default as on; the single click below then
    // has to turn it off.
    ASSERT_TRUE(m.hoverGlow());
    IslandStyleCard card(m);
    posts.clear();
    island->renders.clear();

    card.hoverGlowSwitch()->click();
    EXPECT_EQ(defaults.boolean("islandHoverGlow"), false);
    // The glow shares the "style" change area with the style choice, so the same observers pick it
    // up.
    EXPECT_EQ(posts, QStringList { QStringLiteral("style") });
    EXPECT_EQ(island->chromeApplied, 1);
    EXPECT_FALSE(m.hoverGlow());
    EXPECT_FALSE(card.hoverGlowSwitch()->isOn());
    EXPECT_EQ(m.previewState(), IslandPreviewState::hover);
    EXPECT_EQ(island->renders.size(), 1);
    EXPECT_DOUBLE_EQ(m.cheerUntil(), now + 1);
    // The list is not cleared in this test, so the one sound also proves that building the card
    // was silent.
    EXPECT_EQ(sounds, QStringList { QStringLiteral("ui.off") });
}

// MARK: style card pixels

namespace {

// Paints one card at the fixed width of 110 that the pixel coordinates in the tests below rely on.
// Hover is sent before the driver steps, so the four steps of 100 carry the animation forward
// before rendering; without a driver no steps are taken.
QImage paintCard(IslandStyle style, bool selected, bool hovered, bool reduce, kittest::SteppedDriver* driver = nullptr)
{
    StyleCard card(style, selected, {});
    card.resize(110, card.sizeHint().height());
    if (hovered)
        enter(&card);
    for (int i = 0; driver && i < 4; ++i)
        driver->step(100);
    (void)reduce;
    return kittest::render(card);
}

// The weights sum to 1, so black gives 0 and white gives 1. The channels are used as stored,
// without undoing gamma, which suffices for telling lighter from darker.
double luminance(const QColor& c)
{
    return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
}

} // namespace

TEST_F(IslandLookCardsTest, StyleCardsDrawTheirStyleAtScaleTwo)
{
    // The island spans x 20…90 and y 11…41 of a 110-wide card; the preview x 5…105 and y 4…68.
    const QImage classic = paintCard(IslandStyle::classic, false, false, false);
    // The sample is the island's centre: (20 + 90) / 2 = 55 and (11 + 41) / 2 = 26.
    EXPECT_TRUE(kittest::near(kittest::pixelAt(classic, 55, 26), Qt::black));

    const QImage glass = paintCard(IslandStyle::glass, false, false, false);
    const QColor rimTop = kittest::pixelAt(glass, 55, 11);
    // The island ends at y 41, so 40.75 falls in its last row of device pixels at scale two: 40.75
    // × 2 = 81.5, row 81 of rows that end before 82.
    const QColor rimBottom = kittest::pixelAt(glass, 55, 40.75);
    EXPECT_GT(luminance(rimTop), luminance(rimBottom) + 0.2);
    // The glass lets the backdrop through, unlike black.
    EXPECT_GT(luminance(kittest::pixelAt(glass, 55, 26)), 0.05);

    const QImage ios = paintCard(IslandStyle::ios, false, false, false);
    // y 43.5 lies 2.5 below the island's bottom edge, where the ios shadow darkens the backdrop
    // and classic leaves it lighter.
    EXPECT_LT(luminance(kittest::pixelAt(ios, 55, 43.5)), luminance(kittest::pixelAt(classic, 55, 43.5)) - 0.05);

    const QImage selected = paintCard(IslandStyle::frosted, true, false, false);
    // The sample sits just inside the preview's left edge at x 5, halfway down at (4 + 68) / 2 =
    // 36, where the selection border runs.
    EXPECT_TRUE(kittest::near(kittest::pixelAt(selected, 5.5, 36), Brand::orange(), 10));
    const QImage plain = paintCard(IslandStyle::frosted, false, false, false);
    // The tolerance is wider than in the positive check above, so even a colour that is only
    // roughly orange counts as a border and fails.
    EXPECT_FALSE(kittest::near(kittest::pixelAt(plain, 5.5, 36), Brand::orange(), 40));
}

TEST_F(IslandLookCardsTest, AHoveredStyleCardGrowsExceptUnderReducedMotion)
{
    kittest::SteppedDriver driver;
    // Installed before the first card is painted, so the hover animation advances by the steps in
    // paintCard and not by real time.
    driver.install();
    const QImage rest = paintCard(IslandStyle::classic, false, false, false, &driver);
    const QImage hovered = paintCard(IslandStyle::classic, false, true, false, &driver);
    // The preview's left edge moves out of the bleed margin and a shadow falls below it.
    EXPECT_LT(kittest::pixelAt(rest, 4.25, 36).alpha(), 10);
    // x 4.25 is 0.75 outside the resting edge at x 5: nearly clear at rest, covered once the
    // preview has grown.
    EXPECT_GT(kittest::pixelAt(hovered, 4.25, 36).alpha(), 200);
    // y 71 is 3 below the preview's bottom edge at y 68, so what shows here is the shadow.
    EXPECT_GT(kittest::pixelAt(hovered, 30, 71).alpha(), 10);

    // Cards learn of reduced motion through the kit hook that reads this member, so it must be set
    // before the next card is painted.
    reduceMotion = true;
    const QImage still = paintCard(IslandStyle::classic, false, true, true, &driver);
    // The limit is looser than the 10 used at rest because the hover shadow is still drawn and may
    // tint this pixel; only the grown preview would make it nearly opaque.
    EXPECT_LT(kittest::pixelAt(still, 4.25, 36).alpha(), 200);
    EXPECT_GT(kittest::pixelAt(still, 30, 71).alpha(), 10);
    const QImage stillRest = paintCard(IslandStyle::classic, false, false, true, &driver);
    // The hover border is darker than the resting one.
    EXPECT_LT(luminance(kittest::pixelAt(still, 5.25, 36)), luminance(kittest::pixelAt(stillRest, 5.25, 36)) - 0.01);
    driver.uninstall();
}

// MARK: background card

TEST_F(IslandLookCardsTest, FileNameFollowsTheKindAndTheRecordedName)
{
    struct Case {
        const char* name;
        BackgroundConfig config;
        BackgroundKind kind;
        std::optional<QString> expected;
    };
    // The image has a recorded name and the video does not, so this one config covers the recorded
    // name, the fallback to the stored file, and kind none ignoring both files.
    BackgroundConfig both;
    both.imageFile = QStringLiteral("image-1.png");
    both.imageName = QStringLiteral("Beach.png");
    both.videoFile = QStringLiteral("video-2.mov");
    BackgroundConfig nameOnly;
    nameOnly.imageName = QStringLiteral("Gone.png");
    const std::vector<Case> cases = {
        { "none gives nothing", both, BackgroundKind::none, std::nullopt },
        { "the recorded name", both, BackgroundKind::image, QStringLiteral("Beach.png") },
        { "no recorded name: the stored file", both, BackgroundKind::video, QStringLiteral("video-2.mov") },
        { "a name without a file gives nothing", nameOnly, BackgroundKind::image, std::nullopt },
        { "nothing chosen", BackgroundConfig {}, BackgroundKind::video, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BackgroundCard::fileName(c.config, c.kind), c.expected);
    }
}

TEST_F(IslandLookCardsTest, SliderTextsRoundAndCut)
{
    // Strength is rounded: 0.994 is 99.4 and gives 99. 0.125 is exact in binary, so 12.5 is a true
    // tie and pins rounding up to 13.
    const std::vector<std::pair<double, QString>> strengths = {
        { 0.45, "45%" }, { 0.1, "10%" }, { 0.125, "13%" }, { 1, "100%" }, { 0.994, "99%" }
    };
    for (const auto& [v, text] : strengths)
        EXPECT_EQ(BackgroundCard::strengthText(v), text) << v;
    // Blur is cut, not rounded: 19.9 gives 19 and 0.5 gives 0.
    const std::vector<std::pair<double, QString>> blurs = { { 19.9, "19 pt" }, { 0, "0 pt" }, { 20, "20 pt" }, { 0.5, "0 pt" } };
    for (const auto& [v, text] : blurs)
        EXPECT_EQ(BackgroundCard::blurText(v), text) << v;
}

TEST_F(IslandLookCardsTest, KindNoneShowsOnlyTheKindRow)
{
    SettingsModel& m = shown();
    m.refresh();
    BackgroundCard card(m);
    card.resize(560, card.sizeHint().height());
    // isVisible is false for a child of a hidden parent, so without showing the card the check
    // that the details appear could not pass.
    card.show();
    EXPECT_EQ(card.kindPicker()->selectedIndex(), 0);
    EXPECT_FALSE(card.details()->isVisible());

    card.kindPicker()->segment(1)->click();
    EXPECT_EQ(m.background().kind, BackgroundKind::image);
    EXPECT_TRUE(card.details()->isVisible());
    EXPECT_EQ(card.nameLabel()->text(), QStringLiteral("还没选文件"));
    EXPECT_EQ(card.chooseButton()->text(), QStringLiteral("选择文件…"));
    EXPECT_EQ(card.hintLabel()->text(), QStringLiteral("PNG / JPG / HEIC / GIF"));
    EXPECT_FALSE(card.previewButton()->isEnabled());
    ASSERT_TRUE(card.thumb()->symbol());
    card.previewButton()->click();
    // The button is disabled while no file is chosen, so the click must not start a preview on the
    // island.
    EXPECT_FALSE(island->previewUntil);
}

TEST_F(IslandLookCardsTest, SwitchingKindsKeepsBothFilesAndThePreviewHoldsTheIslandOpen)
{
    BackgroundConfig stored;
    stored.kind = BackgroundKind::image;
    stored.imageFile = QStringLiteral("image-1.png");
    stored.imageName = QStringLiteral("Beach.png");
    stored.videoFile = QStringLiteral("video-2.mov");
    stored.videoName = QStringLiteral("Waves.mov");
    prefs.setBackground(stored);
    SettingsModel& m = shown();
    m.refresh();
    BackgroundCard card(m);
    EXPECT_EQ(card.nameLabel()->text(), QStringLiteral("Beach.png"));
    EXPECT_EQ(card.chooseButton()->text(), QStringLiteral("换一个…"));

    // Changing the kind only selects which stored file is shown; the image entry is checked below
    // to survive the switch.
    card.kindPicker()->segment(2)->click();
    EXPECT_EQ(card.nameLabel()->text(), QStringLiteral("Waves.mov"));
    EXPECT_EQ(card.hintLabel()->text(), QStringLiteral("MP4 / MOV，静音循环"));
    EXPECT_EQ(prefs.background().imageFile, stored.imageFile);
    ASSERT_TRUE(card.previewButton()->isEnabled());
    card.previewButton()->click();
    // The island is held open until 4 past the fixture's clock, which stands still here, so the
    // end can be compared exactly.
    EXPECT_EQ(island->previewUntil, now + 4);

    island->alive = false;
    // Clears the end time left by the first click; otherwise the last check would see that value
    // and not the effect of the second click.
    island->previewUntil.reset();
    card.previewButton()->click();
    EXPECT_FALSE(island->previewUntil);
}

TEST_F(IslandLookCardsTest, SlidersStoreThroughTheModelAndTheThumbnailFollowsTheStrength)
{
    BackgroundConfig stored;
    stored.kind = BackgroundKind::image;
    stored.imageFile = QStringLiteral("image-1.png");
    prefs.setBackground(stored);
    SettingsModel& m = shown();
    m.refresh();
    QImage white(40, 20, QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::white);
    // This test writes no image file, so the picture is handed to the model directly.
    m.setBackgroundThumb(white);
    BackgroundCard card(m);
    EXPECT_FALSE(card.thumb()->symbol());

    // Changes the strength through the model and renders the same thumbnail again, so the existing
    // card has to follow. The last call leaves 0.1 in place, which the slider text and stored
    // value below depend on.
    const auto thumbAt = [&](double strength) {
        m.setBackgroundStrength(strength);
        QImage image = kittest::render(*card.thumb());
        return kittest::pixelAt(image, 60, 24);
    };
    EXPECT_TRUE(kittest::near(thumbAt(1), Qt::white));
    const QColor faint = thumbAt(0.1);
    // 255 × 0.1 = 25.5, so about 26, with 4 either way for rounding in the blend.
    EXPECT_NEAR(faint.red(), 26, 4); // 10 % white over the black plate
    EXPECT_EQ(card.strengthSlider()->text(), QStringLiteral("10%"));
    EXPECT_DOUBLE_EQ(prefs.background().strength, 0.1);

    m.setBackgroundBlur(19.9);
    EXPECT_EQ(card.blurSlider()->text(), QStringLiteral("19 pt"));
}

TEST_F(IslandLookCardsTest, FileNamesShowAsOneLineOfPlainText)
{
    // Each control character becomes one space and runs are not merged: the newline gives one
    // space, the return and tab give two.
    EXPECT_EQ(BackgroundCard::displayName(QStringLiteral("a\nb\r\tc.png")), QStringLiteral("a b  c.png"));
    // U+202E reverses the text after it, so this name would be drawn as if it ended in "exe.png".
    // Dropping the character shows the real ending.
    EXPECT_EQ(BackgroundCard::displayName(QStringLiteral("photo\u202Egnp.exe")), QStringLiteral("photognp.exe"));
    // The right-to-left mark U+200F is kept: it only sets direction for names in such scripts and
    // does not reverse the letters.
    EXPECT_EQ(BackgroundCard::displayName(QStringLiteral("\u200Fصورة.png")), QStringLiteral("\u200Fصورة.png"));
    // Markup comes back unchanged, so the label that shows the name has to treat it as plain text.
    EXPECT_EQ(BackgroundCard::displayName(QStringLiteral("<b>x</b>.png")), QStringLiteral("<b>x</b>.png"));
}

TEST_F(IslandLookCardsTest, AFailedImportShowsItsMessageAndKeepsTheOldFile)
{
    // A data folder that is a plain file: the copy's folder cannot be made, whoever runs the test.
    testsupport::TempDir data;
    QFile blocker(QString::fromStdString(data.file("root")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Must be in place before the click below, since the import works out its target folder from
    // this variable.
    testsupport::EnvGuard root("TARNLIGHT_DATA_ROOT", blocker.fileName().toStdString());
    BackgroundConfig stored;
    stored.kind = BackgroundKind::image;
    stored.imageFile = QStringLiteral("image-1.png");
    stored.imageName = QStringLiteral("Beach.png");
    prefs.setBackground(stored);
    QFile source(QString::fromStdString(dir.file("new.png")));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write("png");
    source.close();
    // The answer the fixture's file chooser gives when the card asks for a file.
    chosenFile = source.fileName();

    SettingsModel& m = shown();
    m.refresh();
    BackgroundCard card(m);
    card.chooseButton()->click();
    EXPECT_EQ(chosenKinds, std::vector<BackgroundKind> { BackgroundKind::image });
    // The message may arrive after the click has returned, so this keeps the event loop running
    // until it appears or the wait times out.
    QTRY_VERIFY(!card.messageLabel()->text().isEmpty());
    // Only the beginning is compared, because the reason after it can differ between systems.
    EXPECT_TRUE(card.messageLabel()->text().startsWith(QStringLiteral("复制文件失败：")));
    EXPECT_EQ(prefs.background().imageFile, stored.imageFile);
    EXPECT_EQ(card.nameLabel()->text(), QStringLiteral("Beach.png"));
}

TEST_F(IslandLookCardsTest, TheFooterNamesTheRealBackgroundFolder)
{
    testsupport::TempDir data;
    // Held in an optional so that the first override can be ended in the middle of the test and a
    // second one started.
    std::optional<testsupport::EnvGuard> root;
    root.emplace("TARNLIGHT_DATA_ROOT", data.path());
    const QString footer = BackgroundCard::footer();
    EXPECT_TRUE(footer.contains(QDir::cleanPath(QString::fromStdString(data.path())) + QStringLiteral("/background/")))
        << footer.toStdString();
    EXPECT_FALSE(footer.contains(QStringLiteral("Library/Application Support")));

    // Ends the first override before HOME changes. The new data root then lies inside the new home
    // folder, so the footer has to shorten that part to "~".
    root.reset();
    testsupport::EnvGuard home("HOME", data.path());
    root.emplace("TARNLIGHT_DATA_ROOT", data.path() + "/brightmoor-data");
    EXPECT_TRUE(BackgroundCard::footer().contains(QStringLiteral("~/brightmoor-data/background/")))
        << BackgroundCard::footer().toStdString();
}

// MARK: keyboard and screenshots

TEST_F(IslandLookCardsTest, EveryControlIsReachedByTabAndWorksFromTheKeyboard)
{
    BackgroundConfig stored;
    // Kind image shows the detail rows and a stored file enables the preview button; without both,
    // some of the expected controls could not take focus.
    stored.kind = BackgroundKind::image;
    stored.imageFile = QStringLiteral("image-1.png");
    prefs.setBackground(stored);
    SettingsModel& m = shown();
    m.refresh();
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    // Adding the cards to the window's layout makes them its children, so they are deleted with
    // the window, which goes before the model they refer to.
    auto* look = new IslandLookCard(m);
    auto* style = new IslandStyleCard(m);
    auto* background = new BackgroundCard(m);
    column->addWidget(look);
    column->addWidget(style);
    column->addWidget(background);
    window.resize(980, 1100);
    window.show();
    // focusWidget gives null while no window of the application is active, and the walk below
    // sends its keys to that widget.
    QApplication::setActiveWindow(&window);

    std::vector<QWidget*> expected = { look->resetButton(), look->shapePicker()->segment(0), look->shapePicker()->segment(1),
        look->shapePicker()->segment(2), look->materialMenu() };
    for (StyleCard* card : style->picker()->cards())
        expected.push_back(card);
    expected.push_back(style->hoverGlowSwitch());
    for (int i = 0; i < 3; ++i)
        expected.push_back(background->kindPicker()->segment(i));
    expected.push_back(background->chooseButton());
    // Focus goes to the QSlider inside the labelled slider, so the inner widget is the one to look
    // for.
    expected.push_back(background->strengthSlider()->slider());
    expected.push_back(background->blurSlider()->slider());
    expected.push_back(background->previewButton());

    std::vector<QWidget*> reached;
    look->resetButton()->setEnabled(true); // disabled buttons take no focus; this one is checked by clicks
    look->resetButton()->setFocus();
    // There are 17 expected controls. The walk stops once they have all been seen, and the limit
    // of 40 ends it when one is never reached. Other focus stops and repeats are passed over, and
    // the order is not checked.
    for (std::size_t i = 0; i < 40 && reached.size() < expected.size(); ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (std::find(expected.begin(), expected.end(), focus) != expected.end()
            && std::find(reached.begin(), reached.end(), focus) == reached.end())
            reached.push_back(focus);
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    for (QWidget* w : expected)
        EXPECT_NE(std::find(reached.begin(), reached.end(), w), reached.end()) << w->metaObject()->className();

    // Space presses a style card; arrows move a slider one step.
    QTest::keyClick(style->picker()->cards()[1], Qt::Key_Space);
    EXPECT_EQ(m.style(), IslandStyle::frosted);
    background->strengthSlider()->slider()->setFocus();
    QTest::keyClick(background->strengthSlider()->slider(), Qt::Key_Right);
    // The stored config sets no strength, so the slider starts at the default and one step to the
    // right has to land on 0.5.
    EXPECT_NEAR(prefs.background().strength, 0.5, 1e-9);
}

TEST_F(IslandLookCardsTest, ScreenshotsOfTheLookSection)
{
    BackgroundConfig stored;
    stored.kind = BackgroundKind::image;
    stored.imageFile = QStringLiteral("image-1.png");
    // Long on purpose for the picture: it shows how the file name row copes with more text than a
    // usual name.
    stored.imageName = QStringLiteral("A rather long holiday picture from the beach at sunset.png");
    prefs.setBackground(stored);
    prefs.setStyle(IslandStyle::glass);
    SettingsModel& m = shown();
    m.refresh();
    QImage sunset(160, 90, QImage::Format_ARGB32_Premultiplied);
    sunset.fill(QColor(240, 150, 90));
    m.setBackgroundThumb(sunset);
    for (ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
        QWidget section;
        // Makes the section paint the palette's window colour set below, so the pictures get a
        // solid background for each scheme.
        section.setAutoFillBackground(true);
        QPalette palette = section.palette();
        palette.setColor(QPalette::Window, scheme == ColorScheme::dark ? QColor(30, 30, 34) : QColor(236, 236, 240));
        section.setPalette(palette);
        auto* column = new QVBoxLayout(&section);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(16);
        column->addWidget(new IslandLookCard(m));
        column->addWidget(new IslandStyleCard(m));
        column->addWidget(new BackgroundCard(m));
        setSettingsContext(&section, { scheme, false, nullptr });
        // totalHeightForWidth gives the height needed once texts wrap at 980, and -1 when nothing
        // in the layout depends on width; taking the larger value handles both.
        section.resize(980, std::max(section.sizeHint().height(), section.layout()->totalHeightForWidth(980)));
        section.show();
        QImage image = kittest::render(section);
        ASSERT_TRUE(image.save(artefact(scheme == ColorScheme::dark ? QStringLiteral("island-look-980-dark.png")
                                                                   : QStringLiteral("island-look-980-light.png"))));
        // Rendering is at scale two: 980 × 2 = 1960.
        EXPECT_EQ(image.width(), 1960);
    }
}
