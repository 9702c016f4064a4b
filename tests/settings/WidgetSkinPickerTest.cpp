/*
 * Checks the picker that shows the skins of a widget kind as a grid of thumbnails, narrowed by
 * category rows, and stores the chosen one. The fixture's fake widget counts its drawings and its
 * thumbnail cache has a fixed clock, so a new drawing can be told from a reused image. Choosing a
 * cell writes the id to the defaults, raises the skin store's revision and rebuilds the grid, so
 * cells are fetched again after a click. Images arrive later through the event loop; the last test
 * waits for them with the real clock widget and saves a picture.
 */
#include "settings/WidgetSkinPicker.h"

#include "FakeSkinWidget.h"
#include "foundation/L10n.h"
#include "platform/UserDefaults.h"
#include "settings/SkinThumbnailCache.h"
#include "settings/kit/KitServices.h"
#include "settings/kit/PillPicker.h"
#include "support/TempDir.h"
#include "support/Tools.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/clock/ClockWidget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

class WidgetSkinPickerTest : public ::testing::Test {
protected:
    WidgetSkinPickerTest()
    {
        L10n::set(AppLanguage::en);
        KitServices services = KitServices::standard();
        // Records names instead of playing them, so a test can assert silence.
        services.sound = [this](const QString& name, float, double) { sounds << name; };
        m_scope = std::make_unique<KitServices::Scope>(std::move(services));
        SkinThumbnailCache::Services s;
        // One fake serves every kind, so its `draws` count covers all thumbnails made through this
        // cache.
        s.widget = [this](WidgetKind) -> IslandWidget& { return widget; };
        // A thumbnail is drawn for its minute: on the real clock a minute that turns between the drawing
        // and the lookup asks for another one.
        s.now = [] { return QDateTime::fromString(QStringLiteral("2026-03-14T09:41:00"), Qt::ISODate); };
        cache = std::make_unique<SkinThumbnailCache>(s);
    }
    ~WidgetSkinPickerTest() override { L10n::set(before); }

    static QStringList rowTitles(const WidgetSkinPicker& picker)
    {
        QStringList titles;
        for (const SkinCategoryRow* row : picker.categoryRows())
            titles << row->text();
        return titles;
    }
    static QStringList cellIDs(const WidgetSkinPicker& picker)
    {
        QStringList ids;
        for (const SkinCell* cell : picker.cells())
            ids << cell->skin().id;
        return ids;
    }
    // Returns a list, so a missing star and a second star both fail the comparison.
    static QStringList starred(const WidgetSkinPicker& picker)
    {
        QStringList ids;
        for (const SkinCell* cell : picker.cells()) {
            if (cell->inUse())
                ids << cell->skin().id;
        }
        return ids;
    }

    AppLanguage before = L10n::choice();
    testsupport::TempDir dir;
    UserDefaults defaults { dir.file("defaults.json") };
    FakeSkinWidget widget;
    // Declared after the widget its services refer to, so the cache is destroyed first.
    std::unique_ptr<SkinThumbnailCache> cache;
    QStringList sounds;

private:
    // Last of the members and so destroyed first, while the `sounds` its sound service writes to
    // still exist.
    std::unique_ptr<KitServices::Scope> m_scope;
};

}

TEST_F(WidgetSkinPickerTest, AFixedKindShowsItsCategoriesAndSkins)
{
    WidgetSkinPicker picker(WidgetKind::weather, defaults, *cache);
    EXPECT_EQ(picker.chooser(), nullptr);
    EXPECT_EQ(rowTitles(picker), QStringList({ "All", "Classic", "Minimal", "Gradient", "Light" }));
    EXPECT_EQ(cellIDs(picker), QStringList({ "classic", "bigtemp", "sky", "paper" }));
    ASSERT_FALSE(picker.categoryRows().empty());
    EXPECT_TRUE(picker.categoryRows().front()->selected());
}

TEST_F(WidgetSkinPickerTest, WithoutAKindTheChooserStartsOnTheClock)
{
    WidgetSkinPicker picker(std::nullopt, defaults, *cache);
    ASSERT_NE(picker.chooser(), nullptr);
    EXPECT_EQ(picker.chooser()->count(), 6);
    EXPECT_EQ(picker.chooser()->selectedIndex(), 0);
    EXPECT_EQ(picker.chooser()->segment(0)->text(), WidgetRegistry::widget(WidgetKind::clock).title());
    EXPECT_EQ(cellIDs(picker), QStringList({ "classic", "bigtime", "flip", "neon", "paper" }));

    picker.categoryRows()[2]->click(); // Minimal
    EXPECT_EQ(picker.category(), SkinCategory::minimal);
    EXPECT_EQ(cellIDs(picker), QStringList({ "bigtime" }));

    // A category does not carry over to another kind: with Minimal kept, the grid would be
    // narrowed instead of showing all four music skins.
    picker.chooser()->segment(5)->click(); // Music
    EXPECT_EQ(picker.kind(), WidgetKind::music);
    EXPECT_EQ(picker.category(), std::nullopt);
    EXPECT_EQ(picker.chooser()->selectedIndex(), 5);
    EXPECT_EQ(cellIDs(picker), QStringList({ "classic", "vinyl", "lyric", "aurora" }));
}

TEST_F(WidgetSkinPickerTest, ACategoryNarrowsTheGridAndIsHighlighted)
{
    WidgetSkinPicker picker(WidgetKind::clock, defaults, *cache);
    picker.selectCategory(SkinCategory::neon);
    EXPECT_EQ(cellIDs(picker), QStringList({ "neon" }));
    EXPECT_EQ(picker.cells().front()->skin().name, QStringLiteral("Neon Dial"));
    for (const SkinCategoryRow* row : picker.categoryRows())
        EXPECT_EQ(row->selected(), row->category() == SkinCategory::neon) << row->text().toStdString();
}

// The star falls back to "classic" whenever the stored value is not the id of a skin of that kind.
// "neon" is a clock skin, so it means nothing to the weather; "Paper" differs from "paper" by
// case; 7 is not a string at all.
TEST_F(WidgetSkinPickerTest, TheStarFollowsTheSkinInUse)
{
    struct Case {
        const char* name;
        std::optional<nlohmann::json> stored;
        WidgetKind kind;
        QString star;
    };
    const std::vector<Case> cases = {
        { "nothing stored", std::nullopt, WidgetKind::clock, "classic" },
        { "a skin of the kind", "flip", WidgetKind::clock, "flip" },
        { "an id the kind lacks", "neon", WidgetKind::weather, "classic" },
        { "a 10 KB id", std::string(10 * 1024, 'n'), WidgetKind::clock, "classic" },
        { "a number", 7, WidgetKind::clock, "classic" },
        { "wrong case", "Paper", WidgetKind::clock, "classic" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = WidgetKinds::skinKey(c.kind).toStdString();
        // Cases share the clock's key, so the value of the one before must go first.
        defaults.remove(key);
        if (c.stored)
            defaults.setValue(key, *c.stored);
        WidgetSkinPicker picker(c.kind, defaults, *cache);
        EXPECT_EQ(starred(picker), QStringList({ c.star }));
    }
}

TEST_F(WidgetSkinPickerTest, ChoosingStoresTheIdAndRaisesTheRevisionAndTickSilently)
{
    WidgetSkinPicker picker(WidgetKind::clock, defaults, *cache);
    picker.selectCategory(SkinCategory::real);
    // The revision is global and may have been raised by earlier tests, so the checks are
    // relative; the tick belongs to the picker and starts at 0.
    const std::int64_t revision = WidgetSkinStore::revision();

    picker.cells().front()->click(); // flip
    EXPECT_EQ(defaults.string("widget.skin.clock"), "flip");
    EXPECT_EQ(WidgetSkinStore::revision(), revision + 1);
    EXPECT_EQ(picker.tick(), 1);
    EXPECT_EQ(picker.category(), SkinCategory::real) << "the category stays";
    EXPECT_EQ(starred(picker), QStringList({ "flip" }));

    // The cell already in use: written again, counted again.
    picker.cells().front()->click();
    EXPECT_EQ(defaults.string("widget.skin.clock"), "flip");
    EXPECT_EQ(WidgetSkinStore::revision(), revision + 2);
    EXPECT_EQ(picker.tick(), 2);
    EXPECT_TRUE(sounds.isEmpty()) << sounds.join(',').toStdString();
    // No event loop runs here, so pending deferred deletions are carried out now, while the
    // picker, defaults and cache still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(WidgetSkinPickerTest, CellsShowTheFrameUntilTheImageArrivesAndHoverRecordsNothing)
{
    WidgetSkinPicker picker(WidgetKind::clock, defaults, *cache);
    picker.resize(640, 400);
    // The clock has five skins, and their drawings are recorded by the time the picker is built
    // and sized; the images come later.
    EXPECT_EQ(widget.draws, 5) << "one recording per cell, made at once";
    EXPECT_FALSE(picker.cells().front()->hasImage());
    // Twice the pixels at a device pixel ratio of 2 covers the same area. Rendering at this point
    // checks that cells without an image can be painted.
    QImage before(picker.size() * 2, QImage::Format_ARGB32_Premultiplied);
    before.setDevicePixelRatio(2);
    before.fill(Qt::white);
    picker.render(&before);

    QSignalSpy ready(cache.get(), &SkinThumbnailCache::ready);
    QTest::qWaitFor([&] { return ready.count() >= 5; }, 30000);
    for (const SkinCell* cell : picker.cells())
        EXPECT_TRUE(cell->hasImage());

    // Repainting (hover, scrolling) draws kept images only.
    for (int i = 0; i < 3; ++i) {
        QImage again(picker.size(), QImage::Format_ARGB32_Premultiplied);
        picker.render(&again);
    }
    EXPECT_EQ(widget.draws, 5);

    // A new picker for the same kind reuses every image.
    WidgetSkinPicker second(WidgetKind::clock, defaults, *cache);
    // Still 5, and the images are there without a wait, because the second picker finds them in
    // the shared cache.
    EXPECT_EQ(widget.draws, 5);
    for (const SkinCell* cell : second.cells())
        EXPECT_TRUE(cell->hasImage());
}

TEST_F(WidgetSkinPickerTest, RowsAndCellsTakeTabAndEnterChooses)
{
    WidgetSkinPicker picker(WidgetKind::weather, defaults, *cache);
    picker.resize(640, 400);
    picker.show();
    QApplication::setActiveWindow(&picker);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&picker));
    picker.categoryRows().front()->setFocus();
    QStringList order;
    // Nine stops: five category rows, then four cells. "Classic" appears twice in the order, first
    // as a category and then as a skin.
    for (int i = 0; i < 9; ++i) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        // The cast holds because rows and cells are both buttons; focus on another kind of widget
        // would break it.
        order << static_cast<QAbstractButton*>(focused)->text();
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    EXPECT_EQ(order, QStringList({ "All", "Classic", "Minimal", "Gradient", "Light", "Classic", "Large temperature",
                          "Sky", "Paper" }));
    QWidget* sky = picker.cells()[2];
    sky->setFocus();
    QTest::keyClick(sky, Qt::Key_Return);
    EXPECT_EQ(defaults.string("widget.skin.weather"), "sky");
    EXPECT_EQ(starred(picker), QStringList({ "sky" }));
    // The grid is rebuilt by the choice, so the cell is fetched again by index; the `sky` pointer
    // may be stale.
    EXPECT_TRUE(picker.cells()[2]->hasFocus()) << "focus stays on the chosen cell after the rebuild";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(WidgetSkinPickerScreenshot, ClockPicker)
{
    L10n::set(AppLanguage::en);
    testsupport::TempDir dir;
    UserDefaults defaults { dir.file("defaults.json") };
    defaults.setString("widget.skin.clock", "neon");
    ClockWidget clock(WidgetRegistry::fields(WidgetKind::clock));
    // The clock asks the standard defaults; the thumbnails force each skin, so only the star reads ours.
    SkinThumbnailCache::Services s;
    s.widget = [&clock](WidgetKind) -> IslandWidget& { return clock; };
    s.now = [] { return QDateTime::fromString(QStringLiteral("2026-03-14T09:41:00"), Qt::ISODate); };
    SkinThumbnailCache cache(s);
    WidgetSkinPicker picker(std::nullopt, defaults, cache);
    // At least 400 high for now; the right height is asked for again once the picker has been
    // shown and laid out.
    picker.resize(760, std::max(400, picker.heightForWidth(760)));
    QSignalSpy ready(&cache, &SkinThumbnailCache::ready);
    QTest::qWaitFor([&] { return ready.count() >= 5; }, 30000);
    // One image per clock skin; more would mean a thumbnail was made twice.
    EXPECT_EQ(ready.count(), 5);
    picker.show();
    QCoreApplication::processEvents();
    picker.resize(760, picker.heightForWidth(760));
    QCoreApplication::processEvents();
    QImage shot(picker.size() * 2, QImage::Format_ARGB32_Premultiplied);
    shot.setDevicePixelRatio(2);
    shot.fill(QColor(246, 246, 248));
    picker.render(&shot);
    QDir out(QString::fromStdString(testsupport::artefactDir()));
    // Creates the folder itself when it is missing, since save() would not.
    out.mkpath(QStringLiteral("."));
    EXPECT_TRUE(shot.save(out.filePath(QStringLiteral("skin-picker-clock.png"))));
    // The neon thumbnail differs from the classic one: the skins really are forced per cell.
    ASSERT_EQ(picker.cells().size(), 5u);
    // Five images have arrived for five skins, so both lookups are expected to find theirs before
    // being dereferenced.
    const QImage classic = *cache.find(cache.key(WidgetKind::clock, QStringLiteral("classic"), 2));
    const QImage neon = *cache.find(cache.key(WidgetKind::clock, QStringLiteral("neon"), 2));
    EXPECT_NE(classic, neon);
}
