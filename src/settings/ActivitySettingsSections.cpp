/*
 * Builds two settings cards, one choosing where each kind of island activity is placed and one
 * controlling what shows briefly when the foreground application changes. Data runs in a loop: a
 * control writes its new value to the preferences and then has the island refresh, while the
 * preferences' changed signal runs fill(), which copies the stored values back into the controls.
 * The preferences are thus the one source of truth, and the controls only mirror them. Both cards
 * must exist before the first fill(), which uses their controls without null checks.
 */
#include "settings/ActivitySettingsSections.h"

#include "foundation/L10n.h"
#include "island/IslandActivityPrefs.h"
#include "platform/UserDefaults.h"
#include "settings/CardNumbers.h"
#include "settings/CardRows.h"
#include "settings/SettingsIsland.h"
#include "settings/SettingsModel.h"
#include "settings/kit/Brand.h"
#include "settings/kit/Rows.h"
#include "settings/kit/SettingsCard.h"
#include "settings/kit/ValueSlider.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr int pickerMinimumWidth = 112;

struct KindRow {
    IslandActivityKind kind;
    const char16_t* title;
    const char16_t* detail;
};

// The position in this table is also the index into m_placements, so fill() matches pickers to
// kinds by it. A null detail means the row has a title only.
const std::array<KindRow, 4> kindRows { {
    { IslandActivityKind::music, u"音乐", nullptr },
    { IslandActivityKind::agent, u"AI Agent", nullptr },
    { IslandActivityKind::pomodoro, u"番茄钟", nullptr },
    { IslandActivityKind::thinking, u"AI 思考", u"等待已提交的 AI 请求开始调用工具或返回响应。" },
} };

// The cards' quiet reset: a caption-sized text button without a border.
QPushButton* captionReset(std::function<void()> action)
{
    auto* button = new QPushButton(L(QStringLiteral("恢复默认")));
    button->setAccessibleName(button->text());
    button->setFlat(true);
    button->setFont(TextStyle::caption());
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] { action(); });
    return button;
}

}

namespace {

// Null means the model works on the standard defaults, and the constructor then uses the shared
// preferences. For any other defaults the widget owns a separate instance, so edits here don't go
// to the shared one.
std::unique_ptr<IslandActivityPrefs> ownPrefs(SettingsModel& model)
{
    if (&model.defaults() == &UserDefaults::standard())
        return nullptr;
    return std::make_unique<IslandActivityPrefs>(model.defaults());
}

}

// m_prefs may refer to the object held by m_ownPrefs, so m_ownPrefs must be initialised first.
// Members are initialised in the order the class declares them, not the order written here, so the
// two declarations must not be swapped.
ActivitySettingsSections::ActivitySettingsSections(SettingsModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_ownPrefs(ownPrefs(model))
    , m_prefs(m_ownPrefs ? *m_ownPrefs : IslandActivityPrefs::shared())
{
    build();
}

// The given preferences are held by reference and not owned, so they must outlive this widget.
ActivitySettingsSections::ActivitySettingsSections(SettingsModel& model, IslandActivityPrefs& prefs, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_prefs(prefs)
{
    build();
}

void ActivitySettingsSections::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    layout->addWidget(placementCard());
    layout->addWidget(foregroundCard());
    // Connected only after both cards are made, because fill() touches every control they create.
    connect(&m_prefs, &IslandActivityPrefs::changed, this, &ActivitySettingsSections::fill);
    fill();
}

// For 1.25 the product is 12.5, which rounds to 13 and gives 1.3, where a printer rounding halves
// to even would give 1.2. An infinite or NaN value is shown as 0.
QString ActivitySettingsSections::secondsText(double seconds)
{
    // Rounded here, halves away from zero, so the template's printer never rounds on its own.
    double tenths = std::isfinite(seconds) ? std::round(seconds * 10) / 10 : 0;
    return L10n::format(QStringLiteral("%.1f 秒"), { tenths });
}

QWidget* ActivitySettingsSections::placementCard()
{
    // The preferences are written before the island is told, so that it refreshes from the new
    // values. The other handlers keep the same order.
    m_placementReset = captionReset([this] {
        m_prefs.resetPlacements();
        reroute();
    });
    auto* card = new SettingsCard({ L(QStringLiteral("主小岛归属")), QStringLiteral("capsule"),
        L(QStringLiteral("多个活动选择主岛时，待审批优先，其次是番茄钟、AI 思考、AI Agent 和音乐。")),
        m_placementReset });
    // Each item pairs a name with a raw value; the raw value comes back as the item's data when
    // the user picks it.
    std::vector<std::pair<QString, QString>> items;
    for (IslandActivityPlacement placement : IslandActivityPlacements::allCases)
        items.emplace_back(IslandActivityPlacements::nameKey(placement), IslandActivityPlacements::rawValue(placement));
    for (size_t i = 0; i < kindRows.size(); ++i) {
        const KindRow& row = kindRows[i];
        if (i > 0)
            card->addRow(new RowDivider);
        QString title = QString::fromUtf16(row.title);
        std::optional<QString> detail;
        if (row.detail)
            detail = L(QString::fromUtf16(row.detail));
        QComboBox* picker = CardRows::picker(title, items);
        picker->setMinimumWidth(pickerMinimumWidth);
        IslandActivityKind kind = row.kind;
        // activated fires only for a user's choice, not when fill() selects an item in code, so
        // filling the pickers doesn't write back to the preferences.
        connect(picker, &QComboBox::activated, this, [this, picker, kind](int index) {
            auto placement = IslandActivityPlacements::fromRawValue(picker->itemData(index).toString());
            // A raw value that matches no placement falls back to automatic.
            m_prefs.setPlacement(kind, placement.value_or(IslandActivityPlacement::automatic));
            reroute();
        });
        m_placements[i] = picker;
        card->addRow(CardRows::labeled(new RowText(L(title), detail), picker));
    }
    return card;
}

QWidget* ActivitySettingsSections::foregroundCard()
{
    // Restores all three settings of the card (off, the name field, 1.0 second) and then refreshes
    // the island once.
    m_foregroundReset = captionReset([this] {
        m_prefs.setForegroundEnabled(false);
        m_prefs.setForegroundField(ForegroundActivityField::name);
        m_prefs.setForegroundSeconds(1.0);
        reroute();
    });
    auto* card = new SettingsCard(
        { L(QStringLiteral("前台应用联动")), QStringLiteral("app.badge"), std::nullopt, m_foregroundReset });

    RowToggle* toggle = CardRows::toggle(QStringLiteral("切换应用时显示"),
        QStringLiteral("切到其他应用时，短暂替换主岛右侧内容。"),
        { [this] { return m_prefs.foregroundEnabled(); },
            [this](bool on) {
                m_prefs.setForegroundEnabled(on);
                reroute();
            } });
    // Kept so that fill() can refresh the switch inside the row.
    m_foreground = toggle->toggle();
    card->addRow(toggle);

    // Holds the controls that matter only while the feature is on. Disabling this one widget
    // disables its children too, so fill() needs a single call.
    m_group = new QWidget;
    auto* group = new QVBoxLayout(m_group);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(11);
    group->addWidget(new RowDivider);
    m_field = CardRows::picker(QStringLiteral("右侧内容"),
        { { ForegroundActivityFields::nameKey(ForegroundActivityField::name),
              ForegroundActivityFields::rawValue(ForegroundActivityField::name) },
            { ForegroundActivityFields::nameKey(ForegroundActivityField::memory),
                ForegroundActivityFields::rawValue(ForegroundActivityField::memory) } });
    m_field->setMinimumWidth(pickerMinimumWidth);
    connect(m_field, &QComboBox::activated, this, [this](int index) {
        // Anything but the memory value counts as the name field.
        bool memory = m_field->itemData(index).toString() == ForegroundActivityFields::rawValue(ForegroundActivityField::memory);
        m_prefs.setForegroundField(memory ? ForegroundActivityField::memory : ForegroundActivityField::name);
        reroute();
    });
    group->addWidget(CardRows::labeled(QStringLiteral("右侧内容"), m_field));
    group->addWidget(new RowDivider);

    ValueSlider::Fields seconds;
    seconds.range = { 0.5, 10 };
    seconds.step = 0.5;
    seconds.label = L(QStringLiteral("停留时间"));
    // The seconds text isn't updated here; fill() sets it together with the slider's value.
    seconds.onChange = [this](double value) {
        m_prefs.setForegroundSeconds(value);
        reroute();
    };
    m_seconds = new ValueSlider(std::move(seconds));
    m_seconds->setMinimumWidth(80 + 80);
    m_seconds->setMaximumWidth(180 + 80);
    group->addWidget(CardRows::labeled(QStringLiteral("停留时间"), m_seconds));
    card->addRow(m_group);
    return card;
}

// Runs once when the cards are built and again on each change of the preferences, including
// changes made by the controls themselves, so it must not trigger further edits.
void ActivitySettingsSections::fill()
{
    for (size_t i = 0; i < kindRows.size(); ++i)
        CardRows::select(m_placements[i], IslandActivityPlacements::rawValue(m_prefs.placement(kindRows[i].kind)));
    {
        // Keeps the refresh from sending the switch's signals as if the user had flipped it. The
        // inner braces end the block before the other controls are handled.
        QSignalBlocker blocker(m_foreground);
        m_foreground->refresh();
    }
    m_group->setEnabled(m_prefs.foregroundEnabled());
    CardRows::select(m_field, ForegroundActivityFields::rawValue(m_prefs.foregroundField()));
    // Stays in force to the end of the function, so it covers both the value and the text.
    QSignalBlocker blocker(m_seconds);
    m_seconds->setValue(m_prefs.foregroundSeconds());
    m_seconds->setText(secondsText(m_prefs.foregroundSeconds()));
}

// Called after each edit made on these cards. Without an island there is nothing to refresh, and
// the values are already in the preferences.
void ActivitySettingsSections::reroute()
{
    if (SettingsIsland* island = m_model.island())
        island->refreshActivitySettings();
}
