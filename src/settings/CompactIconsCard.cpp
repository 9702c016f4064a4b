#include "settings/CompactIconsCard.h"

#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "island/CompactStyle.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsModel.h"
#include "settings/kit/Brand.h"
#include "settings/kit/HoverPanel.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/KitServices.h"
#include "settings/kit/PillButton.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const std::string enabledKey = "compact.enabled";

std::string sideKey(const char* prefix, CompactSide side)
{
    return std::string(prefix) + CompactSides::rawValue(side).toStdString();
}

// Whether a style key holds anything at all; a wrong-typed value counts as empty.
bool holdsStyle(const UserDefaults& defaults, CompactSide side)
{
    return !defaults.string(sideKey("compact.style.", side)).value_or(std::string()).empty();
}

int styleCount(std::optional<CompactCategory> category)
{
    if (!category)
        return CompactStyles::count;
    const auto& all = CompactStyles::allCases();
    return int(std::count_if(all.begin(), all.end(), [&](CompactStyle s) { return CompactStyles::category(s) == *category; }));
}

QString categoryTitle(CompactCategory category)
{
    switch (category) {
    case CompactCategory::date:
        return L(QStringLiteral("时间日期"));
    case CompactCategory::system:
        return L(QStringLiteral("系统"));
    case CompactCategory::weather:
        return L(QStringLiteral("天气"));
    }
    return {};
}

}

CompactIconsCard::CompactIconsCard(SettingsModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addStretch(1);
    m_reset = new PillButton(L(QStringLiteral("恢复默认")), PillButton::Form::plain);
    connect(m_reset, &QAbstractButton::clicked, this, [this] { reset(); });
    top->addWidget(m_reset);
    column->addLayout(top);

    auto* side = new QHBoxLayout;
    side->setSpacing(10);
    m_summary = new KitLabel(QString(), TextStyle::callout(), TextRole::secondary);
    side->addWidget(m_summary);
    side->addStretch(1);
    column->addLayout(side);

    column->addWidget(new KitLabel(L(QStringLiteral("点上方预览的左半边或右半边，可以切换要设置的一侧。")),
        TextStyle::caption(), TextRole::secondary, KitLabel::Lines::wrap));

    // The side is the model's; switching it re-targets the card without writing anything.
    connect(&m_model, &SettingsModel::compactSideChanged, this, [this] { changed(); });
    changed();
}

UserDefaults& CompactIconsCard::defaults() const
{
    return m_model.defaults();
}

std::optional<CompactStyle> CompactIconsCard::selection() const
{
    return CompactPrefs::style(defaults(), m_model.compactSide());
}

CompactVariant CompactIconsCard::currentVariant() const
{
    return CompactPrefs::variant(defaults(), m_model.compactSide());
}

void CompactIconsCard::select(std::optional<CompactStyle> style)
{
    CompactSide side = m_model.compactSide();
    UserDefaults& d = defaults();
    d.setString(sideKey("compact.style.", side), style ? CompactStyles::rawValue(*style).toStdString() : std::string());
    d.setString(sideKey("compact.variant.", side), std::string());
    if (style)
        d.setBool(enabledKey, true);
    changed();
    // The readouts sit beside the notch: the preview shows them collapsed.
    m_model.refreshLivePreview(IslandPreviewState::collapsed);
}

void CompactIconsCard::chooseVariant(CompactStyle style, CompactVariant variant)
{
    CompactSide side = m_model.compactSide();
    if (selection() != style) {
        UserDefaults& d = defaults();
        d.setString(sideKey("compact.style.", side), CompactStyles::rawValue(style).toStdString());
        d.setBool(enabledKey, true);
    }
    const std::vector<CompactVariant>& offered = CompactStyles::variants(style);
    std::string stored = variant == offered.front() ? std::string() : CompactVariants::rawValue(variant).toStdString();
    defaults().setString(sideKey("compact.variant.", side), stored);
    changed();
    // The readouts sit beside the notch: the preview shows them collapsed.
    m_model.refreshLivePreview(IslandPreviewState::collapsed);
}

void CompactIconsCard::reset()
{
    UserDefaults& d = defaults();
    d.setBool(enabledKey, false);
    for (CompactSide side : CompactSides::allCases) {
        d.setString(sideKey("compact.style.", side), std::string());
        d.setString(sideKey("compact.variant.", side), std::string());
    }
    changed();
    // The readouts sit beside the notch: the preview shows them collapsed.
    m_model.refreshLivePreview(IslandPreviewState::collapsed);
}

bool CompactIconsCard::resetEnabled() const
{
    const UserDefaults& d = defaults();
    return d.boolean(enabledKey).value_or(false) || holdsStyle(d, CompactSide::left) || holdsStyle(d, CompactSide::right);
}

QString CompactIconsCard::summary() const
{
    std::optional<CompactStyle> style = selection();
    return style ? CompactStyles::title(*style) : L(QStringLiteral("无"));
}

void CompactIconsCard::setFilter(std::optional<CompactCategory> filter)
{
    m_filter = filter;
}

QString CompactIconsCard::filterLabel(std::optional<CompactCategory> filter)
{
    QString title = filter ? categoryTitle(*filter) : L(QStringLiteral("全部"));
    return title + QLatin1Char(' ') + QString::number(styleCount(filter));
}

std::optional<double> CompactIconsCard::panelWidth(CompactStyle style)
{
    int count = int(CompactStyles::variants(style).size());
    if (count < 2)
        return std::nullopt;
    return std::min(count, 3) * 122.0 - 10;
}

HoverPanelEdge CompactIconsCard::panelEdge(int position)
{
    return position % 4 < 2 ? HoverPanelEdge::leading : HoverPanelEdge::trailing;
}

void CompactIconsCard::changed()
{
    m_reset->setEnabled(resetEnabled());
    m_summary->setText(summary());
}
