/*
 * Draws a selectable preview of a compact capsule with its caption, and lays such tiles out in a
 * grid. The tile keeps the rendered readout as an image and renders it again in the paint event
 * when it is marked dirty or its width or pixel ratio no longer fits; hover frames reuse it. Each
 * tile is larger than its visible cell by a bleed, which leaves room for the hover growth and
 * shadow. The grid places tiles so that these bleeds overlap, and raises the one being hovered or
 * focused.
 */
#include "settings/CapsuleTile.h"

#include "island/CompactCapsule.h"
#include "platform/ViewPath.h"
#include "settings/kit/Brand.h"
#include "settings/kit/CardCaption.h"
#include "settings/kit/CardSurface.h"
#include "settings/kit/KitServices.h"
#include "settings/kit/KitTween.h"
#include "widgets/WidgetContext.h"

#include <QAccessible>
#include <QPainter>
#include <cmath>

namespace {

constexpr double readoutHeight = 36;
constexpr double padding = 2;
// The readout plus its padding: 36 + 2 × 2 = 40.
constexpr double previewHeight = readoutHeight + 2 * padding;
constexpr double captionGap = 5;
constexpr double hoverScale = 1.12;
constexpr double ringWidth = 2.5;

const DropShadow& hoverShadow()
{
    static const DropShadow shadow { QColor::fromRgbF(0, 0, 0, 0.38f), 9, 6 };
    return shadow;
}

} // namespace

CapsuleTile::CapsuleTile(CompactStyle style, CompactVariant variant, QString title, bool selected,
    std::function<void()> action, QWidget* parent)
    : KitButton(parent, 0.2)
    , m_style(style)
    , m_variant(variant)
    , m_title(std::move(title))
    , m_selected(selected)
    , m_nudge(new KitTween(this, [this] { update(); }))
{
    setAccessibleName(m_title);
    // The bleed is room for the nudge and the shadow, not the tile: neighbours' bleeds may overlap.
    setContentsMargins(bleedAcross, bleedTop, bleedAcross, bleedBottom);
    // The selected tile carries the selected trait, the others none.
    setCheckable(true);
    setChecked(selected);
    connect(this, &QAbstractButton::clicked, this, [this, action = std::move(action)] {
        // A press never flips the trait itself: the card's stored choice decides it.
        setChecked(m_selected);
        if (action)
            action();
    });
}

void CapsuleTile::setSelected(bool selected)
{
    // Set even when the choice is unchanged, so the button's checked state cannot drift from
    // m_selected.
    setChecked(selected);
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void CapsuleTile::setVariant(CompactVariant variant)
{
    if (variant == m_variant)
        return;
    m_variant = variant;
    // The variant is part of the cached image, so a repaint alone would show the old one; a change
    // of selection alters just the ring and caption.
    redraw();
}

double CapsuleTile::hoverProgress() const
{
    return m_nudge->value();
}

void CapsuleTile::hoverChanged()
{
    m_nudge->animateTo(hovered() ? 1 : 0, 0.2, KitCurve::nudge);
}

// Keeps the pointer, not a copy, so the moment must stay valid for as long as paints can read it.
// Null goes back to the current time and no battery. It redraws even for the same pointer, since
// the contents may differ.
void CapsuleTile::setMoment(const ReadoutMoment* moment)
{
    m_moment = moment;
    redraw();
}

// Only marks the image as stale; several changes before the next paint cost one rendering.
void CapsuleTile::redraw()
{
    m_dirty = true;
    update();
}

// The readout is centred and 60 to 112 wide. A cell of 112 leaves w = 108 and draws 102 starting
// at 5; a cell of 200 draws 112 starting at 44. In a very narrow cell the minimum wins and the
// readout overhangs equally on both sides.
QRectF CapsuleTile::readoutRect(double cell)
{
    const double w = cell - 2 * padding;
    const double drawn = std::min(std::max(w - 6, 60.0), 112.0);
    return QRectF(padding + (w - drawn) / 2, padding, drawn, readoutHeight);
}

// Undoes the enlargement that CapsuleGrid::place() applies.
QRectF CapsuleTile::cellRect(const QRectF& bounds)
{
    return bounds.adjusted(bleedAcross, bleedTop, -bleedAcross, -bleedBottom);
}

QSize CapsuleTile::sizeHint() const
{
    return { 112 + 2 * bleedAcross, int(bleedTop + previewHeight + captionGap + CardCaption::height() + bleedBottom) };
}

QSize CapsuleTile::minimumSizeHint() const
{
    return { 10 + 2 * bleedAcross, sizeHint().height() };
}

void CapsuleTile::drawReadout(double width, double scale)
{
    const QSize size(int(std::round(width)), int(readoutHeight));
    const QDateTime now = m_moment ? m_moment->now : QDateTime::currentDateTime();
    const std::optional<BatteryStatus> battery = m_moment ? m_moment->battery : std::nullopt;
    m_readout = CompactCapsule::image(m_style, m_variant, size, now, battery, scale);
    m_dirty = false;
}

void CapsuleTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF cell = cellRect(QRectF(rect()));
    const QRectF preview(cell.left(), cell.top(), cell.width(), previewHeight);
    QRectF readout = readoutRect(cell.width()).translated(cell.topLeft());
    const double hover = hoverProgress();

    // The cache is made at the top of the paint: after a redraw, a new width or a new scale.
    const double scale = painter.device()->devicePixelRatioF();
    // The image was made with a rounded width, so it is compared with the rounded one: a readout
    // of 103.4 matches an image of 103 and is not rendered again in every frame.
    if (m_dirty || m_readout.isNull() || std::abs(m_readout.devicePixelRatio() - scale) > 1e-6
        || std::abs(m_readout.deviceIndependentSize().width() - std::round(readout.width())) > 0.5)
        drawReadout(readout.width(), scale);

    const QRectF stack(cell.left(), cell.top(), cell.width(), previewHeight + captionGap + CardCaption::height());
    const bool reduce = KitServices::current().reduceMotion();
    // Halfway through the hover the factor is 1 + 0.12 × 0.5 = 1.06; with reduced motion it stays
    // 1.
    const double grow = reduce ? 1 : 1 + (hoverScale - 1) * hover;
    // Scaling about the middle of preview and caption makes both grow together, evenly to all
    // sides.
    painter.translate(stack.center());
    painter.scale(grow, grow);
    painter.translate(-stack.center());

    // The shadow follows the hover alone, also under reduced motion; its size stays fixed while it
    // fades, so one cached blur serves the whole animation.
    if (hover > 0) {
        painter.save();
        painter.setOpacity(hover);
        hoverShadow().paint(painter, readout, readoutHeight / 2);
        painter.restore();
    }
    // Drawn at the image's own size, as stretching it to the fractional readout width would blur
    // it.
    painter.drawImage(QRectF(readout.topLeft(), m_readout.deviceIndependentSize()), m_readout);
    if (m_selected) {
        // A stroke is centred on its path, so moving in by half the pen, 1.25, puts the ring's
        // outer edge on the preview's edge.
        const double inset = ringWidth / 2;
        painter.strokePath(capsulePath(RectF { preview.left() + inset, preview.top() + inset,
                               preview.width() - ringWidth, preview.height() - ringWidth }),
            QPen(Brand::orange(), ringWidth));
    }

    const ColorScheme scheme = settingsContext(this).scheme;
    painter.setFont(TextStyle::caption());
    painter.setPen(m_selected || hovered() ? Foreground::primary(scheme) : Foreground::secondary(scheme));
    const QRectF caption(cell.left(), preview.bottom() + captionGap, cell.width(), CardCaption::height());
    CardCaption::draw(painter, caption, m_title);
    // The focus ring is drawn without the hover growth, 2 points outside the resting preview.
    painter.resetTransform();
    paintFocusRing(painter, capsulePath(RectF { preview.left() - 2, preview.top() - 2, preview.width() + 4, preview.height() + 4 }));
}

CapsuleGrid::CapsuleGrid(int columns, double columnSpacing, double rowSpacing, std::optional<double> cellWidth, QWidget* parent)
    : QWidget(parent)
    , m_columns(std::max(1, columns))
    , m_columnSpacing(columnSpacing)
    , m_rowSpacing(rowSpacing)
    , m_cellWidth(cellWidth)
{
    // With a given cell width the grid has one fixed width; without it the cells share what the
    // layout grants.
    QSizePolicy policy(cellWidth ? QSizePolicy::Fixed : QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CapsuleGrid::addTile(CapsuleTile* tile)
{
    tile->setParent(this);
    // The filter lets the grid see when a tile is entered or focused, see eventFilter().
    tile->installEventFilter(this);
    m_tiles.push_back(tile);
    place();
    updateGeometry();
}

double CapsuleGrid::cellHeight() const
{
    return previewHeight + captionGap + CardCaption::height();
}

// Gives the visible cells without their bleeds, filled row by row. With 480 points inside the
// bleeds, four columns and spacing 10, a cell is (480 - 30) / 4 = 112.5 wide, and tile 5 lands in
// column 1 of row 1, counting from 0.
std::vector<QRectF> CapsuleGrid::cells(double width) const
{
    const double inner = width - 2 * CapsuleTile::bleedAcross;
    const double cell = m_cellWidth ? *m_cellWidth : std::max(0.0, (inner - (m_columns - 1) * m_columnSpacing) / m_columns);
    std::vector<QRectF> rects;
    rects.reserve(m_tiles.size());
    for (std::size_t i = 0; i < m_tiles.size(); ++i) {
        const int column = int(i) % m_columns;
        const int row = int(i) / m_columns;
        rects.emplace_back(CapsuleTile::bleedAcross + column * (cell + m_columnSpacing),
            CapsuleTile::bleedTop + row * (cellHeight() + m_rowSpacing), cell, cellHeight());
    }
    return rects;
}

// The width does not matter, since columns and cell height are fixed. The division rounds up: 7
// tiles in 3 columns need (7 + 2) / 3 = 3 rows. Without tiles the height is 0, not bleeds less one
// spacing.
int CapsuleGrid::heightForWidth(int) const
{
    const int rows = (int(m_tiles.size()) + m_columns - 1) / m_columns;
    if (rows == 0)
        return 0;
    return int(std::ceil(CapsuleTile::bleedTop + rows * cellHeight() + (rows - 1) * m_rowSpacing + CapsuleTile::bleedBottom));
}

QSize CapsuleGrid::sizeHint() const
{
    // A grid with fewer tiles than columns asks for no more width than those tiles need.
    const int columns = std::min<int>(m_columns, std::max<int>(1, int(m_tiles.size())));
    const double cell = m_cellWidth.value_or(112);
    const int width = int(std::ceil(columns * cell + (columns - 1) * m_columnSpacing + 2 * CapsuleTile::bleedAcross));
    return { width, heightForWidth(width) };
}

QSize CapsuleGrid::minimumSizeHint() const
{
    if (m_cellWidth)
        return sizeHint();
    return { 2 * CapsuleTile::bleedAcross + m_columns * 10, heightForWidth(0) };
}

void CapsuleGrid::resizeEvent(QResizeEvent*)
{
    place();
}

void CapsuleGrid::place()
{
    const std::vector<QRectF> rects = cells(width());
    for (std::size_t i = 0; i < m_tiles.size(); ++i) {
        const QRectF& c = rects[i];
        // toAlignedRect() rounds outwards, so a fractional cell never loses part of its tile.
        m_tiles[i]->setGeometry(QRectF(c.left() - CapsuleTile::bleedAcross, c.top() - CapsuleTile::bleedTop,
            c.width() + 2 * CapsuleTile::bleedAcross, c.height() + CapsuleTile::bleedTop + CapsuleTile::bleedBottom)
                                    .toAlignedRect());
    }
}

bool CapsuleGrid::eventFilter(QObject* watched, QEvent* event)
{
    // A raised tile paints its growth and shadow over its neighbours, not under them. Returning
    // false lets the tile still handle the event itself.
    if (event->type() == QEvent::Enter || event->type() == QEvent::FocusIn)
        static_cast<QWidget*>(watched)->raise();
    return false;
}
