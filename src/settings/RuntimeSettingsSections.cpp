/*
 * Builds three cards of controls over the stored settings and keeps both in step. A pick or a
 * switch writes its key and then calls refresh(), so the islands read the value just stored. The
 * way back is separate: when the defaults report a change to one of the bound keys, fill() reads
 * the stored values and sets the controls from them. The reset buttons remove keys instead of
 * writing defaults, and the fallbacks in fill() and boolRow() then decide what is shown.
 */
#include "settings/RuntimeSettingsSections.h"

#include "foundation/L10n.h"
#include "foundation/RuntimePrefs.h"
#include "platform/UserDefaults.h"
#include "settings/CardRows.h"
#include "settings/SettingsModel.h"
#include "settings/kit/Brand.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/KitServices.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/PillPicker.h"
#include "settings/kit/ResetButton.h"
#include "settings/kit/Rows.h"
#include "settings/kit/SettingsCard.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalBlocker>
#include <nlohmann/json.hpp>
#include <QVBoxLayout>

namespace {

// The constructor's watch list has to name each key that a control shows, or a change made
// elsewhere would not reach that control.
constexpr const char* displayKey = "island.displayPolicy";
constexpr const char* dragKey = "island.horizontalDrag";
constexpr const char* idleKey = "island.hideWhenIdle";
constexpr const char* fullscreenKey = "island.hideInFullscreen";
constexpr const char* hapticKey = "island.haptics";
constexpr const char* closeModeKey = "island.closeMode";
constexpr const char* bounceKey = "motion.bounce";
// One key per display, the prefix followed by the display's identifier. No control here shows an
// offset, so these keys are not in the constructor's watch list.
const std::string offsetPrefix = "island.horizontalOffset.";

// Asks for the screens at each call, so one attached after this widget was made is included.
QStringList applicationDisplays()
{
    QStringList ids;
    for (const QScreen* screen : QGuiApplication::screens())
        ids << RuntimePrefs::displayID(screen);
    return ids;
}

// The text a key holds; `fallback` when it is absent or holds another type.
QString storedText(const UserDefaults& defaults, const char* key, const char* fallback)
{
    return QString::fromStdString(defaults.string(key).value_or(fallback));
}

QVBoxLayout* column(int spacing)
{
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

}

// Hands on the function itself, not its result: the list is taken when offsets are removed.
RuntimeSettingsSections::RuntimeSettingsSections(SettingsModel& model, QWidget* parent)
    : RuntimeSettingsSections(model, applicationDisplays, parent)
{
}

RuntimeSettingsSections::RuntimeSettingsSections(SettingsModel& model, AttachedDisplays displays, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_displays(std::move(displays))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    // The three cards must exist before fill() runs, as it uses their controls without a null
    // check.
    layout->addWidget(displayCard());
    layout->addWidget(closeCard());
    layout->addWidget(bounceCard());

    // The controls are bound to their keys: a change from elsewhere shows too.
    connect(&m_model.defaults(), &UserDefaults::changed, this, [this](const QString& key) {
        // Other keys in the same defaults are ignored, so they do not set the controls again.
        static const QStringList keys { displayKey, dragKey, idleKey, fullscreenKey, hapticKey, closeModeKey, bounceKey };
        if (keys.contains(key))
            fill();
    });
    fill();
}

// Adds a switch row bound to one key and returns the switch itself, for fill() to refresh later.
// An absent key reads as off. The callbacks keep the `key` pointer, not a copy of the text, so it
// must outlive the row; the constants above do.
BrandSwitch* RuntimeSettingsSections::boolRow(
    QWidget* card, const char* key, const QString& titleKey, std::optional<QString> detailKey)
{
    RowToggle* row = CardRows::toggle(titleKey, std::move(detailKey),
        { [this, key] { return m_model.defaults().boolean(key).value_or(false); },
            [this, key](bool on) {
                m_model.defaults().setBool(key, on);
                refresh();
            } });
    // The cast is unchecked: `card` must be a SettingsCard.
    static_cast<SettingsCard*>(card)->addRow(row);
    return row->toggle();
}

QWidget* RuntimeSettingsSections::displayCard()
{
    auto* card = new SettingsCard({ L(QStringLiteral("显示与移动")), QStringLiteral("display.2"), std::nullopt, nullptr });

    auto* top = new QWidget;
    QVBoxLayout* topLayout = column(8);
    top->setLayout(topLayout);
    topLayout->addWidget(new RowText(L(QStringLiteral("显示在哪些屏幕")), std::nullopt));
    m_display = CardRows::picker(QStringLiteral("显示在哪些屏幕"),
        { { QStringLiteral("自动选择屏幕"), QStringLiteral("automatic") },
            { QStringLiteral("仅内建屏幕"), QStringLiteral("builtIn") },
            { QStringLiteral("仅主屏幕"), QStringLiteral("main") }, { QStringLiteral("所有屏幕"), QStringLiteral("all") } });
    // QComboBox emits activated only for a choice by the user, so the selection made in fill() is
    // not written back. What is stored is the item's data, such as "builtIn", not its title.
    connect(m_display, &QComboBox::activated, this,
        [this](int index) { storeString(displayKey, m_display->itemData(index).toString()); });
    topLayout->addWidget(m_display, 0, Qt::AlignLeft);
    card->addRow(top);
    card->addRow(new RowDivider);

    m_drag = boolRow(card, dragKey, QStringLiteral("允许水平拖动"),
        QStringLiteral("拖动收起的岛或展开顶部，松手后记住每块屏幕的位置。"));
    m_idle = boolRow(card, idleKey, QStringLiteral("空闲时隐藏"),
        QStringLiteral("没有进行中的活动时隐藏；靠近顶部或收到提醒时恢复。"));
    m_fullscreen = boolRow(card, fullscreenKey, QStringLiteral("全屏时隐藏"), std::nullopt);

    // Forgets only the positions; whether dragging is allowed stays as it was.
    m_center = resetButton(QStringLiteral("居中显示"), [this] {
        removeOffsets();
        refresh();
    });
    // Both removals come before the single refresh(), so the islands never re-read a half-reset
    // state. With the keys gone the picker shows "automatic" and the three switches are off.
    m_displayReset = resetButton(QStringLiteral("重置显示与移动"), [this] {
        m_model.defaults().setValues({}, { displayKey, dragKey, idleKey, fullscreenKey });
        removeOffsets();
        refresh();
    });
    card->addRow(CardRows::spread(m_center, m_displayReset));
    return card;
}

QWidget* RuntimeSettingsSections::closeCard()
{
    // Made ahead of the card, whose constructor takes it.
    m_closeReset = resetButton(QStringLiteral("恢复默认"), [this] {
        m_model.defaults().remove(closeModeKey);
        refresh();
    });
    auto* card = new SettingsCard({ L(QStringLiteral("收起方式")), QStringLiteral("rectangle.compress.vertical"),
        L(QStringLiteral("展开后不用再找关闭按钮。「离开收起」：鼠标移出灵动岛就收起。「点击任意处收起」：保持展开，点一下灵动岛以外的任何地方收起。")),
        m_closeReset });
    // Starts without a selection; the fill() at the end of the constructor sets it from the stored
    // value.
    m_closeMode = new PillPicker({ { QStringLiteral("leave"), L(QStringLiteral("离开收起")) },
                                     { QStringLiteral("click"), L(QStringLiteral("点击任意处收起")) } },
        QVariant(), [this](const QVariant& value) { storeString(closeModeKey, value.toString()); });
    m_closeMode->setAccessibleName(L(QStringLiteral("收起方式")));
    card->addRow(CardRows::spread(m_closeMode, nullptr));
    return card;
}

QWidget* RuntimeSettingsSections::bounceCard()
{
    // Linux has no haptic feedback: the card is about bounce alone.
    auto* card = new SettingsCard({ L(QStringLiteral("弹动效果")), QStringLiteral("hand.tap"),
        L(QStringLiteral("轻微保持平顺；减少动态效果时关闭过冲。")), nullptr });

    auto* top = new QWidget;
    QVBoxLayout* topLayout = column(8);
    top->setLayout(topLayout);
    topLayout->addWidget(new RowText(L(QStringLiteral("弹动幅度")), std::nullopt));
    m_bounce = new PillPicker({ { QStringLiteral("subtle"), L(QStringLiteral("轻微")) },
                                  { QStringLiteral("normal"), L(QStringLiteral("常规")) },
                                  { QStringLiteral("bouncy"), L(QStringLiteral("弹动")) } },
        QVariant(), [this](const QVariant& value) { storeString(bounceKey, value.toString()); });
    m_bounce->setAccessibleName(L(QStringLiteral("弹动幅度")));
    topLayout->addWidget(m_bounce, 0, Qt::AlignLeft);
    card->addRow(top);
    card->addRow(new RowDivider);

    // There is no haptic feedback on Linux, so its switch and its try button are made but never shown:
    // the stored setting stays readable for the shared settings file, and nothing offers what does nothing.
    m_haptic = boolRow(card, hapticKey, QStringLiteral("触控板触觉反馈"), std::nullopt);
    // Hides the whole row around the switch, but not the card, should the switch sit directly in
    // it: that would take the bounce picker away too.
    if (QWidget* row = m_haptic->parentWidget(); row && row != card)
        row->hide();
    m_haptic->hide();
    // Needed even though hidden, since fill() sets its enabled state.
    m_tryHaptics = resetButton(QStringLiteral("试一下触觉"), [this] { tryHaptics(); });
    m_tryHaptics->hide();
    // Removes the haptics key too, so a stored "on" reads as off afterwards, even though its
    // switch is not shown.
    m_bounceReset = resetButton(QStringLiteral("重置弹动"), [this] {
        m_model.defaults().setValues({}, { bounceKey, hapticKey });
        refresh();
    });
    card->addRow(CardRows::spread(m_tryHaptics, m_bounceReset));
    return card;
}

// Sets the controls from the stored values. The signal blockers keep these changes from being
// announced as if the user had made them.
void RuntimeSettingsSections::fill()
{
    const UserDefaults& d = m_model.defaults();
    CardRows::select(m_display, storedText(d, displayKey, "automatic"));
    for (BrandSwitch* toggle : { m_drag, m_idle, m_fullscreen, m_haptic }) {
        QSignalBlocker blocker(toggle);
        toggle->refresh();
    }
    QString closeMode = storedText(d, closeModeKey, "leave");
    {
        QSignalBlocker blocker(m_closeMode);
        m_closeMode->setSelection(closeMode);
    }
    // An absent key reads as "leave", so the button is off both then and when "leave" is stored;
    // with "click" it is on.
    m_closeReset->setEnabled(closeMode != QLatin1String("leave"));
    // The stored default "classic" is shown as its nearest choice.
    QString bounce = storedText(d, bounceKey, "classic");
    {
        QSignalBlocker blocker(m_bounce);
        // Only the display is mapped: "classic" stays stored, or the key absent, until a choice is
        // written.
        m_bounce->setSelection(bounce == QLatin1String("classic") ? QStringLiteral("subtle") : bounce);
    }
    m_tryHaptics->setEnabled(d.boolean(hapticKey).value_or(false));
}

// Stores a picker's choice, then refreshes. An absent key equals no text, so choosing "automatic"
// with nothing stored does write it.
void RuntimeSettingsSections::storeString(const char* key, const QString& value)
{
    UserDefaults& d = m_model.defaults();
    // A binding reports only a real change, so picking the shown value again does nothing.
    if (d.string(key) == value.toStdString())
        return;
    d.setString(key, value.toStdString());
    refresh();
}

// Covers the displays attached at this moment; the offset of a detached one stays stored and
// applies to its identifier later.
void RuntimeSettingsSections::removeOffsets()
{
    std::vector<std::string> keys;
    for (const QString& id : m_displays())
        keys.push_back(offsetPrefix + id.toStdString());
    m_model.defaults().setValues({}, keys);
}

// Checks the stored setting itself instead of relying on the button's enabled state, and needs an
// island as well.
void RuntimeSettingsSections::tryHaptics()
{
    if (!m_model.island() || !m_model.defaults().boolean(hapticKey).value_or(false))
        return;
    KitServices::current().haptics->perform(HapticPattern::levelChange);
}

// Call it after the defaults were written: the islands re-read them here.
void RuntimeSettingsSections::refresh()
{
    m_model.refreshIslands();
    m_model.refresh();
    m_model.refreshSnapshot(SettingsModel::Force::no);
}
