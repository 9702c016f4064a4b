/*
 * Tests which skins each widget kind offers and how the current one is chosen. The catalog lists
 * ids, translated names and categories; the store reads the user's choice from defaults, replaces
 * one the catalog lacks with "classic", and lets a static override win unchecked. Choosing a skin
 * writes it as given and raises a revision counter. The override and the counter are shared by the
 * whole process, while the defaults file is new for each test.
 */
#include "foundation/L10nScope.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"
#include "widgets/WidgetSkins.h"

#include <gtest/gtest.h>

namespace {

class WidgetSkinsTest : public ::testing::Test {
protected:
    // The override is static and would otherwise decide the skin in later tests.
    void TearDown() override { WidgetSkinStore::setOverride(std::nullopt); }

    // Declared before defaults, because members are built in this order and the defaults path lies
    // inside this folder.
    testsupport::TempDir dir;
    UserDefaults defaults { dir.file("defaults.json") };
};

TEST_F(WidgetSkinsTest, CatalogListsEachKindsSkinsClassicFirst)
{
    L10nScope scope(AppLanguage::en, QStringLiteral("US"));
    auto ids = [](WidgetKind kind) {
        QStringList list;
        for (const WidgetSkin& skin : WidgetSkinCatalog::skins(kind))
            list << skin.id;
        return list;
    };
    EXPECT_EQ(ids(WidgetKind::clock), QStringList({ "classic", "bigtime", "flip", "neon", "paper" }));
    EXPECT_EQ(ids(WidgetKind::music), QStringList({ "classic", "vinyl", "lyric", "aurora" }));
    EXPECT_EQ(ids(WidgetKind::photos), QStringList({ "classic", "polaroid", "round", "film" }));
    EXPECT_EQ(ids(WidgetKind::todo), QStringList({ "classic" }));
    EXPECT_EQ(WidgetSkinCatalog::kinds().size(), 6u);
    EXPECT_EQ(WidgetSkinCatalog::kinds().back(), WidgetKind::music);

    const std::vector<WidgetSkin> music = WidgetSkinCatalog::skins(WidgetKind::music);
    // Index 1 is the first skin after "classic"; the same index is read again in Chinese below to
    // show that just the name changes.
    EXPECT_EQ(music[1], (WidgetSkin { "vinyl", "Vinyl", SkinCategory::real }));
    EXPECT_EQ(music[3].category, SkinCategory::gradient);
    EXPECT_EQ(WidgetSkinCatalog::skins(WidgetKind::clock)[3].name, "Neon Dial");

    // Names follow the interface language; ids and categories do not.
    L10nScope chinese(AppLanguage::zhHans, QStringLiteral("CN"));
    EXPECT_EQ(WidgetSkinCatalog::skins(WidgetKind::music)[1], (WidgetSkin { "vinyl", "黑胶", SkinCategory::real }));
    EXPECT_EQ(WidgetSkinCatalog::skins(WidgetKind::clock)[3].name, "霓虹表盘");
}

TEST_F(WidgetSkinsTest, CurrentChecksTheStoredChoiceButNotTheOverride)
{
    struct Row {
        WidgetKind kind;
        const char* stored; // nullptr: nothing stored
        const char* want;
    };
    const Row rows[] = {
        { WidgetKind::clock, nullptr, "classic" },
        { WidgetKind::weather, "neon", "classic" },
        { WidgetKind::clock, "Paper", "classic" },
        { WidgetKind::todo, "sticky", "classic" },
        { WidgetKind::clock, "", "classic" },
        { WidgetKind::weather, "paper", "paper" },
        { WidgetKind::music, "lyric", "lyric" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.want);
        const std::string key = WidgetKinds::skinKey(row.kind).toStdString();
        // Rows share one defaults object, so a row with nothing stored removes the key in case a
        // value is there.
        if (row.stored)
            defaults.setString(key, row.stored);
        else
            defaults.remove(key);
        EXPECT_EQ(WidgetSkinStore::current(row.kind, defaults), row.want);
        // Falling back happens on reading alone; the rejected value must remain in defaults.
        if (row.stored)
            EXPECT_EQ(defaults.string(key), std::string(row.stored)) << "left as stored";
    }

    defaults.setString("widget.skin.clock", "paper");
    WidgetSkinStore::setOverride(WidgetSkinStore::Override { WidgetKind::clock, "flip" });
    EXPECT_EQ(WidgetSkinStore::current(WidgetKind::clock, defaults), "flip");
    // Weather still holds "paper" from its last row in the table, and an override for clock must
    // not affect it.
    EXPECT_EQ(WidgetSkinStore::current(WidgetKind::weather, defaults), "paper");
    WidgetSkinStore::setOverride(WidgetSkinStore::Override { WidgetKind::clock, "made-up" });
    EXPECT_EQ(WidgetSkinStore::current(WidgetKind::clock, defaults), "made-up");
}

TEST_F(WidgetSkinsTest, EveryChoiceRaisesTheRevision)
{
    // The counter is static, so it is compared with its earlier value instead of zero. Two choices
    // add two, even though one of them is not in the catalog.
    const std::int64_t before = WidgetSkinStore::revision();
    WidgetSkinStore::choose(WidgetKind::music, "vinyl", defaults);
    WidgetSkinStore::choose(WidgetKind::clock, "not-a-skin", defaults);
    EXPECT_EQ(WidgetSkinStore::revision(), before + 2);
    EXPECT_EQ(defaults.string("widget.skin.clock"), std::string("not-a-skin")) << "stored unchecked";
    EXPECT_EQ(WidgetSkinStore::current(WidgetKind::music, defaults), "vinyl");
}

TEST(WidgetTint, KindsKeepTheirColours)
{
    // QColor keeps rounded integer channels, so the expected colour is built from the same kind of
    // fractions instead of comparing floats.
    EXPECT_EQ(WidgetTint::color(WidgetKind::music), QColor::fromRgbF(0.98f, 0.30f, 0.40f));
    EXPECT_EQ(WidgetTint::color(WidgetKind::tokenuse), QColor::fromRgbF(0.72f, 0.45f, 0.98f));
    EXPECT_EQ(WidgetTint::color(WidgetKind::usage), QColor::fromRgbF(0.98f, 0.55f, 0.16f));
}

}
