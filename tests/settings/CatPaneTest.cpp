#include "settings/CatPane.h"

#include "SettingsModelFixture.h"
#include "cat/CatPreview.h"
#include "cat/CatRig.h"
#include "foundation/L10n.h"
#include "island/IslandBackdrop.h"
#include "island/IslandCat.h"
#include "island/IslandFixture.h"
#include "settings/IslandCards.h"
#include "settings/IslandSettingsLink.h"
#include "settings/kit/BrandSwitch.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/KitServices.h"

#include <QLayout>
#include <QTest>

namespace {

// The model over a fake island, with the kit's sounds recorded and motion reduced, so hover changes
// land at once.
class CatPaneTest : public SettingsModelFixture {
protected:
    CatPaneTest()
    {
        L10n::set(AppLanguage::en);
        KitServices s = KitServices::standard();
        s.sound = [this](const QString& name, float, double) { sounds << name; };
        s.reduceMotion = [] { return true; };
        s.uptime = [this] { return now; };
        kit = std::make_unique<KitServices::Scope>(std::move(s));
    }
    ~CatPaneTest() override { L10n::set(before); }

    AppLanguage before = L10n::choice();
    QStringList sounds;
    std::unique_ptr<KitServices::Scope> kit;
};

}

// The mood stays on the island for 8 s of the island's clock: the uptime, or the promo film's clock
// while the film records. Without an island the click only refreshes.
TEST_F(CatPaneTest, SetCatStateForcesTheMoodForEightSecondsOnTheIslandsClock)
{
    struct Case {
        const char* name;
        bool island;
        std::optional<double> promo;
        std::optional<CatState> state;
        std::optional<CatState> forced;
        double until;
    };
    const std::vector<Case> cases = {
        { "uptime", true, std::nullopt, CatState::error, CatState::error, 1008 },
        { "promo clock", true, 40.5, CatState::error, CatState::error, 48.5 },
        { "no mood", true, std::nullopt, std::nullopt, std::nullopt, 1008 },
        { "no island", false, std::nullopt, CatState::error, std::nullopt, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        island = std::make_shared<FakeSettingsIsland>();
        island->alive = c.island;
        island->promoClock = c.promo;
        island->cat = CatState::sleeping;
        SettingsModel& m = make();
        island->cat = CatState::music; // what the refresh after the click finds
        m.setCatState(c.state);
        EXPECT_EQ(island->forcings, c.island ? 1 : 0);
        EXPECT_EQ(island->forcedCat, c.forced);
        EXPECT_DOUBLE_EQ(island->forcedUntil, c.until);
        EXPECT_EQ(m.catFace(), c.island ? CatState::music : CatState::fishing) << "refreshed after the click";
    }
}

TEST_F(CatPaneTest, ASecondClickWithinTheEightSecondsRestartsThem)
{
    SettingsModel& m = make();
    m.setCatState(CatState::error);
    advance(3);
    m.setCatState(CatState::busy);
    EXPECT_EQ(island->forcedCat, CatState::busy);
    EXPECT_DOUBLE_EQ(island->forcedUntil, 1011);
}

// The link writes the island's own state and moves the notch cat at once, with motion on; an island
// that went away takes nothing.
namespace {

// Developer tools whose promo clock the test sets.
class Promo final : public DevToolsPort {
public:
    std::optional<double> time;
    void debug(IslandController&, const QString&) override { }
    void publishGeometry(IslandController&) override { }
    void pollCommands(IslandController&) override { }
    bool suppressLive() override { return false; }
    std::optional<double> promoTime() override { return time; }
    void promoCapture(IslandController&, double) override { }
    bool promoOn() override { return false; }
    void startPromo(IslandController&, const QString&, double) override { }
};

}

// The preview stage takes backdrop stills only from the model's island: the link names its sender.
TEST_F(CatPaneTest, TheIslandLinkNamesItsBackdropAsTheStillsSender)
{
    IslandFixture fixture;
    auto chrome = testsupport::quietChrome(&fixture.center);
    IslandController::Environment parts = fixture.env();
    parts.chrome = chrome;
    auto controller = fixture.island(std::move(parts));
    IslandSettingsLink link(controller.get());
    EXPECT_EQ(link.backdropObject(), &chrome->backdrop());
    controller.reset();
    EXPECT_EQ(link.backdropObject(), nullptr) << "an island that went away names no sender";
}

TEST_F(CatPaneTest, TheIslandLinkForcesTheMoodAndSetsTheNotchRig)
{
    IslandFixture fixture;
    auto chrome = testsupport::quietChrome(&fixture.center);
    auto promo = std::make_shared<Promo>();
    IslandController::Environment parts = fixture.env();
    parts.chrome = chrome;
    parts.devtools = promo;
    auto controller = fixture.island(std::move(parts));
    // The classic look with the cat on, at 1×: the chrome makes its rig.
    chrome->apply(*controller, IslandStyle::classic, false, true, true, 1);
    ASSERT_TRUE(chrome->catRig());
    IslandSettingsLink link(controller.get());

    EXPECT_EQ(link.promoTime(), std::nullopt);
    promo->time = 12;
    EXPECT_EQ(link.promoTime(), 12.0);

    controller->requests().take(controller->now());
    link.forceCatState(CatState::error, 1008);
    EXPECT_EQ(controller->cat().forcedCatState(), CatState::error);
    EXPECT_DOUBLE_EQ(controller->cat().forcedUntil(), 1008);
    EXPECT_EQ(chrome->catRig()->state(), CatState::error);
    EXPECT_TRUE(controller->requests().asked().has(Need::look)) << "the moved notch cat asks for a frame";

    link.forceCatState(std::nullopt, 1010);
    EXPECT_EQ(controller->cat().forcedCatState(), std::nullopt);
    EXPECT_EQ(chrome->catRig()->state(), CatState::fishing) << "no mood shows the idle cat";

    // Without a rig beside the notch (the cat switched off in the look) only the state is written.
    chrome->apply(*controller, IslandStyle::classic, false, true, false, 1);
    ASSERT_FALSE(chrome->catRig());
    link.forceCatState(CatState::happy, 1020);
    EXPECT_EQ(controller->cat().forcedCatState(), CatState::happy);

    controller.reset();
    EXPECT_FALSE(link.present());
    link.forceCatState(CatState::error, 2000); // nothing to write to, and no crash
    EXPECT_EQ(link.promoTime(), std::nullopt);
}

TEST_F(CatPaneTest, TheGalleryShowsElevenMoodsInOrderAndMarksTheIslandsMood)
{
    island->cat = CatState::waiting;
    SettingsModel& m = make();
    CatGallery gallery(m);
    EXPECT_TRUE(gallery.tiles().empty()) << "tiles come when the gallery first shows";
    gallery.resize(600, 400);
    gallery.show();
    ASSERT_EQ(gallery.tiles().size(), 11u);

    const std::vector<std::pair<CatState, QString>> expected = {
        { CatState::working, "Working···" },
        { CatState::busy, "Busy···" },
        { CatState::waiting, "Waiting···" },
        { CatState::fishing, "Slacking···" },
        { CatState::music, "Listening···" },
        { CatState::sleeping, "Sleeping···" },
        { CatState::happy, "Happy" },
        { CatState::error, "Error" },
        { CatState::eating, "Snacking···" },
        { CatState::message, "Reading···" },
        { CatState::focusing, "Focusing···" },
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const CatTile* tile = gallery.tiles()[i];
        EXPECT_EQ(tile->state(), expected[i].first);
        EXPECT_EQ(tile->titleLabel()->text(), expected[i].second);
        EXPECT_EQ(tile->current(), expected[i].first == CatState::waiting);
        EXPECT_GE(tile->height(), int(CatTile::minimumHeight));
    }
    EXPECT_EQ(gallery.tiles()[0]->triggerLabel()->text(), QStringLiteral("One session is running"));

    // 600 wide, less the bleed on both sides: four columns of at least 128 with 10 between.
    EXPECT_EQ(CatGallery::columns(600 - 2 * CatGallery::bleed()), 4);
    EXPECT_EQ(gallery.tiles()[4]->geometry().left(), gallery.tiles()[0]->geometry().left());
    EXPECT_GT(gallery.tiles()[4]->geometry().top(), gallery.tiles()[0]->geometry().bottom());
    EXPECT_GE(gallery.tiles()[0]->geometry().left(), CatTile::shadowReach()) << "room for the shadow";

    // A click forces the mood; the mark follows the island once the model has refreshed.
    QTest::mouseClick(gallery.tiles()[7], Qt::LeftButton);
    EXPECT_EQ(island->forcedCat, CatState::error);
    island->cat = CatState::error;
    m.refresh();
    EXPECT_TRUE(gallery.tiles()[7]->current());
    EXPECT_FALSE(gallery.tiles()[2]->current());
}

TEST_F(CatPaneTest, WithoutAnIslandFishingIsMarkedAndAClickOnlyRefreshes)
{
    island->alive = false;
    SettingsModel& m = make();
    CatGallery gallery(m);
    gallery.build();
    for (const CatTile* tile : gallery.tiles())
        EXPECT_EQ(tile->current(), tile->state() == CatState::fishing) << CatStates::rawValue(tile->state()).toStdString();
    gallery.tiles()[7]->click();
    EXPECT_EQ(island->forcings, 0);
}

TEST_F(CatPaneTest, TheCatSwitchStoresOnceAndTheHeroCheers)
{
    island->cat = CatState::sleeping;
    SettingsModel& m = make();
    CatPane pane(m);
    EXPECT_EQ(pane.heroTitle()->text(), QStringLiteral("Now: Sleeping"));
    EXPECT_EQ(pane.heroCat()->state(), CatState::sleeping);
    ASSERT_TRUE(pane.catSwitch()->isOn());

    QStringList areas;
    QObject owner;
    center.addObserver(Prefs::didChange, &owner,
        [&areas](const Notification& n) { areas << n.userInfo.value(QStringLiteral("change")).toString(); });
    pane.catSwitch()->click();
    EXPECT_EQ(areas, QStringList { "pet" });
    EXPECT_FALSE(prefs.catOn());
    EXPECT_FALSE(pane.catSwitch()->isOn());
    EXPECT_EQ(sounds, QStringList { "ui.off" });
    EXPECT_EQ(pane.heroTitle()->text(), QStringLiteral("Now: Happy")) << "the cheer";
    EXPECT_EQ(pane.heroCat()->state(), CatState::happy);

    advance(1.1);
    EXPECT_EQ(pane.heroTitle()->text(), QStringLiteral("Now: Sleeping"));
}

TEST_F(CatPaneTest, TheCatsKeepTheirFramesAndThePetCardComesFromItsFactory)
{
    SettingsModel& m = make();
    // A settings window made by an earlier test leaves the standard factories installed.
    IslandCards::setFactory(IslandCard::desktopPet, {});
    {
        CatPane pane(m);
        EXPECT_EQ(pane.heroCatFrame()->size(), QSize(108, 80));
        EXPECT_EQ(pane.heroCat()->size(), QSize(107, 76)) << "1.4 × 76, rounded up";
        EXPECT_EQ(pane.petCard(), nullptr);
    }
    // A cat without a rig (no height to draw at) still holds its place.
    CatPreview empty(CatState::happy, 0);
    EXPECT_EQ(empty.rig(), nullptr);

    IslandCards::setFactory(IslandCard::desktopPet, [](SettingsModel&, QWidget* parent) { return new QWidget(parent); });
    CatPane pane(m);
    EXPECT_NE(pane.petCard(), nullptr);
    IslandCards::setFactory(IslandCard::desktopPet, {});
}

// The current mood's tile wears an orange rim inside its plate; the others a faint white one.
TEST_F(CatPaneTest, TheCurrentTileIsRimmedInOrange)
{
    CatTile current(CatState::error, true, {});
    CatTile other(CatState::busy, false, {});
    for (CatTile* tile : { &current, &other }) {
        tile->resize(140, tile->heightForWidth(140));
        QImage image(tile->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        tile->render(&image);
        const QColor rim = image.pixelColor(1, tile->height() / 2);
        const QColor inside = image.pixelColor(10, tile->height() / 2);
        SCOPED_TRACE(CatStates::rawValue(tile->state()).toStdString());
        EXPECT_NEAR(inside.red(), 150, 15) << "black at about 0.4 over white";
        if (tile->current()) {
            EXPECT_GT(rim.red(), 170);
            EXPECT_GT(rim.red() - rim.blue(), 80);
        } else {
            EXPECT_NEAR(rim.red(), rim.blue(), 3);
        }
    }
}

// The live cat repaints only its own rectangle; there the tile fills flat rectangles instead of its
// rounded plate, and the pixels must be those the whole plate gives, hovered or not, current or not.
TEST_F(CatPaneTest, ATilePaintsTheSamePixelsUnderItsCatAsItsWholePlateDoes)
{
    struct Case {
        const char* name;
        bool current;
        bool hovered;
        QColor below;
    };
    const std::vector<Case> cases = {
        { "plain over white", false, false, Qt::white },
        { "current over grey", true, false, QColor(128, 128, 128) },
        { "hovered over a translucent card", false, true, QColor(40, 90, 160, 200) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CatTile tile(CatState::working, c.current, {});
        tile.resize(140, tile.heightForWidth(140));
        if (c.hovered) {
            QEvent enter(QEvent::Enter);
            QCoreApplication::sendEvent(&tile, &enter);
            ASSERT_DOUBLE_EQ(tile.hoverAmount(), 1);
        }
        tile.layout()->activate();
        const QRect cat(tile.catFrame()->mapTo(&tile, QPoint()), tile.catFrame()->size());
        ASSERT_TRUE(QRegion(cat).subtracted(tile.flatPlate()).isEmpty()) << "the cat lies on the flat plate";

        auto image = [&](const QColor& color) {
            QImage image(tile.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(color);
            return image;
        };
        auto paint = [&](const QRegion& area) {
            QImage image(tile.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(c.below);
            // The area lands where it lies on the tile.
            tile.render(&image, area.boundingRect().topLeft(), area, QWidget::DrawWindowBackground);
            return image;
        };
        const QImage whole = paint(QRegion(tile.rect()));
        // Two cats' worth of rectangles, as one repaint of the window brings them.
        const QRegion catArea = QRegion(cat.adjusted(0, 0, -40, 0)) | QRegion(cat.adjusted(40, 10, 0, 0));
        const QImage parts = paint(catArea);
        for (const QRect& r : catArea)
            EXPECT_EQ(parts.copy(r), whole.copy(r));
        // Something was painted there: not the bare image.
        EXPECT_NE(parts.pixel(cat.topLeft() + QPoint(10, 10)), image(c.below).pixel(0, 0));
        // A repaint reaching the rim takes the whole plate's path: the rim is there.
        const QImage edge = paint(QRegion(tile.rect().adjusted(0, 0, 0, -tile.height() / 2)));
        EXPECT_EQ(edge.copy(0, 0, tile.width(), 3), whole.copy(0, 0, tile.width(), 3));
    }
}
