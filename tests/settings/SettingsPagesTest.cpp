/*
 * Checks the catalogue of settings pages against a table written out by hand. The main test walks
 * the table and SettingsPanes::allCases() side by side, so the position of a page is checked along
 * with its raw name, tab, widget kind, icon, tint and section. The smaller tests cover raw names
 * that must be refused, the tab for no page, and page texts that follow the language.
 */
#include "settings/SettingsPages.h"

#include "foundation/L10n.h"
#include "foundation/SymbolTable.h"
#include "settings/kit/Brand.h"
#include "widgets/WidgetKind.h"

#include <gtest/gtest.h>

namespace {

// The tab and the section are separate groupings and need not agree: sound sits under the notify
// tab but in the system section. The kind is empty for a page that does not stand for one widget,
// so cat has none and catWidget has one.
struct PageRow {
    const char* raw;
    SettingsTab tab;
    std::optional<WidgetKind> kind;
    const char* symbol;
    // Red, green, blue; a negative red stands for the brand orange.
    double r, g, b;
    SettingsSection section;
};

// A real channel runs from 0 to 1, and 0 is in use as a red (fileShelf), so the marker has to lie
// outside that range.
constexpr double brand = -1;

// Green and blue are ignored in a brand row.
QColor expectedTint(const PageRow& row)
{
    return row.r == brand ? Brand::orange() : QColor::fromRgbF(float(row.r), float(row.g), float(row.b));
}

} // namespace

TEST(SettingsPages, EveryPageInOrderWithItsTabKindSymbolTintAndSection)
{
    using T = SettingsTab;
    using S = SettingsSection;
    using K = WidgetKind;
    // Rows stand in the order of allCases(); a new page needs its row at the same position.
    const std::vector<PageRow> rows = {
        { "home", T::island, {}, "house.fill", brand, 0, 0, S::overview },
        { "island", T::island, {}, "rectangle.expand.vertical", 0.35, 0.42, 0.98, S::island },
        { "compact", T::island, {}, "rectangle.split.3x1.fill", brand, 0, 0, S::island },
        { "activity", T::island, {}, "waveform.path", 0.69, 0.32, 0.87, S::island },
        { "fileShelf", T::island, {}, "tray.full.fill", 0, 0.48, 1, S::island },
        { "appearance", T::island, {}, "paintbrush.pointed.fill", 0.93, 0.33, 0.55, S::island },
        { "cat", T::island, {}, "pawprint.fill", 0.93, 0.48, 0.13, S::island },
        { "widgets", T::widgets, {}, "square.grid.2x2.fill", 0.20, 0.55, 0.98, S::widgets },
        { "music", T::widgets, K::music, "music.note", 0.98, 0.30, 0.40, S::widgets },
        { "system", T::widgets, K::system, "gauge.medium", 0.30, 0.55, 0.98, S::widgets },
        { "weather", T::widgets, K::weather, "cloud.sun.fill", 0.25, 0.62, 0.98, S::widgets },
        { "pomodoro", T::widgets, K::pomodoro, "timer", 1.00, 0.39, 0.28, S::widgets },
        { "notes", T::widgets, K::notes, "note.text", 1.00, 0.80, 0.00, S::widgets },
        { "todo", T::widgets, K::todo, "checklist", 0.04, 0.52, 1.00, S::widgets },
        { "stickies", T::widgets, K::stickies, "bell.fill", 1.00, 0.62, 0.04, S::widgets },
        { "launcher", T::widgets, K::launcher, "square.grid.3x3.fill", 0.35, 0.78, 0.98, S::widgets },
        { "shortcuts", T::widgets, K::shortcuts, "square.stack.3d.up.fill", 0.75, 0.35, 0.95, S::widgets },
        { "photos", T::widgets, K::photos, "photo.on.rectangle.angled", 0.98, 0.55, 0.25, S::widgets },
        { "mirror", T::widgets, K::mirror, "person.crop.square", 0.45, 0.50, 0.60, S::widgets },
        { "catWidget", T::widgets, K::cat, "pawprint.circle.fill", 0.93, 0.48, 0.13, S::widgets },
        { "stats", T::ai, {}, "chart.bar.xaxis", 0.20, 0.75, 0.45, S::ai },
        { "providers", T::ai, {}, "sparkles", 0.62, 0.38, 0.98, S::ai },
        { "terminal", T::ai, {}, "terminal.fill", 0.10, 0.64, 0.60, S::ai },
        { "sound", T::notify, {}, "speaker.wave.2.fill", 0.98, 0.36, 0.25, S::system },
        { "general", T::general, {}, "gearshape.fill", 0.50, 0.52, 0.56, S::system },
    };
    auto panes = SettingsPanes::allCases();
    // The loop indexes panes with the table's index, so unequal sizes must stop the test here.
    ASSERT_EQ(rows.size(), panes.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const PageRow& row = rows[i];
        SCOPED_TRACE(row.raw);
        SettingsPane pane = panes[i];
        EXPECT_EQ(SettingsPanes::rawValue(pane), QString::fromLatin1(row.raw));
        EXPECT_EQ(SettingsPanes::fromRawValue(QString::fromLatin1(row.raw)), pane);
        EXPECT_EQ(SettingsTabs::of(pane), row.tab);
        EXPECT_EQ(SettingsPanes::widgetKind(pane), row.kind);
        PageSpec page = SettingsPanes::info(pane);
        EXPECT_EQ(page.symbol, QString::fromLatin1(row.symbol));
        EXPECT_TRUE(symbolResource(page.symbol).has_value()) << "no icon for the page's symbol";
        // Compared as 8-bit channels, so the rounding of the fractions does not matter: a red of
        // 0.35 is 89 of 255 on both sides.
        EXPECT_EQ(page.tint.rgba(), expectedTint(row).rgba());
        EXPECT_EQ(page.section, row.section);
        EXPECT_FALSE(page.title.isEmpty());
        EXPECT_FALSE(page.subtitle.isEmpty());
    }
}

// No trimming, no change of case and no other spelling is forgiven; the empty text gives no page
// either.
TEST(SettingsPages, RawValuesAreExactCaseNames)
{
    EXPECT_EQ(SettingsPanes::fromRawValue(QStringLiteral("fileShelf")), SettingsPane::fileShelf);
    for (const char* text : { "file-shelf", "FileShelf", "", " fileShelf" })
        EXPECT_FALSE(SettingsPanes::fromRawValue(QString::fromLatin1(text)).has_value()) << text;
}

TEST(SettingsPages, TabOfNoPageAndOfTheLoneTabs)
{
    EXPECT_EQ(SettingsTabs::of(std::nullopt), SettingsTab::island);
    EXPECT_EQ(SettingsTabs::of(SettingsPane::terminal), SettingsTab::ai);
    EXPECT_EQ(SettingsTabs::of(SettingsPane::sound), SettingsTab::notify);
    EXPECT_EQ(SettingsTabs::rawValue(SettingsTab::notify), QStringLiteral("notify"));
    EXPECT_EQ(SettingsTabs::fromRawValue(QStringLiteral("general")), SettingsTab::general);
    EXPECT_TRUE(SettingsTabs::showsPreview(SettingsTab::widgets));
    EXPECT_FALSE(SettingsTabs::showsPreview(SettingsTab::ai));
}

// The two calls for the stats title differ in nothing but the language, so the text must be looked
// up at the call and not kept from an earlier one. The old choice is put back, because it is
// shared with later tests.
TEST(SettingsPages, SpecFollowsTheLanguageAtOnce)
{
    AppLanguage before = L10n::choice();
    L10n::set(AppLanguage::zhHans);
    EXPECT_EQ(SettingsPanes::info(SettingsPane::stats).title, QStringLiteral("用量统计"));
    L10n::set(AppLanguage::en);
    EXPECT_EQ(SettingsPanes::info(SettingsPane::stats).title, QStringLiteral("Usage"));
    EXPECT_EQ(SettingsPanes::info(SettingsPane::island).subtitle,
        QStringLiteral("How it opens, how fast, and how big it may get"));
    L10n::set(before);
}
