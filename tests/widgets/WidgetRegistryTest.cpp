/*
 * Checks the widget table against a handwritten copy, and checks the objects, names and defaults
 * built from it. The registry creates one shared object per kind and refuses factories after that,
 * so tests that need their own widget classes build a separate WidgetSet. The kind order ties
 * everything together: table rows, object lists and factory slots are matched by index. Further
 * tests cover parsing kinds from strings and JSON, the stored skin, grid positions and the
 * interface's default answers. Titles depend on a global language setting, which the tests switch
 * through a guard.
 */
#include "widgets/WidgetRegistry.h"

#include "foundation/L10n.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"
#include "widgets/IslandWidget.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetOverlay.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using K = WidgetKind;
using S = WidgetSize;

// One expected table row. The Chinese titleKey is compared with the widget's field, and english
// with the title it shows while the language is set to English.
struct RegistryRow {
    K kind;
    const char* symbol;
    S defaultSize;
    std::vector<S> sizes;
    bool fitsEar;
    const char* titleKey;
    const char* english;
};

// Must stay above registryRows: both are built at start-up in the order they are written, and the
// rows copy this vector.
const std::vector<S> standard { S::small, S::medium, S::large };

// Written out by hand from the design's table, not from the code's.
const std::vector<RegistryRow> registryRows {
    { K::usage, "gauge.with.dots.needle.33percent", S::medium, standard, true, "本周用量", "Weekly usage" },
    { K::reset, "arrow.clockwise", S::medium, standard, true, "额度重置", "Quota reset" },
    { K::terminals, "terminal", S::wide, { S::wide, S::large }, false, "终端", "Terminal" },
    { K::battery, "battery.75percent", S::small, standard, true, "电量", "Battery" },
    { K::clock, "clock", S::small, standard, true, "时间", "Clock" },
    { K::wechat, "message.badge", S::medium, standard, true, "聊天", "Chats" },
    { K::music, "music.note", S::medium, standard, true, "音乐", "Music" },
    { K::system, "gauge.medium", S::medium, standard, true, "系统面板", "System" },
    { K::weather, "cloud.sun.fill", S::medium, standard, true, "天气日历", "Weather & Calendar" },
    { K::pomodoro, "timer", S::medium, standard, true, "番茄钟", "Pomodoro" },
    { K::notes, "note.text", S::medium, standard, true, "临时笔记", "Quick Note" },
    { K::todo, "checklist", S::medium, standard, true, "待办", "To-do" },
    { K::stickies, "note", S::medium, standard, true, "便利贴", "Stickies" },
    { K::launcher, "square.grid.3x3.fill", S::medium, standard, true, "快捷启动", "Quick Launch" },
    { K::shortcuts, "square.stack.3d.up.fill", S::medium, standard, false, "快捷指令", "Shortcuts" },
    { K::photos, "photo.on.rectangle.angled", S::medium, standard, false, "照片墙", "Photo Wall" },
    { K::mirror, "person.crop.square", S::medium, standard, false, "镜子", "Mirror" },
    { K::cat, "pawprint.circle.fill", S::small, standard, false, "小猫组件", "Cat Widget" },
    { K::tokenuse, "sparkles", S::medium, standard, false, "Token 消耗", "Token Usage" },
};

// Restores the interface language a test switched.
class LanguageGuard {
public:
    // The old choice is stored in the initialiser list, before the body switches the language, so
    // the destructor has the right value to put back.
    explicit LanguageGuard(AppLanguage language)
        : m_old(L10n::choice())
    {
        L10n::set(language);
    }
    ~LanguageGuard() { L10n::set(m_old); }

private:
    AppLanguage m_old;
};

} // namespace

TEST(WidgetRegistry, EveryKindHasTheObjectOfItsRowInKindOrder)
{
    LanguageGuard english(AppLanguage::en);
    const auto& all = WidgetRegistry::all();
    // Stops the test on a length mismatch, since the loop uses the row index on both lists.
    ASSERT_EQ(all.size(), registryRows.size());
    for (std::size_t i = 0; i < registryRows.size(); ++i) {
        const RegistryRow& row = registryRows[i];
        SCOPED_TRACE(WidgetKinds::rawValue(row.kind).toStdString());
        IslandWidget& widget = WidgetRegistry::widget(row.kind);
        // Compares addresses: the list and the lookup by kind must hand out the same object, not
        // two equal ones.
        EXPECT_EQ(all[i], &widget);
        EXPECT_EQ(widget.kind(), row.kind);
        EXPECT_EQ(widget.symbol(), QString::fromUtf8(row.symbol));
        EXPECT_EQ(widget.defaultSize(), row.defaultSize);
        EXPECT_EQ(widget.sizes(), row.sizes);
        EXPECT_EQ(widget.fitsEar(), row.fitsEar);
        EXPECT_EQ(widget.fields().titleKey, QString::fromUtf8(row.titleKey));
        EXPECT_EQ(widget.title(), QString::fromUtf8(row.english));
        // Terminals is the one row that offers S::wide, so it alone may report itself as wide.
        EXPECT_EQ(widget.isWide(), row.kind == K::terminals);
    }
    EXPECT_EQ(&WidgetRegistry::terminals(), &WidgetRegistry::widget(K::terminals));
}

TEST(WidgetRegistry, TitleFollowsTheLanguageOnEveryRead)
{
    // The same reference is read under both languages, so a title stored when the object was built
    // would fail one of the two checks. The inner block ends the English guard before the Chinese
    // one starts.
    IslandWidget& todo = WidgetRegistry::widget(K::todo);
    {
        LanguageGuard english(AppLanguage::en);
        EXPECT_EQ(todo.title(), "To-do");
    }
    LanguageGuard chinese(AppLanguage::zhHans);
    EXPECT_EQ(todo.title(), QString::fromUtf8("待办"));
}

// The first call forces the shared objects into being, so the result does not depend on which
// tests ran earlier. The refused factory must also stay unused when the kind is looked up
// afterwards.
TEST(WidgetRegistry, FactoryAfterTheObjectsExistIsRefused)
{
    (void)WidgetRegistry::all();
    bool called = false;
    EXPECT_FALSE(WidgetRegistry::installFactory(K::clock, [&called](const WidgetFields& f) {
        called = true;
        return std::make_unique<PlainWidget>(f);
    }));
    (void)WidgetRegistry::widget(K::clock);
    EXPECT_FALSE(called);
}

namespace {

// A type of its own, so that a dynamic_cast can tell whether the factory's object or the
// PlainWidget fallback ended up in the set.
class FakeClock final : public IslandWidget {
public:
    using IslandWidget::IslandWidget;
    QString title() const override { return QStringLiteral("fake"); }
    double bodyHeight(double, double, const WidgetContext&) override { return 42; }
    void draw(Surface&, const WidgetCanvas&, Placement, SizeF, const WidgetContext&) override { }
};

} // namespace

TEST(WidgetSet, FactoriesBuildTheirKindsWithTheTableFields)
{
    // Slots are indexed by the kind's enum value. Those left empty must still yield an object of
    // the right kind, which the last loop checks.
    WidgetSet::Factories factories;
    factories[static_cast<std::size_t>(K::clock)]
        = [](const WidgetFields& f) { return std::make_unique<FakeClock>(f); };
    // A factory that builds another kind would leave its own kind without an object.
    factories[static_cast<std::size_t>(K::todo)]
        = [](const WidgetFields&) { return std::make_unique<FakeClock>(WidgetRegistry::fields(K::notes)); };
    // A factory that returns null is treated like one that builds the wrong kind: the set falls
    // back to a PlainWidget.
    factories[static_cast<std::size_t>(K::notes)] = [](const WidgetFields&) { return nullptr; };
    WidgetSet set(factories);

    auto* clock = dynamic_cast<FakeClock*>(&set.widget(K::clock));
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->fields(), WidgetRegistry::fields(K::clock));
    for (K kind : { K::todo, K::notes }) {
        EXPECT_NE(dynamic_cast<PlainWidget*>(&set.widget(kind)), nullptr);
        EXPECT_EQ(set.widget(kind).kind(), kind);
    }
    ASSERT_EQ(set.all().size(), 19u);
    for (std::size_t i = 0; i < set.all().size(); ++i)
        EXPECT_EQ(set.all()[i]->kind(), WidgetKinds::allCases[i]);
}

TEST(WidgetKind, AllCasesInOrder)
{
    ASSERT_EQ(WidgetKinds::allCases.size(), 19u);
    for (std::size_t i = 0; i < registryRows.size(); ++i)
        EXPECT_EQ(WidgetKinds::allCases[i], registryRows[i].kind);
    EXPECT_EQ(WidgetSizes::allCases, (std::array<S, 4> { S::small, S::medium, S::large, S::wide }));
}

TEST(WidgetKind, RawValuesParseExactly)
{
    struct Case {
        const char* name;
        QString raw;
        std::optional<K> kind;
    };
    // Matching is exact: a capital letter or a trailing blank is enough to fail, and a size name
    // such as "wide" is not a kind.
    const Case cases[] = {
        { "first", "usage", K::usage },
        { "last", "tokenuse", K::tokenuse },
        { "capitalised", "Usage", std::nullopt },
        { "empty", "", std::nullopt },
        { "trailing blank", "terminals ", std::nullopt },
        { "a size", "wide", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WidgetKinds::fromRawValue(c.raw), c.kind);
    }
    // Each kind must survive the trip to its raw string and back, which also rules out two kinds
    // sharing a string.
    for (K kind : WidgetKinds::allCases)
        EXPECT_EQ(WidgetKinds::fromRawValue(WidgetKinds::rawValue(kind)), kind);
}

TEST(WidgetKind, JsonIsTheRawStringAndNothingElseDecodes)
{
    for (K kind : WidgetKinds::allCases) {
        nlohmann::json json = WidgetKinds::toJson(kind);
        ASSERT_TRUE(json.is_string());
        EXPECT_EQ(json.get<std::string>(), WidgetKinds::rawValue(kind).toStdString());
        EXPECT_EQ(WidgetKinds::fromJson(json), kind);
    }
    // Covers an unknown name, wrong case, and a number, null, array and object. Values that are
    // not strings must give nullopt instead of letting the JSON library's type error escape.
    for (const char* text : { R"("calendar")", R"("Clock")", "2", "null", R"(["clock"])", R"({"kind":"clock"})" }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(WidgetKinds::fromJson(nlohmann::json::parse(text)), std::nullopt);
    }
}

TEST(WidgetKind, SkinIsClassicUntilStoredThenWhateverIsStored)
{
    testsupport::TempDir dir;
    UserDefaults defaults(dir.file("defaults.json"));
    EXPECT_EQ(WidgetKinds::skin(K::clock, defaults), "classic");
    // A stored empty string counts as stored and comes back unchanged. This read does not check
    // the catalog; WidgetSkinStore::current does, and turns the same empty value into "classic".
    defaults.setString("widget.skin.clock", "");
    EXPECT_EQ(WidgetKinds::skin(K::clock, defaults), "");
    defaults.setString("widget.skin.clock", "flip");
    EXPECT_EQ(WidgetKinds::skin(K::clock, defaults), "flip");
    // The key contains the kind, so storing a skin for clock leaves music at its default.
    EXPECT_EQ(WidgetKinds::skin(K::music, defaults), "classic");
}

TEST(GridPos, EqualityAndHashCoverBothFields)
{
    std::hash<GridPos> hash;
    EXPECT_EQ((GridPos { 1, 2 }), (GridPos { 1, 2 }));
    EXPECT_NE((GridPos { 1, 2 }), (GridPos { 2, 1 }));
    EXPECT_EQ(hash(GridPos { 3, 4 }), hash(GridPos { 3, 4 }));
    // Swapped fields must hash differently here, which a plain sum or xor of the two would fail: 1
    // + 2 equals 2 + 1.
    EXPECT_NE(hash(GridPos { 1, 2 }), hash(GridPos { 2, 1 }));
}

TEST(IslandWidget, DefaultsOfTheInterface)
{
    WidgetContext ctx;
    for (IslandWidget* widget : WidgetRegistry::all()) {
        SCOPED_TRACE(WidgetKinds::rawValue(widget->kind()).toStdString());
        EXPECT_EQ(widget->gridSpan(ctx, S::small), (GridSpan { 2, 2 }));
        EXPECT_EQ(widget->gridSpan(ctx, S::medium), (GridSpan { 4, 2 }));
        EXPECT_EQ(widget->gridSpan(ctx, S::large), (GridSpan { 4, 4 }));
        // Wide has no default span, so even terminals, whose default size is wide, reports zero
        // cells through this call.
        EXPECT_EQ(widget->gridSpan(ctx, S::wide), (GridSpan { 0, 0 }));
    }
    // The remaining defaults are read from the registry's clock object, so a clock class that
    // overrides one of these methods would fail here.
    IslandWidget& clock = WidgetRegistry::widget(K::clock);
    SizeF size { 130, 90 };
    // By default the whole area counts as animated, given as a single rectangle from the origin.
    EXPECT_EQ(clock.animatedRects(Placement::body, size, ctx), (std::vector<RectF> { RectF(0, 0, 130, 90) }));
    EXPECT_EQ(clock.anchor(Placement::body, size, ctx), std::nullopt);
    EXPECT_EQ(clock.hoverRegion({ 10, 10 }, Placement::body, size, ctx), 0);
    EXPECT_FALSE(clock.isAnimating(Placement::leftEar, ctx));
    EXPECT_EQ(clock.revision(), 0);
    EXPECT_FALSE(clock.click({ 10, 10 }, Placement::body, size, ctx));
    EXPECT_FALSE(clock.scrollBy(5, { 10, 10 }, size, ctx));
    EXPECT_EQ(clock.overlayProvider(), nullptr);
}

TEST(WidgetOverlayProvider, WholeWidgetWithRadius18)
{
    WidgetOverlayProvider provider;
    // The rectangle starts at the widget's own origin, so a size of 200 by 96 comes back as (0, 0,
    // 200, 96).
    EXPECT_EQ(provider.overlayRect({ 200, 96 }), RectF(0, 0, 200, 96));
    EXPECT_EQ(provider.overlayRadius(), 18);
}
