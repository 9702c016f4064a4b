/*
 * Lets the user pick which compact readout sits on each side of the notch, and in which variant.
 * The choice lives in the user defaults under per-side keys; the card caches none of it and reads
 * it again through selection() and currentVariant(). select(), chooseVariant() and reset() follow
 * one path: write the keys, call changed() to update the card, then refresh the live preview in
 * its collapsed state. Tiles share one m_moment, which a timer renews while the card is shown. An
 * event filter opens the variant panels on focus and leads Tab through them.
 */
#include "settings/CompactIconsCard.h"

#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "foundation/SymbolCache.h"
#include "foundation/SystemFont.h"
#include "island/CompactCapsule.h"
#include "island/CompactStyle.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsModel.h"
#include "settings/kit/Brand.h"
#include "settings/kit/CardSurface.h"
#include "settings/kit/HoverPanel.h"
#include "settings/kit/KitButton.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/KitServices.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/PillPicker.h"
#include "settings/kit/SettingsCard.h"
#include "widgets/system/SystemStats.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const std::string enabledKey = "compact.enabled";

// `prefix` must bring its trailing dot, since nothing is put between the two parts.
std::string sideKey(const char* prefix, CompactSide side)
{
    return std::string(prefix) + CompactSides::rawValue(side).toStdString();
}

// Whether a style key holds anything at all; a wrong-typed value counts as empty.
bool holdsStyle(const UserDefaults& defaults, CompactSide side)
{
    // The stored name is not checked against the known styles, so an unknown one still counts and
    // keeps the reset button enabled.
    return !defaults.string(sideKey("compact.style.", side)).value_or(std::string()).empty();
}

// No category means the total over the whole set of styles.
int styleCount(std::optional<CompactCategory> category)
{
    if (!category)
        return CompactStyles::count;
    const auto& all = CompactStyles::allCases();
    return int(std::count_if(all.begin(), all.end(), [&](CompactStyle s) { return CompactStyles::category(s) == *category; }));
}

// There is no default case, so a compiler that checks enum switches can point here when a category
// is added.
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

QFont semibold12()
{
    return systemFont(12, FontWeight::semibold);
}

// The summary chip's clear button: the symbol alone, in the secondary colour.
class ClearButton : public KitButton {
public:
    ClearButton()
    {
        setFixedSize(16, 16);
        setToolTip(L(QStringLiteral("无")));
        setAccessibleName(L(QStringLiteral("无")));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The opacity runs from 0.7 at rest to 1.0 at a hover amount of 1; halfway it is 0.85.
        const QColor color = withAlpha(Foreground::secondary(settingsContext(this).scheme), 0.7 + 0.3 * hoverAmount());
        if (auto image = SymbolCache::image(QStringLiteral("xmark.circle.fill"), 12, FontWeight::regular, color)) {
            // The image's size is in device pixels, so it is divided by the pixel ratio. A
            // 24-pixel image at ratio 2 is 12 wide and is drawn (16 - 12) / 2 = 2 from the edge.
            const QSizeF size = QSizeF(image->size()) / image->devicePixelRatio();
            painter.drawImage(QRectF(QPointF(width() - size.width(), height() - size.height()) / 2, size), *image);
        }
        QPainterPath ring;
        // The half-pixel inset keeps the ring's path inside the widget, from 0.5 to 15.5.
        ring.addEllipse(QRectF(0.5, 0.5, width() - 1, height() - 1));
        paintFocusRing(painter, ring);
    }
};

} // namespace

// `battery` is left unset, and redraw() then gives the tiles no battery value. The two viewer
// calls work on a shared object, so the card has to keep them in balance.
CompactIconsCard::Services CompactIconsCard::Services::standard()
{
    Services s;
    s.addViewer = [] { SystemStats::shared().addViewer(); };
    s.removeViewer = [] { SystemStats::shared().removeViewer(); };
    s.now = [] { return QDateTime::currentDateTime(); };
    return s;
}

CompactIconsCard::CompactIconsCard(SettingsModel& model, QWidget* parent)
    : CompactIconsCard(model, Services::standard(), parent)
{
}

CompactIconsCard::CompactIconsCard(SettingsModel& model, Services services, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_services(std::move(services))
{
    // The moment is set before any tile exists, because track() hands each tile a pointer to it.
    m_moment.now = m_services.now ? m_services.now() : QDateTime::currentDateTime();
    m_timer = new QTimer(this);
    // The timer is only configured here; showEvent() starts it and hideEvent() stops it.
    m_timer->setInterval(redrawMilliseconds);
    connect(m_timer, &QTimer::timeout, this, [this] { redraw(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // 1. Filter and reset.
    auto* top = new QHBoxLayout;
    m_top = top;
    top->setSpacing(10);
    // The empty string stands for "no filter", and setFilter() uses the same value to mark that
    // segment.
    std::vector<PillPicker::Option> filters { { QString(), filterLabel(std::nullopt) } };
    for (CompactCategory category : CompactCategories::allCases)
        filters.push_back({ CompactCategories::rawValue(category), filterLabel(category) });
    m_filterPicker = new PillPicker(std::move(filters), QString(),
        [this](const QVariant& value) { setFilter(CompactCategories::fromRawValue(value.toString())); });
    top->addWidget(m_filterPicker, 0, Qt::AlignLeft);
    top->addStretch(1);
    m_reset = new PillButton(L(QStringLiteral("恢复默认")), PillButton::Form::plain);
    connect(m_reset, &QAbstractButton::clicked, this, [this] { reset(); });
    top->addWidget(m_reset, 0, Qt::AlignLeft);
    column->addLayout(top);

    // 2. Side and its summary.
    auto* side = new QHBoxLayout;
    side->setSpacing(10);
    m_sidePicker = new PillPicker({ { CompactSides::rawValue(CompactSide::left), L(QStringLiteral("左侧")) },
                                      { CompactSides::rawValue(CompactSide::right), L(QStringLiteral("右侧")) } },
        CompactSides::rawValue(m_model.compactSide()), [this](const QVariant& value) {
            // A value other than the right side's falls back to the left.
            m_model.setCompactSide(value.toString() == CompactSides::rawValue(CompactSide::right) ? CompactSide::right
                                                                                                 : CompactSide::left);
            m_model.setPreviewState(IslandPreviewState::collapsed);
        });
    side->addWidget(m_sidePicker);
    m_summary = new KitLabel(QString(), TextStyle::callout(), TextRole::secondary);
    side->addWidget(m_summary);
    m_chip = new CardSurface({ 14, false, std::nullopt });
    auto* chipRow = new QHBoxLayout(m_chip);
    chipRow->setContentsMargins(8, 4, 8, 4);
    chipRow->setSpacing(6);
    m_chipTitle = new KitLabel(QString(), semibold12(), TextRole::primary);
    chipRow->addWidget(m_chipTitle);
    m_clear = new ClearButton;
    // No style means "clear this side", the same path that picking a style takes.
    connect(m_clear, &QAbstractButton::clicked, this, [this] { select(std::nullopt); });
    chipRow->addWidget(m_clear);
    side->addWidget(m_chip);
    side->addStretch(1);
    column->addLayout(side);

    // 3.
    column->addWidget(new KitLabel(L(QStringLiteral("点上方预览的左半边或右半边，可以切换要设置的一侧。")),
        TextStyle::caption(), TextRole::secondary, KitLabel::Lines::wrap));

    // 4. One section per category; the tiles' panels show above the card's column.
    for (CompactCategory category : CompactCategories::allCases) {
        auto* section = new QWidget;
        auto* stack = new QVBoxLayout(section);
        stack->setContentsMargins(0, 0, 0, 0);
        // The tiles reserve bleedTop of empty room above their drawing, so it is taken off the gap
        // to keep the visible distance at 8.
        stack->setSpacing(8 - CapsuleTile::bleedTop);
        auto* header = new QHBoxLayout;
        header->setSpacing(5);
        QFont headerFont = TextStyle::caption();
        headerFont.setWeight(QFont::DemiBold);
        header->addWidget(new KitLabel(categoryTitle(category), headerFont, TextRole::secondary));
        header->addWidget(new KitLabel(QString::number(styleCount(category)), TextStyle::caption(), TextRole::tertiary));
        header->addStretch(1);
        stack->addLayout(header);
        // Four columns here must match the 4 in panelEdge(), which works out a tile's column from
        // its position.
        auto* grid = new CapsuleGrid(4, 10, 12);
        int position = 0;
        for (CompactStyle style : CompactStyles::allCases()) {
            if (CompactStyles::category(style) != category)
                continue;
            // `position` rises only for tiles that are added, so it is the index within this
            // section's grid and not within the whole set of styles.
            grid->addTile(tile(style, panelEdge(position++)));
        }
        stack->addWidget(grid);
        column->addWidget(section);
        m_sections[category] = section;
    }
    column->addStretch(1);

    // The side is the model's; switching it re-targets the card without writing anything.
    connect(&m_model, &SettingsModel::compactSideChanged, this, [this] { changed(); });
    // The first fill comes last, once the pickers, chip and tiles it touches have been made.
    changed();
}

// A card destroyed while still shown has to give its viewer back here, since its own hideEvent()
// can no longer run from the base destructor. After a normal hide m_viewing is false, so nothing
// is taken back twice.
CompactIconsCard::~CompactIconsCard()
{
    if (m_viewing && m_services.removeViewer)
        m_services.removeViewer();
}

UserDefaults& CompactIconsCard::defaults() const
{
    return m_model.defaults();
}

// Reads the stored style of the side now being edited, so the answer changes as soon as the
// model's side does.
std::optional<CompactStyle> CompactIconsCard::selection() const
{
    return CompactPrefs::style(defaults(), m_model.compactSide());
}

CompactVariant CompactIconsCard::currentVariant() const
{
    return CompactPrefs::variant(defaults(), m_model.compactSide());
}

// Stores the style for the current side, or an empty string to clear it. Clearing leaves the
// enabled flag as it was, because the other side may still show a readout.
void CompactIconsCard::select(std::optional<CompactStyle> style)
{
    CompactSide side = m_model.compactSide();
    UserDefaults& d = defaults();
    d.setString(sideKey("compact.style.", side), style ? CompactStyles::rawValue(*style).toStdString() : std::string());
    // A stored variant belongs to the style it was chosen for, so a new style starts from its
    // default.
    d.setString(sideKey("compact.variant.", side), std::string());
    if (style)
        d.setBool(enabledKey, true);
    changed();
    // The readouts sit beside the notch: the preview shows them collapsed.
    m_model.refreshLivePreview(IslandPreviewState::collapsed);
}

// Picking a variant of a style that is not selected also selects that style and turns the readouts
// on. For the style already selected, only the variant key is written.
void CompactIconsCard::chooseVariant(CompactStyle style, CompactVariant variant)
{
    CompactSide side = m_model.compactSide();
    if (selection() != style) {
        UserDefaults& d = defaults();
        d.setString(sideKey("compact.style.", side), CompactStyles::rawValue(style).toStdString());
        d.setBool(enabledKey, true);
    }
    const std::vector<CompactVariant>& offered = CompactStyles::variants(style);
    // The first variant is the default and is stored as an empty string, the same value select()
    // writes. `offered` must not be empty, or front() is undefined.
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
    // Both sides are cleared, not just the one being edited, to match resetEnabled(), which looks
    // at both.
    for (CompactSide side : CompactSides::allCases) {
        d.setString(sideKey("compact.style.", side), std::string());
        d.setString(sideKey("compact.variant.", side), std::string());
    }
    changed();
    // The readouts sit beside the notch: the preview shows them collapsed.
    m_model.refreshLivePreview(IslandPreviewState::collapsed);
}

// One of three things is enough: the flag is on, or either side holds a style. A variant left
// alone does not count.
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

// Sections are hidden rather than destroyed, so their tiles and panels outlive a change of filter.
// The picker is set here as well, which keeps it right when the filter is changed from code.
void CompactIconsCard::setFilter(std::optional<CompactCategory> filter)
{
    m_filter = filter;
    m_filterPicker->setSelection(filter ? CompactCategories::rawValue(*filter) : QString());
    for (const auto& [category, section] : m_sections)
        section->setVisible(!filter || *filter == category);
}

QString CompactIconsCard::filterLabel(std::optional<CompactCategory> filter)
{
    QString title = filter ? categoryTitle(*filter) : L(QStringLiteral("全部"));
    // The count follows the title after a space, so a category with five styles ends in " 5".
    return title + QLatin1Char(' ') + QString::number(styleCount(filter));
}

// A tile is 112 wide with a gap of 10, hence 122 per column less the last gap: two variants give
// 234, and three or more give 356. With fewer than two there is nothing to choose, and tile()
// passes the missing width on as a disabled panel.
std::optional<double> CompactIconsCard::panelWidth(CompactStyle style)
{
    int count = int(CompactStyles::variants(style).size());
    if (count < 2)
        return std::nullopt;
    return std::min(count, 3) * 122.0 - 10;
}

HoverPanelEdge CompactIconsCard::panelEdge(int position)
{
    // Positions 0 and 1 of a row use the leading edge, 2 and 3 the trailing one. Position 5 is 5 %
    // 4 = 1, so leading; position 7 is 3, so trailing.
    return position % 4 < 2 ? HoverPanelEdge::leading : HoverPanelEdge::trailing;
}

// Makes a tile for either use, a style in a section or a variant in a panel, and registers it for
// the timed redraw. The sound comes before the action, and both are optional.
CapsuleTile* CompactIconsCard::capsuleButton(
    CompactStyle style, CompactVariant variant, const QString& title, bool selected, std::function<void()> action)
{
    auto* tile = new CapsuleTile(style, variant, title, selected, [action = std::move(action)] {
        if (const auto& sound = KitServices::current().sound)
            sound(QStringLiteral("ui.select"), 0.8f, 0.02);
        if (action)
            action();
    });
    track(tile);
    return tile;
}

CapsuleTile* CompactIconsCard::tile(CompactStyle style, HoverPanelEdge edge)
{
    const std::optional<CompactStyle> selected = selection();
    const bool isSelected = selected == style;
    // A tile that is not selected shows its style's first variant, as changed() also arranges
    // later.
    const CompactVariant variant = isSelected ? currentVariant() : CompactStyles::variants(style).front();
    CapsuleTile* t = capsuleButton(style, variant, CompactStyles::title(style), isSelected, [this, style] { select(style); });
    m_styleTiles.push_back(t);
    const std::optional<double> width = panelWidth(style);
    // The panel gets a function that builds its content, so m_panelContent has no entry for a
    // style until makePanel() has run for it.
    auto* panel = new HoverPanel(t, width.has_value(), edge, width.value_or(0), [this, style] { return makePanel(style); });
    m_panels[style] = panel;
    // The keyboard's way to the variants: focus opens the panel as the pointer does, and Tab moves into it.
    t->installEventFilter(this);
    return t;
}

// Builds the variant choices for one style from the selection at this moment. Later selections
// reach these tiles through changed(), which finds them by way of m_panelContent.
QWidget* CompactIconsCard::makePanel(CompactStyle style)
{
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8 - CapsuleTile::bleedTop);
    stack->addWidget(new KitLabel(
        L(QStringLiteral("样式")) + QStringLiteral(" · ") + CompactStyles::title(style), semibold12(), TextRole::primary));
    // The variants in rows of at most three 112-point tiles, 10 apart: the rows a flow of that width
    // makes, placed by the tile grid so the tiles' bleed margins may overlap.
    const std::vector<CompactVariant>& offered = CompactStyles::variants(style);
    // Two variants give two columns; five give three columns and a second row with two tiles.
    auto* grid = new CapsuleGrid(std::min<int>(3, int(offered.size())), 10, 10, 112.0);
    const bool styleSelected = selection() == style;
    for (CompactVariant v : offered) {
        CapsuleTile* t = capsuleButton(style, v, CompactVariants::title(v, style), styleSelected && currentVariant() == v,
            [this, style, v] { chooseVariant(style, v); });
        // Variant tiles need the filter too: it reports their focus to the panel and moves Tab
        // from one to the next.
        t->installEventFilter(this);
        grid->addTile(t);
    }
    stack->addWidget(grid);
    // The content is framed to the panel's width; the grid's bleed reaches past it on both sides.
    stack->setContentsMargins(-CapsuleTile::bleedAcross, 0, -CapsuleTile::bleedAcross, 0);
    // Content built again for the same style replaces the earlier entry.
    m_panelContent[style] = grid;
    return content;
}

HoverPanel* CompactIconsCard::panel(CompactStyle style) const
{
    auto it = m_panels.find(style);
    return it == m_panels.end() ? nullptr : it->second;
}

// The result is empty when the style's panel content has not been built or is gone, so callers
// must not count on a first element.
std::vector<CapsuleTile*> CompactIconsCard::variantTiles(CompactStyle style) const
{
    auto it = m_panelContent.find(style);
    if (it == m_panelContent.end() || !it->second)
        return {};
    // The grid's own order: raising a hovered tile reorders the widget's children.
    return it->second->tiles();
}

QWidget* CompactIconsCard::section(CompactCategory category) const
{
    auto it = m_sections.find(category);
    return it == m_sections.end() ? nullptr : it->second;
}

void CompactIconsCard::track(CapsuleTile* tile)
{
    // Tiles may be destroyed outside the card's control, and their guarded pointers then turn
    // null. Dropping those on each addition keeps the list from growing with dead entries.
    std::erase_if(m_live, [](const QPointer<CapsuleTile>& t) { return t.isNull(); });
    m_live.emplace_back(tile);
    // The tile is given the address of the card's member, so a single update of m_moment reaches
    // the tracked tiles.
    tile->setMoment(&m_moment);
}

// The shared moment is renewed before the tiles repaint, so that they draw the same time and
// battery value. Dead entries go first because the loop dereferences each pointer without a check.
void CompactIconsCard::redraw()
{
    m_moment.now = m_services.now ? m_services.now() : QDateTime::currentDateTime();
    m_moment.battery = m_services.battery ? m_services.battery() : std::nullopt;
    std::erase_if(m_live, [](const QPointer<CapsuleTile>& t) { return t.isNull(); });
    for (const QPointer<CapsuleTile>& t : m_live)
        t->redraw();
}

// Brings the card into line with the stored choice and writes nothing itself, so it can also
// answer a mere switch of side. The summary text and the chip exclude each other: the text shows
// when the side is empty, the chip when it holds a style.
void CompactIconsCard::changed()
{
    m_reset->setEnabled(resetEnabled());
    m_sidePicker->setSelection(CompactSides::rawValue(m_model.compactSide()));
    const std::optional<CompactStyle> selected = selection();
    const CompactVariant variant = currentVariant();
    m_summary->setText(summary());
    m_summary->setVisible(!selected);
    m_chip->setVisible(selected.has_value());
    // The readout is made for one style and variant and is replaced each time. The pointer is
    // cleared because with no selection no new readout follows, and the next call would otherwise
    // delete it again.
    delete m_chipReadout;
    m_chipReadout = nullptr;
    if (selected) {
        m_chipTitle->setText(CompactStyles::title(*selected));
        m_chipReadout = new CompactCapsule(*selected, variant, QSize(56, 22), m_services.battery);
        // Index 0 puts the readout ahead of the title and the clear button. The cast relies on the
        // horizontal layout the constructor gave the chip.
        static_cast<QHBoxLayout*>(m_chip->layout())->insertWidget(0, m_chipReadout);
    }
    for (CapsuleTile* t : m_styleTiles) {
        const bool isSelected = t->style() == selected;
        t->setSelected(isSelected);
        // A tile that loses the selection goes back to its default variant.
        t->setVariant(isSelected ? variant : CompactStyles::variants(t->style()).front());
    }
    for (const auto& [style, grid] : m_panelContent) {
        if (!grid)
            continue;
        // A variant tile keeps its own variant and changes only its mark. If the side is empty,
        // `selected` equals no style and the marks all go off.
        for (CapsuleTile* t : variantTiles(style))
            t->setSelected(style == selected && t->variant() == variant);
    }
}

// One viewer per shown card: a tab switch or a minimised window hides it and takes its count back.
void CompactIconsCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The flag makes repeated show events count as one viewer, which the single removal in
    // hideEvent() then balances.
    if (!m_viewing) {
        m_viewing = true;
        if (m_services.addViewer)
            m_services.addViewer();
    }
    // The time may be stale after a spell hidden, so the tiles are redrawn at once instead of
    // after the first interval.
    redraw();
    m_timer->start();
}

void CompactIconsCard::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
    // A hide event without an earlier show must not take back a viewer that was never added.
    if (m_viewing) {
        m_viewing = false;
        if (m_services.removeViewer)
            m_services.removeViewer();
    }
}

void CompactIconsCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The pill lay over the filter's last segments when the card was narrower than both.
    const int both = m_filterPicker->sizeHint().width() + m_top->spacing() + m_reset->sizeHint().width();
    // With a filter 300 wide, a gap of 10 and a button of 90, the row needs 400: a card 399 wide
    // stacks the two, and one of 400 keeps them side by side.
    const auto direction = width() < both ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (m_top->direction() != direction)
        m_top->setDirection(direction);
}

// Serves the style tiles and the variant tiles with one filter. Returning false lets the event go
// on to the tile; true is returned only after Tab has been handled by moving the focus here.
bool CompactIconsCard::eventFilter(QObject* watched, QEvent* event)
{
    auto* t = dynamic_cast<CapsuleTile*>(watched);
    if (!t)
        return false;
    // Both kinds of tile are CapsuleTiles with a style, so membership in m_styleTiles is what
    // tells them apart.
    const bool styleTile = std::find(m_styleTiles.begin(), m_styleTiles.end(), t) != m_styleTiles.end();
    HoverPanel* owner = panel(t->style());
    if (!owner)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn:
        // The panel is told separately about focus on its tile and focus inside it, so moving from
        // one to the other turns one flag off and the other on.
        styleTile ? owner->setOnTile(true) : owner->setOnPanel(true);
        break;
    case QEvent::FocusOut:
        styleTile ? owner->setOnTile(false) : owner->setOnPanel(false);
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Tab with a modifier, and other keys, keep their normal handling.
        if (key->key() != Qt::Key_Tab || key->modifiers() != Qt::NoModifier)
            break;
        std::vector<CapsuleTile*> variants = variantTiles(t->style());
        // From a style tile, Tab enters the panel only if it is open and has variants; otherwise
        // the usual focus order applies.
        if (styleTile && owner->shown() && !variants.empty()) {
            variants.front()->setFocus(Qt::TabFocusReason);
            return true;
        }
        // Through the panel's variants, then from its last one to the tile after the panel's own: the
        // panel lives in another widget's focus chain.
        auto at = std::find(variants.begin(), variants.end(), t);
        // With three variants, Tab on the first goes to the second and on the second to the third.
        // The third has no successor and falls through to the next test.
        if (!styleTile && at != variants.end() && at + 1 != variants.end()) {
            (*(at + 1))->setFocus(Qt::TabFocusReason);
            return true;
        }
        if (!styleTile && !variants.empty() && t == variants.back()) {
            // The style tile that owns the panel is found by its style, and the focus goes to the
            // one after it in m_styleTiles. After the last style tile there is none, so Tab is
            // left to Qt.
            auto it = std::find_if(m_styleTiles.begin(), m_styleTiles.end(), [&](CapsuleTile* s) { return s->style() == t->style(); });
            if (it != m_styleTiles.end() && it + 1 != m_styleTiles.end()) {
                (*(it + 1))->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
        break;
    }
    default:
        break;
    }
    return false;
}
