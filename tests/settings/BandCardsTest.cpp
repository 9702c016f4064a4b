#include "settings/BandSettingsCard.h"
#include "settings/BandSizeCard.h"

#include "SettingsModelFixture.h"
#include "foundation/L10n.h"
#include "island/Band.h"
#include "kit/KitFixture.h"
#include "settings/kit/Chip.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/PillPicker.h"
#include "settings/kit/ValueSlider.h"
#include "support/Tools.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

namespace {

using Kind = BandItem::Kind;

BandItem fixed(Kind kind)
{
    return BandItem { kind };
}

// The band over the test's defaults, a model with the window and a preview on screen, recorded sounds.
class BandCardsTest : public SettingsModelFixture {
protected:
    BandCardsTest()
    {
        L10n::set(AppLanguage::en);
        Band::useDefaults(&defaults);
        KitServices s;
        s.sound = [this](const QString& name, float, double) { sounds << name; };
        s.uptime = [this] { return now; };
        s.reduceMotion = [] { return false; };
        s.hapticsOn = [] { return false; };
        s.haptics = &haptics;
        s.scheduler = &scheduler;
        scope = std::make_unique<KitServices::Scope>(std::move(s));
    }
    ~BandCardsTest() override
    {
        Band::useDefaults(nullptr);
        L10n::set(before);
    }

    SettingsModel& shown()
    {
        SettingsModel& m = make();
        m.setWindowVisible(true);
        m.addPreviewViewers(1);
        m.setPreviewState(IslandPreviewState::expanded);
        island->renders.clear();
        return m;
    }

    AppLanguage before = L10n::choice();
    QStringList sounds;
    InertHaptics haptics;
    FakeScheduler scheduler;
    std::unique_ptr<KitServices::Scope> scope;
};

} // namespace

TEST_F(BandCardsTest, TheDefaultBandMeasures)
{
    const std::vector<BandItem>& d = BandItem::defaults();
    EXPECT_DOUBLE_EQ(BandSettingsCard::length(d, 1), 672);
    EXPECT_DOUBLE_EQ(BandSettingsCard::freeLength(d, 1), 188);
    EXPECT_DOUBLE_EQ(BandSizeCard::upper(), 796.0 / 608.0);
    EXPECT_DOUBLE_EQ(BandSettingsCard::length({}, 1.3), 0);
}

TEST_F(BandCardsTest, AChipIsEnabledExactlyWhenItsModuleFits)
{
    // 138 + 118 + 56 + 3 × 130 + 5 × 16 = 782: 78 points free, just a small widget's 62 + 16.
    const std::vector<BandItem> band = { fixed(Kind::quota), fixed(Kind::clock), fixed(Kind::focus),
        BandItem::makeWidget(WidgetKind::weather, WidgetSize::medium), BandItem::makeWidget(WidgetKind::clock, WidgetSize::medium),
        BandItem::makeWidget(WidgetKind::music, WidgetSize::medium) };
    EXPECT_DOUBLE_EQ(BandSettingsCard::freeLength(band, 1), 78);
    EXPECT_TRUE(BandSettingsCard::fits(band, 1, BandItem::makeWidget(WidgetKind::notes, WidgetSize::small)));
    EXPECT_FALSE(BandSettingsCard::fits(band, 1.01, BandItem::makeWidget(WidgetKind::notes, WidgetSize::small)));
    EXPECT_FALSE(BandSettingsCard::fits(band, 1, fixed(Kind::sessions)));

    Band::setItems(band);
    SettingsModel& m = shown();
    BandSettingsCard card(m);
    EXPECT_TRUE(card.fullFooter()->isVisibleTo(&card));
    const std::vector<BandItem> offered = BandSettingsCard::addable(card.items());
    ASSERT_EQ(offered.size(), card.chips().size());
    for (std::size_t i = 0; i < offered.size(); ++i) {
        SCOPED_TRACE(offered[i].key().toStdString());
        EXPECT_EQ(card.chips()[i]->isEnabled(), offered[i].kind == Kind::widget);
    }
    // Kinds in the band, whatever their size, and the terminals widget have no chip.
    for (const BandItem& item : offered) {
        EXPECT_NE(item.widget == WidgetKind::weather && item.kind == Kind::widget, true);
        EXPECT_NE(item.widget == WidgetKind::terminals && item.kind == Kind::widget, true);
    }
    EXPECT_EQ(offered.front().kind, Kind::sessions);
}

TEST_F(BandCardsTest, MovesAndRemovalsStoreThroughTheBandAndShowTheHoverBand)
{
    SettingsModel& m = shown();
    BandSettingsCard card(m);
    ASSERT_EQ(card.rows().size(), 5u);
    EXPECT_FALSE(card.rows().front().left->isEnabled());
    EXPECT_FALSE(card.rows().back().right->isEnabled());
    EXPECT_FALSE(card.resetButton()->isEnabled());
    EXPECT_FALSE(card.fullFooter()->isVisibleTo(&card));

    // The ends do nothing.
    const auto revision = Band::revision();
    card.move(0, -1);
    card.move(4, +1);
    EXPECT_EQ(Band::revision(), revision);
    EXPECT_TRUE(sounds.isEmpty());

    card.rows()[0].right->click();
    EXPECT_EQ(Band::revision(), revision + 1);
    EXPECT_EQ(Band::items()[0], fixed(Kind::quota));
    EXPECT_EQ(card.items(), Band::items());
    EXPECT_EQ(sounds, QStringList { QStringLiteral("ui.select") });
    EXPECT_EQ(m.previewState(), IslandPreviewState::hover);
    EXPECT_EQ(island->renders.size(), 1);
    EXPECT_TRUE(card.resetButton()->isEnabled());
    EXPECT_TRUE(defaults.contains("band.items"));

    sounds.clear();
    card.rows()[4].remove->click();
    EXPECT_EQ(Band::items().size(), 4u);
    EXPECT_EQ(sounds, QStringList { QStringLiteral("ui.off") });

    card.resetButton()->click();
    EXPECT_EQ(Band::items(), BandItem::defaults());
    EXPECT_FALSE(defaults.contains("band.items"));
    EXPECT_FALSE(card.resetButton()->isEnabled());
}

TEST_F(BandCardsTest, TheLastModuleStays)
{
    Band::setItems({ fixed(Kind::music) });
    SettingsModel& m = shown();
    BandSettingsCard card(m);
    ASSERT_EQ(card.rows().size(), 1u);
    EXPECT_FALSE(card.rows()[0].remove->isEnabled());
    const auto revision = Band::revision();
    card.remove(0);
    EXPECT_EQ(Band::revision(), revision);
    EXPECT_EQ(Band::items().size(), 1u);
}

TEST_F(BandCardsTest, AResizePastTheLongestBandStoresNothing)
{
    // 672 + 62 + 16 = 750; medium adds 68 more: 818 fits. Two more smalls: 906 would not.
    Band::setItems({ fixed(Kind::sessions), fixed(Kind::quota), fixed(Kind::music), fixed(Kind::clock),
        fixed(Kind::focus), BandItem::makeWidget(WidgetKind::weather, WidgetSize::small),
        BandItem::makeWidget(WidgetKind::notes, WidgetSize::small) });
    SettingsModel& m = shown();
    BandSettingsCard card(m);
    ASSERT_EQ(card.rows().size(), 7u);
    ASSERT_TRUE(card.rows()[5].sizes);
    const auto revision = Band::revision();
    const double lengthBefore = BandSettingsCard::length(Band::items(), Band::scale());
    EXPECT_DOUBLE_EQ(lengthBefore, 828);
    static_cast<PillPicker*>(card.rows()[5].sizes)->segment(1)->click();
    EXPECT_EQ(Band::revision(), revision);
    EXPECT_EQ(Band::items()[5].size, WidgetSize::small);
    EXPECT_EQ(static_cast<PillPicker*>(card.rows()[5].sizes)->selectedIndex(), 0);

    card.remove(6);
    card.resize(5, WidgetSize::medium);
    EXPECT_EQ(Band::items()[5].size, WidgetSize::medium);
}

TEST_F(BandCardsTest, AddingAChipAppendsASmallWidget)
{
    SettingsModel& m = shown();
    BandSettingsCard card(m);
    const std::vector<BandItem> offered = BandSettingsCard::addable(card.items());
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(offered.front().kind, Kind::widget); // every fixed module is in the default band
    card.chips().front()->click();
    EXPECT_EQ(Band::items().back(), offered.front());
    EXPECT_EQ(Band::items().back().size, WidgetSize::small);
    EXPECT_EQ(sounds, QStringList { QStringLiteral("ui.select") });
}

TEST_F(BandCardsTest, TheSizeSliderClampsToTheTopAndItsResetRemovesTheKey)
{
    SettingsModel& m = shown();
    BandSizeCard card(m);
    EXPECT_FALSE(card.resetButton()->isEnabled());
    card.set(1.5);
    EXPECT_DOUBLE_EQ(card.scale(), 796.0 / 608.0);
    EXPECT_DOUBLE_EQ(Band::scale(), 796.0 / 608.0);
    EXPECT_EQ(m.previewState(), IslandPreviewState::hover);
    EXPECT_TRUE(card.resetButton()->isEnabled());
    EXPECT_EQ(card.slider()->text(), QStringLiteral("131%"));

    card.resetButton()->click();
    EXPECT_DOUBLE_EQ(Band::scale(), 1);
    EXPECT_FALSE(defaults.contains("band.scale"));
    EXPECT_FALSE(card.resetButton()->isEnabled());
}

TEST_F(BandCardsTest, AStoredScaleAboveTheTopStaysUntilTheSliderMoves)
{
    Band::setScale(1.5);
    SettingsModel& m = shown();
    BandSizeCard card(m);
    EXPECT_DOUBLE_EQ(card.scale(), 1.5);
    EXPECT_DOUBLE_EQ(Band::scale(), 1.5);
    card.slider()->valueRule(1.45);
    EXPECT_DOUBLE_EQ(Band::scale(), 796.0 / 608.0);
}

TEST_F(BandCardsTest, WrongTypedStoredValuesAreReadAsTheBandReadsThemAndNotRewritten)
{
    defaults.setValue("band.items", nlohmann::json(42));
    defaults.setValue("band.scale", nlohmann::json("huge"));
    Band::useDefaults(&defaults);
    SettingsModel& m = shown();
    BandSettingsCard list(m);
    BandSizeCard size(m);
    EXPECT_EQ(list.items(), BandItem::defaults());
    // The band reads a stored non-number as it reads any, and the card shows that without storing it.
    EXPECT_DOUBLE_EQ(size.scale(), Band::scale());
    EXPECT_EQ(defaults.value("band.scale"), nlohmann::json("huge"));
    EXPECT_EQ(defaults.value("band.items"), nlohmann::json(42));
}

TEST_F(BandCardsTest, KeyboardReachesRowButtonsAndChips)
{
    Band::setItems({ fixed(Kind::sessions), BandItem::makeWidget(WidgetKind::weather, WidgetSize::small) });
    SettingsModel& m = shown();
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* card = new BandSettingsCard(m);
    column->addWidget(card);
    window.resize(600, 900);
    window.show();
    QApplication::setActiveWindow(&window);
    std::vector<QWidget*> expected = { card->rows()[0].right, card->rows()[0].remove, card->rows()[1].left,
        card->rows()[1].remove, card->chips().front() };
    card->rows()[0].right->setFocus();
    std::vector<QWidget*> reached;
    for (int i = 0; i < 60; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (std::find(expected.begin(), expected.end(), focus) != expected.end()
            && std::find(reached.begin(), reached.end(), focus) == reached.end())
            reached.push_back(focus);
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    EXPECT_EQ(reached.size(), expected.size());
    QTest::keyClick(card->rows()[0].right, Qt::Key_Space);
    EXPECT_EQ(Band::items()[0].kind, Kind::widget);
}

TEST_F(BandCardsTest, ScreenshotsAt980)
{
    Band::setItems({ fixed(Kind::sessions), fixed(Kind::quota), fixed(Kind::music), fixed(Kind::clock),
        BandItem::makeWidget(WidgetKind::weather, WidgetSize::medium) });
    SettingsModel& m = shown();
    for (ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
        QWidget page;
        page.setAutoFillBackground(true);
        QPalette palette = page.palette();
        palette.setColor(QPalette::Window, scheme == ColorScheme::dark ? QColor(30, 30, 34) : QColor(236, 236, 240));
        page.setPalette(palette);
        auto* column = new QVBoxLayout(&page);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(16);
        column->addWidget(new BandSizeCard(m));
        column->addWidget(new BandSettingsCard(m));
        setSettingsContext(&page, { scheme, false, nullptr });
        page.resize(980, std::max(page.sizeHint().height(), page.layout()->totalHeightForWidth(980)));
        page.show();
        QImage image = kittest::render(page);
        QDir dir(QString::fromStdString(testsupport::artefactDir()));
        dir.mkpath(QStringLiteral("."));
        ASSERT_TRUE(image.save(dir.filePath(scheme == ColorScheme::dark ? QStringLiteral("band-cards-980-dark.png")
                                                                       : QStringLiteral("band-cards-980-light.png"))));
    }
}
