/*
 * Checks the card that places one kind of widget on the island, along with the summary texts, the
 * registry of detail views and the status dot line. The card tests give a layout to both the
 * settings model and a fake island, then click the card's own switch and pickers. A click goes
 * through the model to the island, which logs it in `applied`, and the changed layout comes back
 * to the card. The log is cleared between steps, so an exact match on it also proves that one
 * click made one call.
 */
#include "settings/WidgetPlacementCard.h"

#include "SettingsModelFixture.h"
#include "foundation/L10n.h"
#include "foundation/ProviderID.h"
#include "settings/StatusDotLine.h"
#include "settings/WidgetSettings.h"
#include "settings/kit/BrandSwitch.h"
#include "settings/kit/IconTile.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillPicker.h"
#include "settings/kit/SettingsCard.h"

#include <QAbstractButton>

namespace {

class WidgetPlacementCardTest : public SettingsModelFixture {
protected:
    WidgetPlacementCardTest() { L10n::set(AppLanguage::en); }
    ~WidgetPlacementCardTest() override { L10n::set(before); }

    // The island and the model get the same layout, so the card starts from one state on both
    // sides.
    SettingsModel& makeWith(const LayoutModel& layout)
    {
        island->layoutModel = layout;
        SettingsModel& m = make();
        m.setLayout(layout);
        return m;
    }

    static QStringList titles(const PillPicker& picker)
    {
        QStringList list;
        for (int i = 0; i < picker.count(); ++i)
            list << picker.segment(i)->text();
        return list;
    }

    // Read during member initialisation, before the constructor body switches to English, so the
    // destructor can put the earlier language back.
    AppLanguage before = L10n::choice();
};

// The right side stays empty and no sizes are set, so a card over this layout shows the default
// size of its kind.
LayoutModel layoutOf(std::vector<WidgetKind> left, std::vector<WidgetKind> body)
{
    LayoutModel layout;
    layout.left = std::move(left);
    layout.body = std::move(body);
    return layout;
}

}

// The size row belongs to kinds below the notch or not placed at all; beside the notch it is
// hidden. Photos and terminals get no position row even when placed.
TEST_F(WidgetPlacementCardTest, ShowsWhereTheKindSits)
{
    using K = WidgetKind;
    struct Case {
        const char* name;
        LayoutModel layout;
        WidgetKind kind;
        bool on;
        QString detail;
        std::optional<QString> position; // none: no position row
        QStringList sizes; // empty: no size row
        QString selectedSize;
    };
    const QStringList standard = { L("小"), L("中"), L("大") };
    const std::vector<Case> cases = {
        { "clock left of the notch", layoutOf({ K::clock }, {}), K::clock, true, L("日期和时间"), L("刘海左边"), {}, {} },
        { "clock not placed", layoutOf({}, { K::battery }), K::clock, false, L("现在在小组件面板里，没放进灵动岛"),
            std::nullopt, standard, L("小") },
        { "clock below the notch", layoutOf({}, { K::clock }), K::clock, true, L("日期和时间"), L("刘海下面"), standard,
            L("小") },
        { "photos below the notch (no ear)", layoutOf({}, { K::photos }), K::photos, true, L("文件夹里的照片轮播"),
            std::nullopt, standard, L("中") },
        { "terminals below the notch", layoutOf({}, { K::terminals }), K::terminals, true, L("终端和 AI 会话、审批"),
            std::nullopt, { L("整行"), L("大") }, L("整行") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsModel& m = makeWith(c.layout);
        WidgetPlacementCard card(m, c.kind);
        EXPECT_EQ(card.toggle()->isOn(), c.on);
        EXPECT_EQ(card.icon()->active(), c.on);
        EXPECT_EQ(card.detailLabel()->text(), c.detail);
        // isHidden reads the row's own flag, since the card is not shown and isVisible would be
        // false for all rows.
        EXPECT_EQ(!card.positionRow()->isHidden(), c.position.has_value());
        if (c.position) {
            // The index is optional, so it is tested before it is dereferenced; comparing the
            // segment's text checks the choice by meaning, not by number.
            ASSERT_TRUE(card.positionPicker()->selectedIndex());
            EXPECT_EQ(card.positionPicker()->segment(*card.positionPicker()->selectedIndex())->text(), *c.position);
            // Below, left, right: the click test further down relies on this order, with 0 for
            // below and 2 for right.
            EXPECT_EQ(titles(*card.positionPicker()), QStringList({ L("刘海下面"), L("刘海左边"), L("刘海右边") }));
        }
        ASSERT_TRUE(card.sizeRow());
        EXPECT_EQ(!card.sizeRow()->isHidden(), !c.sizes.isEmpty());
        if (!c.sizes.isEmpty()) {
            EXPECT_EQ(titles(*card.sizePicker()), c.sizes);
            ASSERT_TRUE(card.sizePicker()->selectedIndex());
            EXPECT_EQ(card.sizePicker()->segment(*card.sizePicker()->selectedIndex())->text(), c.selectedSize);
        }
    }
}

TEST_F(WidgetPlacementCardTest, FooterIsTheDefaultUnlessThePageGivesOne)
{
    SettingsModel& m = makeWith(layoutOf({}, {}));
    WidgetPlacementCard plain(m, WidgetKind::battery);
    EXPECT_EQ(plain.card()->footer()->text(), L("也可以在灵动岛上右键「编辑小组件…」，从下面的面板把它拖进来。"));
    WidgetPlacementCard own(m, WidgetKind::battery, QStringLiteral("Own words"));
    EXPECT_EQ(own.card()->footer()->text(), QStringLiteral("Own words"));
}

TEST_F(WidgetPlacementCardTest, EachControlCallsTheModelOnceAndTheCardFollows)
{
    SettingsModel& m = makeWith(layoutOf({}, { WidgetKind::battery }));
    WidgetPlacementCard card(m, WidgetKind::clock);

    // Switching on appends the clock after the battery below the notch, and the position row
    // appears.
    card.toggle()->click();
    EXPECT_EQ(island->applied, QStringList({ "settings clock on" }));
    EXPECT_TRUE(card.toggle()->isOn());
    EXPECT_EQ(m.layout().body, std::vector<WidgetKind>({ WidgetKind::battery, WidgetKind::clock }));
    EXPECT_FALSE(card.positionRow()->isHidden());

    island->applied.clear();
    // Beside the notch there is no size to choose, so the size row goes away.
    card.positionPicker()->segment(2)->click();
    EXPECT_EQ(island->applied, QStringList({ "settings clock -> rightEar" }));
    EXPECT_EQ(m.layout().right, std::vector<WidgetKind>({ WidgetKind::clock }));
    EXPECT_TRUE(card.sizeRow()->isHidden());
    EXPECT_EQ(card.positionPicker()->selectedIndex(), 2);

    island->applied.clear();
    // Back below the notch, so that a size can be chosen again. The spy is made after this move
    // and counts just the size change.
    card.positionPicker()->segment(0)->click();
    ASSERT_EQ(island->applied.size(), 1);
    QSignalSpy layoutSpy(&m, &SettingsModel::layoutChanged);
    card.sizePicker()->segment(0)->click();
    EXPECT_EQ(layoutSpy.count(), 1);
    EXPECT_EQ(island->layoutModel.sizes[WidgetKind::clock], WidgetSize::small);
    EXPECT_EQ(card.sizePicker()->selectedIndex(), 0);

    island->applied.clear();
    card.toggle()->click();
    EXPECT_EQ(island->applied, QStringList({ "settings clock off" }));
    EXPECT_FALSE(card.toggle()->isOn());
    EXPECT_FALSE(card.icon()->active());
}

TEST_F(WidgetPlacementCardTest, SummariesNameTheMainQuotaProvider)
{
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        QString usage;
        QString reset;
    };
    const std::vector<Case> cases = {
        { "codex", "codex", "Codex usage this week", "When Codex's quota resets" },
        { "nothing stored", std::nullopt, "Grok usage this week", "When Grok's quota resets" },
        { "unknown provider", "abacus", "Grok usage this week", "When Grok's quota resets" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this a row would still see the provider stored by the row before; the missing
        // and the unknown value must both give the same default.
        defaults.remove("quotaProvider");
        if (c.stored)
            defaults.setString("quotaProvider", *c.stored);
        EXPECT_EQ(WidgetSettings::summary(WidgetKind::usage, prefs.provider()), c.usage);
        EXPECT_EQ(WidgetSettings::summary(WidgetKind::reset, prefs.provider()), c.reset);
    }
    // What Linux reads for the chat badge, not the other platform's Dock.
    EXPECT_EQ(WidgetSettings::summary(WidgetKind::wechat, ProviderID::grok),
        QStringLiteral("Unread chats (from the panel badge)"));
    EXPECT_EQ(WidgetSettings::summary(WidgetKind::tokenuse, ProviderID::grok),
        QStringLiteral("One row per model; a longer bar is a bigger share. Click to switch 24h, 7d, 30d."));
}

TEST_F(WidgetPlacementCardTest, DetailViewsComeOnlyFromRegisteredKinds)
{
    SettingsModel& m = makeWith(layoutOf({}, {}));
    // The registry is shared by the whole process, so this expects that no other test has left an
    // entry behind.
    for (WidgetKind kind : WidgetKinds::allCases)
        EXPECT_EQ(WidgetSettings::detail(kind, m), nullptr) << WidgetKinds::rawValue(kind).toStdString();

    int made = 0;
    // The factory holds `made` by reference, so the entry has to be removed before the test ends;
    // the empty function below does that.
    WidgetSettings::setDetail(WidgetKind::wechat, [&made](SettingsModel&) {
        ++made;
        return new QWidget;
    });
    // The view has no parent, so the caller owns it.
    std::unique_ptr<QWidget> view(WidgetSettings::detail(WidgetKind::wechat, m));
    EXPECT_NE(view, nullptr);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(WidgetSettings::detail(WidgetKind::music, m), nullptr);
    WidgetSettings::setDetail(WidgetKind::wechat, {});
    EXPECT_EQ(WidgetSettings::detail(WidgetKind::wechat, m), nullptr);
}

TEST(StatusDotLineTest, DotIsGreenWhenOkAndOrangeOtherwise)
{
    StatusDotLine line(QStringLiteral("Connected"), true);
    EXPECT_EQ(line.dotColor(), QColor::fromRgbF(0.20f, 0.78f, 0.35f));
    EXPECT_EQ(line.label()->text(), QStringLiteral("Connected"));
    // The same line goes from ok to not ok, so set() has to change both the text and the colour.
    line.set(QStringLiteral("No camera"), false);
    EXPECT_EQ(line.dotColor(), QColor::fromRgbF(1.0f, 0.58f, 0.0f));
    EXPECT_EQ(line.label()->text(), QStringLiteral("No camera"));
}
