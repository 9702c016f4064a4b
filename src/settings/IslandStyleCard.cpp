#include "settings/IslandStyleCard.h"

#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "settings/SettingsModel.h"
#include "settings/StyleCard.h"
#include "settings/kit/Brand.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/Rows.h"
#include "settings/kit/SettingsCard.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

StylePicker::StylePicker(SettingsModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    // The cards' own bleed margins make the 10-point gap and the 2-point padding above and below.
    row->setContentsMargins(-StyleCard::bleedAcross, 2 - StyleCard::bleedTop, -StyleCard::bleedAcross, 0);
    row->setSpacing(0);
    for (IslandStyle style : IslandStyles::allCases) {
        auto* card = new StyleCard(style, m_model.style() == style, [this, style] { m_model.setStyle(style); });
        m_cards.push_back(card);
        row->addWidget(card, 1);
    }
    column->addLayout(row);
    m_description = new KitLabel(QString(), TextStyle::caption(), TextRole::secondary, KitLabel::Lines::wrap);
    column->addWidget(m_description);
    m_blurNote = new KitLabel(blurNote(), TextStyle::caption(), TextRole::secondary, KitLabel::Lines::wrap);
    m_blurNote->setObjectName(QStringLiteral("blurNote"));
    column->addWidget(m_blurNote);
    connect(&m_model, &SettingsModel::styleChanged, this, [this] { follow(); });
    connect(&m_model, &SettingsModel::blurOfferedChanged, this, [this] { follow(); });
    follow();
}

QString StylePicker::blurNote()
{
    return L(QStringLiteral("模糊需要能提供模糊效果的窗口合成器（如 KWin）。当前桌面不提供，磨砂玻璃和毛玻璃改用较深的着色，后面的内容不会透出来。"));
}

QString StylePicker::description(IslandStyle style)
{
    switch (style) {
    case IslandStyle::classic:
        return L(QStringLiteral("和刘海融为一体的纯黑，最省电。"));
    case IslandStyle::frosted:
        return L(QStringLiteral("展开后透出后面模糊的桌面，偏暗、哑光。"));
    case IslandStyle::glass:
        return L(QStringLiteral("更通透的玻璃，边缘有一圈高光。"));
    case IslandStyle::ios:
        return L(QStringLiteral("像 iPhone 灵动岛：纯黑、光泽边缘、轻微投影。"));
    }
    return {};
}

void StylePicker::follow()
{
    for (StyleCard* card : m_cards)
        card->setSelected(card->style() == m_model.style());
    m_description->setText(description(m_model.style()));
    m_blurNote->setVisible(!m_model.blurOffered());
}

IslandStyleCard::IslandStyleCard(SettingsModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    auto* card = new SettingsCard({ L(QStringLiteral("风格")), QStringLiteral("sparkles.rectangle.stack"), {}, nullptr });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);

    m_picker = new StylePicker(model);
    card->addRow(m_picker);
    card->addRow(new RowDivider);
    auto* label = new RowText(L(QStringLiteral("悬停光效")),
        L(QStringLiteral("指针停在收起的灵动岛上时，紫色的光从边缘荡开，范围和微信来消息时一样。系统减弱动态效果时只留静态的光。")));
    auto* toggle = new RowToggle(label, { [this] { return m_model.hoverGlow(); }, [this](bool on) { m_model.chooseHoverGlow(on); } });
    m_glow = toggle->toggle();
    card->addRow(toggle);
    connect(&m_model, &SettingsModel::hoverGlowChanged, m_glow, [this] { m_glow->refresh(); });
}
