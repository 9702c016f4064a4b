/*
 * Shows the hover band's modules as rows with arrows, a cross and, for some widgets, a size
 * picker, and below them chips for what can still be added. Edits work on a copy of m_items and
 * pass through store(), which writes the band, reads its list back, rebuilds the rows and chips
 * and refreshes the live preview. The row callbacks hold plain indexes into m_items, so the list
 * must not change without a rebuild. The static helpers measure and describe modules without
 * touching the card's state.
 */
#include "settings/BandSettingsCard.h"

#include "foundation/L10n.h"
#include "foundation/SymbolCache.h"
#include "foundation/SystemFont.h"
#include "island/Band.h"
#include "settings/SettingsModel.h"
#include "settings/kit/Brand.h"
#include "settings/kit/Chip.h"
#include "settings/kit/FlowLayout.h"
#include "settings/kit/IconTile.h"
#include "settings/kit/KitButton.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/KitServices.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/PillPicker.h"
#include "settings/kit/Rows.h"
#include "settings/kit/SettingsCard.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/WidgetSkins.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Stays silent when the kit services hold no sound function.
void sound(const char* name)
{
    if (const auto& play = KitServices::current().sound)
        play(QString::fromLatin1(name), 0.8f, 0.02);
}

// A borderless 22 × 22 symbol button of a module row.
class RowSymbolButton : public KitButton {
public:
    RowSymbolButton(QString symbol, const QString& tip)
        : m_symbol(std::move(symbol))
    {
        setFixedSize(22, 22);
        setToolTip(tip);
        setAccessibleName(tip);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorScheme scheme = settingsContext(this).scheme;
        // Hovering raises the opacity from 0.75 to 1 as hoverAmount() goes from 0 to 1; a disabled
        // button does not react to it.
        QColor color = isEnabled() ? withAlpha(Foreground::secondary(scheme), 0.75 + 0.25 * hoverAmount())
                                   : Foreground::tertiary(scheme);
        if (auto image = SymbolCache::image(m_symbol, 12, FontWeight::semibold, color)) {
            // The image is sized in device pixels, so it is divided by its ratio before centring:
            // 24 pixels at ratio 2 are 12 points, which leaves 5 on either side of the 22-point
            // button.
            const QSizeF size = QSizeF(image->size()) / image->devicePixelRatio();
            painter.drawImage(QRectF(QPointF(width() - size.width(), height() - size.height()) / 2, size), *image);
        }
        QPainterPath ring;
        ring.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
        paintFocusRing(painter, ring);
    }

private:
    QString m_symbol;
};

// The order here is the order in which addable() offers these modules, ahead of the widgets.
const std::vector<BandItem::Kind>& fixedKinds()
{
    static const std::vector<BandItem::Kind> kinds = { BandItem::Kind::sessions, BandItem::Kind::quota,
        BandItem::Kind::music, BandItem::Kind::clock, BandItem::Kind::focus };
    return kinds;
}

// Decides whether a widget's row gets the small/medium picker; a widget without a medium size has
// nothing to choose.
bool offersMedium(WidgetKind kind)
{
    const std::vector<WidgetSize>& sizes = WidgetRegistry::fields(kind).sizes;
    return std::find(sizes.begin(), sizes.end(), WidgetSize::medium) != sizes.end();
}

} // namespace

BandSettingsCard::BandSettingsCard(SettingsModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_items(Band::items())
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    m_reset = new PillButton(L(QStringLiteral("恢复默认")), PillButton::Form::plain);
    connect(m_reset, &QAbstractButton::clicked, this, [this] { reset(); });
    m_list = new SettingsCard({ L(QStringLiteral("悬停带")), QStringLiteral("rectangle.split.3x1.fill"),
        L(QStringLiteral("鼠标停在收起的灵动岛上时，从刘海下面长出来的这一排。可以放任何组件，用 ‹ › "
                         "调整顺序；组件放进来会缩到这一排的高度。")),
        m_reset });
    auto* rows = new QWidget;
    m_listRows = new QVBoxLayout(rows);
    m_listRows->setContentsMargins(0, 0, 0, 0);
    m_listRows->setSpacing(11);
    m_list->addRow(rows);
    column->addWidget(m_list);

    auto* add = new SettingsCard({ L(QStringLiteral("添加到悬停带")), QStringLiteral("plus.circle.fill"), {}, nullptr });
    // The flow layout is not kept in a member: rebuild() reaches it through m_chipBox->layout().
    m_chipBox = new QWidget;
    new FlowLayout(8, m_chipBox);
    add->addRow(m_chipBox);
    m_full = new KitLabel(L(QStringLiteral("这一排已经放不下了，先拿掉一个。")), TextStyle::caption(), TextRole::secondary,
        KitLabel::Lines::wrap);
    add->addRow(m_full);
    column->addWidget(add);
    // Comes last because it uses the reset button, the row layout, the chip box and the full
    // notice made above.
    rebuild();
}

// Only the modules scale, the gaps do not: widths 100, 120 and 80 at scale 1.5 with gaps of 16
// give 300 × 1.5 + 2 × 16 = 482. The empty list returns early because size() - 1 is unsigned and
// would wrap to a huge number.
double BandSettingsCard::length(const std::vector<BandItem>& items, double scale)
{
    if (items.empty())
        return 0;
    double sum = 0;
    for (const BandItem& item : items)
        sum += item.baseWidth();
    return sum * scale + Band::gap * double(items.size() - 1);
}

// Negative when the band is longer than the maximum, for instance after its scale was raised.
double BandSettingsCard::freeLength(const std::vector<BandItem>& items, double scale)
{
    return maximumLength - length(items, scale);
}

// Counts one more gap for the new neighbour. With 100 points free at scale 1 and a gap of 16, a
// module 84 wide just fits and one 85 wide does not. The gap is also counted for an empty band.
bool BandSettingsCard::fits(const std::vector<BandItem>& items, double scale, const BandItem& item)
{
    return freeLength(items, scale) >= item.baseWidth() * scale + Band::gap;
}

// Fixed modules have their own symbol here; a widget leaves the switch and takes the one in its
// registry entry. A new fixed kind needs a case, or it would be looked up as a widget.
QString BandSettingsCard::symbol(const BandItem& item)
{
    switch (item.kind) {
    case BandItem::Kind::sessions:
        return QStringLiteral("bolt.horizontal.circle.fill");
    case BandItem::Kind::quota:
        return QStringLiteral("gauge.with.dots.needle.67percent");
    case BandItem::Kind::music:
        return QStringLiteral("music.note");
    case BandItem::Kind::clock:
        return QStringLiteral("clock.fill");
    case BandItem::Kind::focus:
        return QStringLiteral("timer");
    case BandItem::Kind::widget:
        break;
    }
    return WidgetRegistry::fields(item.widget).symbol;
}

// Works like symbol(): a colour for each fixed kind, the widget's own tint for the rest.
QColor BandSettingsCard::tint(const BandItem& item)
{
    switch (item.kind) {
    case BandItem::Kind::sessions:
        return QColor::fromRgbF(0.10f, 0.64f, 0.60f);
    case BandItem::Kind::quota:
        return QColor::fromRgbF(0.98f, 0.55f, 0.16f);
    case BandItem::Kind::music:
        return QColor::fromRgbF(0.98f, 0.30f, 0.40f);
    case BandItem::Kind::clock:
        return QColor::fromRgbF(0.25f, 0.52f, 0.98f);
    case BandItem::Kind::focus:
        return QColor::fromRgbF(1.0f, 0.39f, 0.28f);
    case BandItem::Kind::widget:
        break;
    }
    return WidgetTint::color(item.widget);
}

// Fixed modules are matched by comparing whole items, widgets by kind alone. A medium clock widget
// in the band would therefore also keep the small one from being offered. New widgets are offered
// in the small size.
std::vector<BandItem> BandSettingsCard::addable(const std::vector<BandItem>& items)
{
    std::vector<BandItem> offered;
    for (BandItem::Kind kind : fixedKinds()) {
        BandItem item { kind };
        if (std::find(items.begin(), items.end(), item) == items.end())
            offered.push_back(item);
    }
    // A widget kind already in the band has no chip, whatever its size.
    for (WidgetKind kind : BandItem::offered()) {
        bool held = std::any_of(items.begin(), items.end(),
            [kind](const BandItem& i) { return i.kind == BandItem::Kind::widget && i.widget == kind; });
        if (!held)
            offered.push_back(BandItem::makeWidget(kind, WidgetSize::small));
    }
    return offered;
}

// Swaps the module with the one `by` places away, so by = -1 at index 2 exchanges items 2 and 1.
// An index or target outside the list returns before the sound, with nothing stored.
void BandSettingsCard::move(int index, int by)
{
    const int target = index + by;
    if (index < 0 || index >= int(m_items.size()) || target < 0 || target >= int(m_items.size()))
        return;
    std::vector<BandItem> items = m_items;
    std::swap(items[std::size_t(index)], items[std::size_t(target)]);
    sound("ui.select");
    store(items);
}

// Refuses to remove the last module, so this card cannot empty the band. The cross is disabled at
// the same limit in rebuild().
void BandSettingsCard::remove(int index)
{
    if (m_items.size() < 2 || index < 0 || index >= int(m_items.size()))
        return;
    std::vector<BandItem> items = m_items;
    items.erase(items.begin() + index);
    sound("ui.off");
    store(items);
}

// Acts on widgets alone; fixed modules have no size to choose.
void BandSettingsCard::resize(int index, WidgetSize size)
{
    if (index < 0 || index >= int(m_items.size()) || m_items[std::size_t(index)].kind != BandItem::Kind::widget)
        return;
    std::vector<BandItem> items = m_items;
    items[std::size_t(index)] = BandItem::makeWidget(items[std::size_t(index)].widget, size);
    // Measures the whole changed list instead of calling fits(), which would count the module a
    // second time at its new size.
    if (length(items, Band::scale()) > maximumLength) {
        // Nothing stored: the picker goes back to the size the band holds.
        rebuild();
        return;
    }
    store(items);
}

// Does not check the room itself: rebuild() passes the answer of fits() to the chip when it makes
// it.
void BandSettingsCard::add(const BandItem& item)
{
    std::vector<BandItem> items = m_items;
    items.push_back(item);
    store(items);
}

void BandSettingsCard::reset()
{
    store(BandItem::defaults());
}

// The one way an edit reaches the band. The list is read back after the write, because the band
// may keep something other than what it was given, and the rows must be built from what it kept.
void BandSettingsCard::store(const std::vector<BandItem>& items)
{
    Band::setItems(items);
    m_items = Band::items();
    rebuild();
    m_model.refreshLivePreview(IslandPreviewState::hover);
}

// Picks up changes made to the band while the card was hidden. When the list is the same, the rows
// and chips are left as they are.
void BandSettingsCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    std::vector<BandItem> items = Band::items();
    if (items != m_items) {
        m_items = std::move(items);
        rebuild();
    }
}

void BandSettingsCard::rebuild()
{
    m_reset->setEnabled(m_items != BandItem::defaults());

    // The rows: rebuilt whole, the list is a handful of modules.
    while (QLayoutItem* item = m_listRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The old entries pointed into the widgets just deleted. Pointers taken from rows() or chips()
    // do not outlive a rebuild.
    m_rows.clear();
    const int count = int(m_items.size());
    for (int i = 0; i < count; ++i) {
        const BandItem& item = m_items[std::size_t(i)];
        // Dividers go between rows, so three modules get two.
        if (i > 0)
            m_listRows->addWidget(new RowDivider);
        auto* row = new QWidget;
        row->setMinimumHeight(28);
        row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        layout->addWidget(new IconTile(symbol(item), tint(item), 28, true));
        layout->addWidget(new KitLabel(item.title(), systemFont(13, FontWeight::medium), TextRole::primary), 1);
        layout->addSpacing(6);
        QWidget* sizes = nullptr;
        if (item.kind == BandItem::Kind::widget && offersMedium(item.widget)) {
            // The picker's values are the WidgetSize numbers, which the callback casts back.
            auto* picker = new PillPicker({ { int(WidgetSize::small), L(QStringLiteral("小")) },
                                              { int(WidgetSize::medium), L(QStringLiteral("中")) } },
                int(item.size), [this, i](const QVariant& value) { resize(i, WidgetSize(value.toInt())); });
            layout->addWidget(picker);
            sizes = picker;
        }
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(0);
        auto* left = new RowSymbolButton(QStringLiteral("chevron.left"), L(QStringLiteral("往前（左）挪一格")));
        auto* right = new RowSymbolButton(QStringLiteral("chevron.right"), L(QStringLiteral("往后（右）挪一格")));
        auto* cross = new RowSymbolButton(QStringLiteral("xmark.circle.fill"), L(QStringLiteral("从悬停带拿掉")));
        // The ends of the list switch off the arrow that would lead out of it, matching the range
        // check in move().
        left->setEnabled(i > 0);
        right->setEnabled(i < count - 1);
        cross->setEnabled(count >= 2);
        // Capturing the index by value is enough, as a stored change replaces these buttons along
        // with the list they count in.
        connect(left, &QAbstractButton::clicked, this, [this, i] { move(i, -1); });
        connect(right, &QAbstractButton::clicked, this, [this, i] { move(i, +1); });
        connect(cross, &QAbstractButton::clicked, this, [this, i] { remove(i); });
        buttons->addWidget(left);
        buttons->addWidget(right);
        buttons->addWidget(cross);
        layout->addLayout(buttons);
        m_listRows->addWidget(row);
        m_rows.push_back({ row, left, right, cross, sizes });
    }

    // The chips.
    QLayout* flow = m_chipBox->layout();
    while (QLayoutItem* item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_chips.clear();
    const double scale = Band::scale();
    for (const BandItem& item : addable(m_items)) {
        // The item is captured by copy because the list being walked is a temporary that is gone
        // after the loop.
        auto* chip = new Chip(item.title(), symbol(item), false, fits(m_items, scale, item), [this, item] { add(item); });
        flow->addWidget(chip);
        m_chips.push_back(chip);
    }
    // A band 780 long leaves 80 of 860, which is under 90, so the notice shows; at 770 exactly 90
    // are left and it stays hidden.
    m_full->setVisible(freeLength(m_items, scale) < fullBelow);
}
