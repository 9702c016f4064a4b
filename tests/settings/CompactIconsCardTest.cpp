#include "settings/CompactIconsCard.h"

#include "SettingsModelFixture.h"
#include "foundation/L10n.h"
#include "island/CompactStyle.h"
#include "settings/kit/HoverPanel.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"

#include <nlohmann/json.hpp>

namespace {

class CompactIconsCardTest : public SettingsModelFixture {
protected:
    CompactIconsCardTest() { L10n::set(AppLanguage::en); }
    ~CompactIconsCardTest() override { L10n::set(before); }

    std::string str(const std::string& key) const { return defaults.string(key).value_or("<absent>"); }
    void store(const std::map<std::string, nlohmann::json>& values)
    {
        for (const auto& [key, value] : values)
            defaults.setValue(key, value);
    }

    AppLanguage before = L10n::choice();
};

}

// What the card resolves from the stored keys, side left.
TEST_F(CompactIconsCardTest, ResolvesSelectionAndVariantFromTheStoredKeys)
{
    struct Case {
        const char* name;
        std::map<std::string, nlohmann::json> stored;
        std::optional<CompactStyle> selection;
        CompactVariant variant;
        bool resetEnabled;
    };
    const std::string tenKB(10 * 1024, 'x');
    const std::vector<Case> cases = {
        { "nothing stored", {}, std::nullopt, CompactVariant::standard, false },
        { "off with a style kept", { { "compact.enabled", false }, { "compact.style.left", "cpu" } }, std::nullopt,
            CompactVariant::standard, true },
        { "off with only a variant", { { "compact.variant.left", "ring" } }, std::nullopt, CompactVariant::standard, false },
        { "unknown style", { { "compact.enabled", true }, { "compact.style.left", "sundial" } }, std::nullopt,
            CompactVariant::standard, true },
        { "variant the style lacks",
            { { "compact.enabled", true }, { "compact.style.left", "time" }, { "compact.variant.left", "ring" } },
            CompactStyle::time, CompactVariant::standard, true },
        { "offered variant",
            { { "compact.enabled", true }, { "compact.style.left", "cpu" }, { "compact.variant.left", "segments" } },
            CompactStyle::cpu, CompactVariant::segments, true },
        { "number under the style key", { { "compact.enabled", true }, { "compact.style.left", 7 } }, std::nullopt,
            CompactVariant::standard, true },
        { "10 KB style", { { "compact.enabled", true }, { "compact.style.left", tenKB } }, std::nullopt,
            CompactVariant::standard, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& key : defaults.keys())
            defaults.remove(key);
        store(c.stored);
        SettingsModel& m = make();
        CompactIconsCard card(m);
        EXPECT_EQ(card.selection(), c.selection);
        EXPECT_EQ(card.currentVariant(), c.variant);
        EXPECT_EQ(card.resetButton()->isEnabled(), c.resetEnabled);
        if (!c.selection)
            EXPECT_EQ(card.summaryLabel()->text(), L(QStringLiteral("无")));
    }
}

TEST_F(CompactIconsCardTest, ChoosingAStyleWritesOnlyThisSide)
{
    store({ { "compact.style.right", "battery" }, { "compact.variant.right", "ring" }, { "compact.variant.left", "bar" } });
    SettingsModel& m = make();
    m.setCompactSide(CompactSide::left);
    CompactIconsCard card(m);

    card.select(CompactStyle::cpu);
    EXPECT_EQ(str("compact.style.left"), "cpu");
    EXPECT_EQ(str("compact.variant.left"), "");
    EXPECT_EQ(defaults.boolean("compact.enabled"), true);
    EXPECT_EQ(str("compact.style.right"), "battery");
    EXPECT_EQ(str("compact.variant.right"), "ring");
    EXPECT_EQ(m.previewState(), IslandPreviewState::collapsed);
    EXPECT_EQ(card.summaryLabel()->text(), CompactStyles::title(CompactStyle::cpu));

    // The summary's clear button: none keeps readouts on.
    card.select(std::nullopt);
    EXPECT_EQ(str("compact.style.left"), "");
    EXPECT_EQ(defaults.boolean("compact.enabled"), true);
    EXPECT_EQ(card.selection(), std::nullopt);
}

TEST_F(CompactIconsCardTest, AVariantOfAnotherStyleSelectsThatStyleFirst)
{
    store({ { "compact.enabled", true }, { "compact.style.left", "cpu" }, { "compact.variant.left", "bar" } });
    SettingsModel& m = make();
    CompactIconsCard card(m);

    card.chooseVariant(CompactStyle::humidity, CompactVariant::ring);
    EXPECT_EQ(card.selection(), CompactStyle::humidity);
    EXPECT_EQ(card.currentVariant(), CompactVariant::ring);
    EXPECT_EQ(str("compact.variant.left"), "ring");

    // The first variant is never stored by name.
    card.chooseVariant(CompactStyle::humidity, CompactVariant::standard);
    EXPECT_EQ(str("compact.variant.left"), "");
    EXPECT_EQ(card.currentVariant(), CompactVariant::standard);
}

TEST_F(CompactIconsCardTest, SwitchingSidesWritesNothingAndReTargets)
{
    store({ { "compact.enabled", true }, { "compact.style.left", "cpu" }, { "compact.style.right", "uv" } });
    SettingsModel& m = make();
    m.setCompactSide(CompactSide::left);
    CompactIconsCard card(m);
    const std::vector<std::string> keysBefore = defaults.keys();

    m.setCompactSide(CompactSide::right);
    EXPECT_EQ(card.selection(), CompactStyle::uv);
    EXPECT_EQ(card.summaryLabel()->text(), CompactStyles::title(CompactStyle::uv));
    EXPECT_EQ(defaults.keys(), keysBefore);
    EXPECT_EQ(str("compact.style.left"), "cpu");
}

TEST_F(CompactIconsCardTest, ResetEmptiesFourKeysAndTurnsReadoutsOff)
{
    store({ { "compact.enabled", true }, { "compact.style.left", "cpu" }, { "compact.variant.left", "bar" },
        { "compact.style.right", "uv" }, { "compact.variant.right", "text" } });
    SettingsModel& m = make();
    CompactIconsCard card(m);
    ASSERT_TRUE(card.resetButton()->isEnabled());

    card.resetButton()->click();
    for (const char* key : { "compact.style.left", "compact.variant.left", "compact.style.right", "compact.variant.right" })
        EXPECT_EQ(str(key), "") << key;
    EXPECT_EQ(defaults.boolean("compact.enabled"), false);
    EXPECT_FALSE(card.resetButton()->isEnabled());
}

TEST_F(CompactIconsCardTest, PanelsAndFilterLabels)
{
    EXPECT_EQ(CompactIconsCard::panelWidth(CompactStyle::lunar), std::nullopt);
    EXPECT_EQ(CompactIconsCard::panelWidth(CompactStyle::time), 234.0);
    EXPECT_EQ(CompactIconsCard::panelWidth(CompactStyle::cpuMemory), 356.0);
    EXPECT_EQ(CompactIconsCard::panelWidth(CompactStyle::battery), 356.0);
    const std::vector<std::pair<int, HoverPanelEdge>> edges = { { 0, HoverPanelEdge::leading },
        { 1, HoverPanelEdge::leading }, { 2, HoverPanelEdge::trailing }, { 3, HoverPanelEdge::trailing },
        { 4, HoverPanelEdge::leading }, { 7, HoverPanelEdge::trailing } };
    for (const auto& [position, edge] : edges)
        EXPECT_EQ(CompactIconsCard::panelEdge(position), edge) << position;

    EXPECT_EQ(CompactIconsCard::filterLabel(std::nullopt), QStringLiteral("All 30"));
    EXPECT_EQ(CompactIconsCard::filterLabel(CompactCategory::date), QStringLiteral("Date & Time 10"));
    EXPECT_EQ(CompactIconsCard::filterLabel(CompactCategory::system), QStringLiteral("System 8"));
    EXPECT_EQ(CompactIconsCard::filterLabel(CompactCategory::weather), QStringLiteral("Weather 12"));
}
