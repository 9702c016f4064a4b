/*
 * Tests the desktop pet card inside the real cat page, over a real pet that is given a fake window
 * and a fixed environment. A factory hands the page a card built on the fixture's pet, so the pet
 * has to exist before the page opens. Clicks on the card go to the pet, and the pet's
 * announcements come back through the default notification centre, where the fixture counts them.
 * The tests compare the card's controls, the pet's file, the fake window and the number of posts
 * and saves.
 */
#include "settings/DesktopPetCard.h"

#include "SettingsModelFixture.h"
#include "cat/DesktopPet.h"
#include "foundation/L10nScope.h"
#include "platform/layers/MediaClock.h"
#include "settings/CatPane.h"
#include "settings/IslandCards.h"
#include "settings/kit/BrandSwitch.h"
#include "settings/kit/KitServices.h"
#include "settings/kit/PillPicker.h"
#include "support/Tools.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTest>

namespace {

// Keeps what the pet sets on it and shows nothing on screen. It starts at (100, 100) with the size
// the pet asked for, and tests read its fields directly.
class FakePetWindow final : public PetWindow {
public:
    RectF rect;
    bool ignores = false;
    bool presented = false;

    explicit FakePetWindow(SizeF size)
        : rect { 100, 100, size.width, size.height }
    {
    }
    RectF frame() const override { return rect; }
    void setFrame(const RectF& frame) override { rect = frame; }
    std::optional<QString> screenID() const override { return QStringLiteral("eDP-1"); }
    bool ignoresMouse() const override { return ignores; }
    void setIgnoresMouse(bool on) override { ignores = on; }
    bool exposed() const override { return true; }
    void present(const layers::LayerPtr&) override { presented = true; }
    void close() override { }
};

// The card inside the real cat page, over a pet with a fake window that posts to the default centre as
// the program's pet does. Every announcement and save is counted.
class DesktopPetCardTest : public SettingsModelFixture {
protected:
    DesktopPetCardTest()
    {
        KitServices s = KitServices::standard();
        s.sound = [](const QString&, float, double) {};
        s.reduceMotion = [] { return true; };
        kit = std::make_unique<KitServices::Scope>(std::move(s));
        NotificationCenter::defaultCenter().addObserver(
            DesktopPet::didChange, &owner, [this](const Notification&) { ++posts; });
        // The pet is looked up when the page asks for its card, not now, so registering the
        // factory before makePet() is fine.
        IslandCards::setFactory(IslandCard::desktopPet,
            [this](SettingsModel&, QWidget* parent) -> QWidget* { return new DesktopPetCard(*pet, parent); });
    }
    ~DesktopPetCardTest() override
    {
        // The page and its card were built over the pet, so they go first, while it still exists.
        host.reset();
        // The factory outlives this fixture and its lambda captures this, so it has to be replaced
        // before the fixture is gone.
        IslandCards::setFactory(IslandCard::desktopPet, {});
    }

    void makePet(DesktopPetFile file = {})
    {
        stored = file;
        DesktopPet::Environment env;
        // The pet loads from stored, while saves are collected in a separate list and don't flow
        // back into it.
        env.load = [this] { return stored; };
        env.save = [this](const DesktopPetFile& f) { saves.push_back(f); };
        env.makeWindow = [this](SizeF size) {
            auto w = std::make_unique<FakePetWindow>(size);
            // The pet owns the window; the fixture keeps a plain pointer to look at it, valid only
            // as long as the pet keeps the window.
            window = w.get();
            return w;
        };
        env.screens = [] {
            // The one screen carries the same id that the fake window reports.
            return std::vector<PetScreen> { { QStringLiteral("eDP-1"), { 0, 0, 1512, 982 }, { 0, 0, 1512, 952 } } };
        };
        env.mainScreen = [] { return std::optional<std::size_t>(0); };
        env.uptime = [] { return 100.0; };
        // The middle of the range stands in for a random number: between 2 and 6 it gives 4, so
        // placement and timing repeat exactly.
        env.uniform = [](double low, double high) { return (low + high) / 2; };
        env.reduceMotion = [] { return true; };
        env.screenFlags = [] { return DesktopPet::ScreenFlags {}; };
        env.optionHeld = [] { return false; };
        // Drops delayed work without running it, so the tests see only what the pet does at once.
        env.after = [](double, std::function<void()>) {};
        env.log = [](const QString&) {};
        // The same centre the fixture observes, so each change the pet posts there is counted.
        env.center = &NotificationCenter::defaultCenter();
        pet = std::make_unique<DesktopPet>(env);
    }

    // The cat page with the card, shown.
    DesktopPetCard& open()
    {
        // A test that needs a particular file calls makePet() first; otherwise the pet starts from
        // the default file.
        if (!pet)
            makePet();
        SettingsModel& m = make();
        host = std::make_unique<QWidget>();
        // Set on the host before the page is built, so the page finds its scheme and model from
        // the start.
        setSettingsContext(host.get(), { ColorScheme::light, true, &m });
        page = new CatPane(m, host.get());
        page->resize(700, 1400);
        host->resize(700, 1400);
        host->show();
        QCoreApplication::processEvents();
        auto* card = dynamic_cast<DesktopPetCard*>(page->petCard());
        EXPECT_NE(card, nullptr) << "the cat page holds no pet card";
        return *card;
    }

    // Asks whether the widget is hidden anywhere between itself and the page, whatever the state
    // of the window around it.
    bool shown(QWidget* w) const { return w->isVisibleTo(page); }

    std::shared_ptr<layers::ManualMediaClock> clock = std::make_shared<layers::ManualMediaClock>(10);
    // Takes the clock declared above it, so the two must stay in this order.
    layers::ScopedMediaClock scoped { clock };
    L10nScope l10n { AppLanguage::zhHans, QStringLiteral("CN"), "Europe/Berlin" };
    std::unique_ptr<KitServices::Scope> kit;
    QObject owner;
    int posts = 0;
    std::optional<DesktopPetFile> stored;
    std::vector<DesktopPetFile> saves;
    FakePetWindow* window = nullptr;
    std::unique_ptr<DesktopPet> pet;
    // Declared after the pet, so that it is also destroyed before it.
    std::unique_ptr<QWidget> host;
    CatPane* page = nullptr;
};

}

TEST_F(DesktopPetCardTest, OffShowsOnlyTheSwitchAndOnShowsThePetWithItsOptions)
{
    DesktopPetCard& card = open();
    EXPECT_FALSE(card.enabledSwitch()->isOn());
    EXPECT_FALSE(shown(card.optionRows()));
    // The counter has been running since the constructor, so this covers creating the pet as well
    // as opening the page.
    EXPECT_EQ(posts, 0) << "showing the card changed the pet";
    EXPECT_TRUE(saves.empty());

    QTest::mouseClick(card.enabledSwitch(), Qt::LeftButton);
    EXPECT_TRUE(pet->file().enabled);
    // Stops the test here if the pet isn't shown, because window is still null until the pet has
    // made one.
    ASSERT_TRUE(pet->shown());
    EXPECT_TRUE(window->presented);
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(card.enabledSwitch()->isOn());
    EXPECT_TRUE(shown(card.optionRows()));
    ASSERT_EQ(card.sizePicker()->count(), 3);
    // The fixture runs in Simplified Chinese, hence these titles.
    const QStringList titles = { "小", "中", "大" };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(card.sizePicker()->segment(i)->text(), titles[i]);
    EXPECT_EQ(card.sizePicker()->selectedIndex(), 1) << "a new pet is medium";
    EXPECT_FALSE(card.clickThroughSwitch()->isOn());

    QTest::mouseClick(card.clickThroughSwitch(), Qt::LeftButton);
    EXPECT_TRUE(pet->file().clickThrough);
    // The switch has to reach the window itself, not just the saved file.
    EXPECT_TRUE(window->ignores);
    EXPECT_TRUE(card.clickThroughSwitch()->isOn());
}

TEST_F(DesktopPetCardTest, ChoosingTheCurrentSizeChangesNothingAndAnotherResizesThePet)
{
    DesktopPetFile file;
    file.enabled = true;
    file.size = DesktopPetSize::large;
    makePet(file);
    pet->setState(CatState::fishing);
    DesktopPetCard& card = open();
    ASSERT_EQ(card.sizePicker()->selectedIndex(), 2);

    // Pressing the segment already selected must neither post nor save.
    card.sizePicker()->segment(2)->click();
    EXPECT_EQ(posts, 0);
    EXPECT_TRUE(saves.empty());

    card.sizePicker()->segment(0)->click();
    EXPECT_EQ(pet->file().size, DesktopPetSize::small);
    // Resizing may announce more than one change, so only a lower limit is checked.
    EXPECT_GE(posts, 1);
    EXPECT_EQ(card.sizePicker()->selectedIndex(), 0);
    EXPECT_NEAR(window->rect.height,
        DesktopPetGeometry::panelSize(DesktopPetSizes::height(DesktopPetSize::small)).height, 1e-9);
}

// The pet's menu changes the pet without the card: the visible card follows in place.
TEST_F(DesktopPetCardTest, HidingThePetFromItsMenuUpdatesAVisibleCard)
{
    DesktopPetFile file;
    file.enabled = true;
    makePet(file);
    pet->setState(CatState::fishing);
    DesktopPetCard& card = open();
    // Kept to compare after the change: the same pointer means that the card updated its switch in
    // place.
    BrandSwitch* toggle = card.enabledSwitch();
    ASSERT_TRUE(toggle->isOn());
    ASSERT_TRUE(shown(card.optionRows()));

    pet->hideFromMenu();
    EXPECT_FALSE(pet->shown());
    EXPECT_EQ(card.enabledSwitch(), toggle) << "the card was rebuilt";
    // No events are processed in between, so the card has to follow within the pet's own call.
    EXPECT_FALSE(toggle->isOn());
    EXPECT_FALSE(shown(card.optionRows()));
    // One change to the pet gives one tick of the card's model, not several.
    EXPECT_EQ(card.live()->tick(), 1);
}

// A notification after the card is gone reaches nothing.
TEST_F(DesktopPetCardTest, TheCardsModelGoesWithTheCard)
{
    DesktopPetCard& card = open();
    // A QPointer turns null when its object is deleted, so it can still be asked after the card is
    // gone. The card reference above can't be used past the reset.
    QPointer<DesktopPetSettingsModel> live = card.live();
    host.reset();
    EXPECT_TRUE(live.isNull());
    // The pet still posts, and the fixture's own observer counts it. A card model left registered
    // would be called here after its deletion.
    pet->setEnabled(true);
    EXPECT_EQ(posts, 1);
}

// The cat page with the pet on, in both appearances, for review.
TEST_F(DesktopPetCardTest, ScreenshotsInBothAppearances)
{
    DesktopPetFile file;
    file.enabled = true;
    makePet(file);
    pet->setState(CatState::fishing);
    DesktopPetCard& card = open();
    for (ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
        const bool dark = scheme == ColorScheme::dark;
        // The open card is switched to the other scheme through its host rather than built again,
        // and the events are processed so that the change arrives before the render.
        setSettingsContext(host.get(), { scheme, true, model.get() });
        QCoreApplication::processEvents();
        // Twice the size at a device pixel ratio of 2 gives a sharp image with the card's normal
        // layout.
        QImage image(card.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(dark ? QColor(30, 30, 30) : QColor(236, 236, 236));
        // Draws the children without the window background, so the colour filled in above stays
        // visible behind the card.
        card.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        QDir dir(QString::fromStdString(testsupport::artefactDir()));
        dir.mkpath(QStringLiteral("."));
        EXPECT_TRUE(image.save(dir.filePath(dark ? "desktop-pet-card-dark.png" : "desktop-pet-card-light.png")));
    }
    EXPECT_TRUE(card.optionRows()->isVisible());
}
