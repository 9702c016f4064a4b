/*
 * Builds a settings card whose controls show and change where one widget kind sits in the island
 * and at which size. Each control passes its new value to a setter of the settings model and
 * leaves the rest of the card alone. The model's change signals then run follow(), which reads the
 * layout again and brings switch, icon, detail text, pickers and row visibility into line. The
 * constructor has to make the controls before its first follow(), which uses most of them
 * unchecked; only the size controls may be null.
 */
#include "settings/WidgetPlacementCard.h"

#include "foundation/L10n.h"
#include "settings/SettingsModel.h"
#include "settings/WidgetSettings.h"
#include "settings/kit/Brand.h"
#include "settings/kit/IconTile.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillPicker.h"
#include "settings/kit/Rows.h"
#include "settings/kit/SettingsCard.h"
#include "widgets/IslandWidget.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/WidgetSkins.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

namespace {

bool holds(const std::vector<WidgetKind>& list, WidgetKind kind)
{
    return std::find(list.begin(), list.end(), kind) != list.end();
}

// The wide size leaves the switch for the last return, so a value outside the named cases still
// gets a title.
QString sizeTitle(WidgetSize size)
{
    switch (size) {
    case WidgetSize::small:
        return L(QStringLiteral("小"));
    case WidgetSize::medium:
        return L(QStringLiteral("中"));
    case WidgetSize::large:
        return L(QStringLiteral("大"));
    case WidgetSize::wide:
        break;
    }
    return L(QStringLiteral("整行"));
}

// A labelled row whose value is a control: the label at the left, whole, the control at the right end
// in what is left.
QWidget* labelledRow(const QString& title, QWidget* control)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* label = new KitLabel(title, TextStyle::body(), TextRole::primary);
    // Pins the title to its full width, so a narrow card takes room from the control and not from
    // the title.
    label->setMinimumWidth(label->sizeHint().width());
    layout->addWidget(label, 0, Qt::AlignVCenter);
    layout->addSpacing(12);
    layout->addStretch(1);
    layout->addWidget(control, 0, Qt::AlignVCenter);
    return row;
}

}

WidgetPlacementCard::WidgetPlacementCard(
    SettingsModel& model, WidgetKind kind, std::optional<QString> footer, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_kind(kind)
{
    const IslandWidget& widget = WidgetRegistry::widget(kind);
    // Only an absent footer picks the default text; a given one is passed on as it stands.
    m_card = new SettingsCard({ L(QStringLiteral("在灵动岛上")), QStringLiteral("rectangle.topthird.inset.filled"),
        footer ? *footer : L(QStringLiteral("也可以在灵动岛上右键「编辑小组件…」，从下面的面板把它拖进来。")),
        nullptr });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_card);

    // 1. In or out of the island.
    auto* label = new QWidget;
    auto* labelLayout = new QHBoxLayout(label);
    labelLayout->setContentsMargins(0, 0, 0, 0);
    labelLayout->setSpacing(10);
    m_icon = new IconTile(widget.symbol(), WidgetTint::color(kind), 30, false);
    labelLayout->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto* text = new RowText(L(QStringLiteral("放进灵动岛")), QString());
    // This label starts without text and is filled by follow().
    m_detail = text->detailLabel();
    labelLayout->addWidget(text, 1, Qt::AlignVCenter);
    // The switch reads its state through placement() and writes through the model, so it holds no
    // copy that could drift from the layout.
    auto* toggleRow = new RowToggle(
        label, { [this] { return placement().has_value(); }, [this](bool on) { m_model.setEnabled(m_kind, on); } });
    m_toggle = toggleRow->toggle();
    m_card->addRow(toggleRow);

    // 2. Beside the notch or below it.
    m_positionDivider = new RowDivider;
    m_card->addRow(m_positionDivider);
    // Placements travel as integers inside the QVariant and are cast back in the callback, so each
    // option's value must be a real enumerator. Nothing is selected until follow() finds the kind
    // placed.
    m_position = new PillPicker(
        { { int(Placement::body), L(QStringLiteral("刘海下面")) },
            { int(Placement::leftEar), L(QStringLiteral("刘海左边")) },
            { int(Placement::rightEar), L(QStringLiteral("刘海右边")) } },
        QVariant(), [this](const QVariant& value) { m_model.setPlacement(m_kind, Placement(value.toInt())); });
    m_positionRow = labelledRow(L(QStringLiteral("位置")), m_position);
    m_card->addRow(m_positionRow);

    // 3. The size, for a widget that offers a choice.
    if (widget.sizes().size() >= 2) {
        std::vector<PillPicker::Option> options;
        for (WidgetSize size : widget.sizes())
            options.push_back({ int(size), sizeTitle(size) });
        m_size = new PillPicker(std::move(options), QVariant(),
            [this](const QVariant& value) { m_model.setSize(m_kind, WidgetSize(value.toInt())); });
        m_sizeDivider = new RowDivider;
        m_card->addRow(m_sizeDivider);
        m_sizeRow = labelledRow(L(QStringLiteral("尺寸")), m_size);
        m_card->addRow(m_sizeRow);
    }

    // The two provider signals matter because the detail text can name the followed providers; the
    // layout signal covers the rest.
    connect(&m_model, &SettingsModel::layoutChanged, this, [this] { follow(); });
    connect(&m_model, &SettingsModel::providerChanged, this, [this] { follow(); });
    connect(&m_model, &SettingsModel::quotaProvidersChanged, this, [this] { follow(); });
    follow();
}

// Searches left, right, then below the notch, and the first list that holds the kind wins: a kind
// in both the right and the body list would report rightEar.
std::optional<Placement> WidgetPlacementCard::placement() const
{
    const LayoutModel& layout = m_model.layout();
    if (holds(layout.left, m_kind))
        return Placement::leftEar;
    if (holds(layout.right, m_kind))
        return Placement::rightEar;
    if (holds(layout.body, m_kind))
        return Placement::body;
    return std::nullopt;
}

void WidgetPlacementCard::follow()
{
    const std::optional<Placement> where = placement();
    const bool placed = where.has_value();
    m_toggle->refresh();
    m_icon->setActive(placed);
    m_detail->setText(placed ? WidgetSettings::summary(m_kind, WidgetSettings::followedProviders(m_model))
                             : L(QStringLiteral("现在在小组件面板里，没放进灵动岛")));

    // A widget that cannot sit beside the notch has only one place, so it gets no position row.
    // The condition includes placed, which is what allows `where` to be dereferenced below.
    const bool showPosition = placed && WidgetRegistry::widget(m_kind).fitsEar();
    m_positionDivider->setVisible(showPosition);
    m_positionRow->setVisible(showPosition);
    if (showPosition)
        m_position->setSelection(int(*where));

    // For a kind in the body, or in no list, the size row shows; for one at rightEar it is hidden,
    // though the picker still takes the model's size.
    if (m_sizeRow) {
        // An unplaced kind shows its size too, so it is chosen before the kind goes in.
        const bool showSize = !placed || where == Placement::body;
        m_sizeDivider->setVisible(showSize);
        m_sizeRow->setVisible(showSize);
        m_size->setSelection(int(m_model.layout().size(m_kind)));
    }
}
