/*
 * Shows the skins of one widget kind as a grid of thumbnails, filtered by a column of category
 * rows, and stores the one that is clicked. The picker holds the kind and the category; a change
 * to either, or a new skin choice, ends in rebuild(), which drops the rows and cells and makes new
 * ones. Rows and cells can therefore treat their selected state as fixed. The grid layout derives
 * its columns from its width and asks each cell for its height at the resulting cell width. Cells
 * draw from the thumbnail cache, or show a bare frame until the cache reports an image ready.
 */
#include "settings/WidgetSkinPicker.h"

#include "foundation/L10n.h"
#include "foundation/Palette.h"
#include "foundation/SymbolCache.h"
#include "foundation/SystemFont.h"
#include "platform/QPainterSurface.h"
#include "platform/UserDefaults.h"
#include "settings/SkinThumbnail.h"
#include "settings/SkinThumbnailCache.h"
#include "settings/kit/PillPicker.h"
#include "settings/kit/SettingsCard.h"
#include "widgets/IslandWidget.h"
#include "widgets/WidgetRegistry.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <set>

namespace {

// The least width of the category column; rebuild() widens it when a title needs more.
constexpr double columnWidth = 112;
constexpr double cellMinimum = 150;
constexpr double gridSpacing = 12;
constexpr double cellPadding = 8;
constexpr double cellSpacing = 6;
constexpr double tagGap = 2;
// Where a category row's title starts (after its symbol) and the room kept after it.
constexpr double rowTitleLeft = 8 + 16 + 7;
constexpr double rowTitleRight = 8;
// Thumbnails are rasterised at 2× whatever the screen, so one image serves every window.
constexpr double thumbnailScale = 2;

// Sets the order of the category rows. A category left out of this list would get no row, since
// categories() only picks from it.
constexpr SkinCategory allCategories[] = { SkinCategory::classic, SkinCategory::minimal, SkinCategory::real,
    SkinCategory::gradient, SkinCategory::neon, SkinCategory::light };

// Measuring and painting share this font, so the height a cell asks for matches the lines it
// draws. The same holds for tagFont().
const QFont& nameFont()
{
    static const QFont font = systemFont(12, FontWeight::semibold);
    return font;
}

const QFont& tagFont()
{
    static const QFont font = systemFont(10);
    return font;
}

// The image size is divided by its device pixel ratio to get points, then centred on the frame.
// Without an image nothing is drawn.
void drawSymbolCentred(QPainter& painter, const QString& name, double size, FontWeight weight, const QColor& color,
    const QRectF& frame)
{
    if (auto image = SymbolCache::image(name, size, weight, color)) {
        const QSizeF s = QSizeF(image->size()) / image->devicePixelRatio();
        painter.drawImage(QRectF(frame.center() - QPointF(s.width(), s.height()) / 2, s), *image);
    }
}

}

// Category rows.

SkinCategoryRow::SkinCategoryRow(std::optional<SkinCategory> category, bool selected, QWidget* parent)
    : KitButton(parent)
    , m_category(category)
    , m_selected(selected)
{
    // The button text is the single source for painting, measuring and the accessible name.
    setText(title(category));
    setAccessibleName(text());
    // A click must not toggle the row: its selected state is set at construction and changes only
    // when the picker makes a new row.
    setCheckable(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// No category stands for the row that shows all skins.
QString SkinCategoryRow::title(std::optional<SkinCategory> category)
{
    if (!category)
        return L(QStringLiteral("全部"));
    switch (*category) {
    case SkinCategory::classic:
        return L(QStringLiteral("经典"));
    case SkinCategory::minimal:
        return L(QStringLiteral("极简"));
    case SkinCategory::real:
        return L(QStringLiteral("拟物"));
    case SkinCategory::gradient:
        return L(QStringLiteral("渐变"));
    case SkinCategory::neon:
        return L(QStringLiteral("霓虹"));
    case SkinCategory::light:
        break;
    }
    return L(QStringLiteral("浅色"));
}

QString SkinCategoryRow::symbol(std::optional<SkinCategory> category)
{
    if (!category)
        return QStringLiteral("square.grid.3x3");
    switch (*category) {
    case SkinCategory::classic:
        return QStringLiteral("square.grid.2x2");
    case SkinCategory::minimal:
        return QStringLiteral("textformat.size");
    case SkinCategory::real:
        return QStringLiteral("cube");
    case SkinCategory::gradient:
        return QStringLiteral("circle.lefthalf.filled");
    case SkinCategory::neon:
        return QStringLiteral("sparkles");
    case SkinCategory::light:
        break;
    }
    return QStringLiteral("sun.max");
}

QSize SkinCategoryRow::sizeHint() const
{
    const QFontMetricsF metrics(systemFont(12, m_selected ? FontWeight::semibold : FontWeight::regular));
    // Measured in the selected weight, so choosing a row never widens the column.
    const double title = QFontMetricsF(systemFont(12, FontWeight::semibold)).horizontalAdvance(text());
    // The title starts at 8 + 16 + 7 = 31 and keeps 8 free after it. A title 60 wide needs 99 and
    // gets the least width of 112; one 90 wide needs 129 and gets it.
    const double wide = std::ceil(rowTitleLeft + title + rowTitleRight);
    return { int(std::max(columnWidth, wide)), int(std::ceil(std::max(16.0, metrics.height()) + 10)) };
}

// Measures in the weight the row is painted with, against the room paintEvent() gives the text: a
// row 112 wide leaves 112 - 31 - 8 = 73.
bool SkinCategoryRow::titleFits() const
{
    const QFontMetricsF metrics(systemFont(12, m_selected ? FontWeight::semibold : FontWeight::regular));
    return metrics.horizontalAdvance(text()) <= width() - rowTitleLeft - rowTitleRight;
}

void SkinCategoryRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 7, 7);
    if (m_selected)
        painter.fillPath(shape, LightUI::accentSoft());
    const QColor ink = m_selected ? LightUI::ink1() : LightUI::ink2();
    // The symbol takes 8 to 24, and a gap of 7 leads to the title at 31. A change here must go
    // with rowTitleLeft.
    const QRectF symbolFrame(8, 0, 16, height());
    drawSymbolCentred(painter, symbol(m_category), 11, FontWeight::regular, ink, symbolFrame);
    painter.setPen(ink);
    painter.setFont(systemFont(12, m_selected ? FontWeight::semibold : FontWeight::regular));
    const QRectF textRect(rowTitleLeft, 0, width() - rowTitleLeft - rowTitleRight, height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text());
    if (hasFocus())
        paintFocusRing(painter, shape);
}

// Cells.

SkinCell::SkinCell(WidgetKind kind, WidgetSkin skin, bool inUse, SkinThumbnailCache& cache, QWidget* parent)
    : KitButton(parent)
    , m_kind(kind)
    , m_skin(std::move(skin))
    , m_inUse(inUse)
    , m_cache(cache)
    , m_imageSize(cache.imageSize(kind))
{
    setText(m_skin.name);
    setAccessibleName(m_skin.name);
    if (m_inUse)
        setAccessibleDescription(L(QStringLiteral("当前使用")));
    // Tells Qt's layouts that the cell's height depends on its width, through both the thumbnail's
    // ratio and the wrapping of the name.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Connected before the first fetch(), so a signal sent from then on is not lost. The cache
    // speaks to all cells at once, hence the test of kind and id; a cell that already has its
    // image ignores repeats.
    connect(&m_cache, &SkinThumbnailCache::ready, this, [this](WidgetKind kind, const QString& id) {
        if (kind == m_kind && id == m_skin.id && m_image.isNull())
            fetch();
    });
    fetch();
}

// An empty answer leaves m_image null. The cell then paints its frame and tries again when the
// cache signals ready.
void SkinCell::fetch()
{
    if (auto image = m_cache.image(m_kind, m_skin.id, thumbnailScale)) {
        m_image = *image;
        update();
    }
}

// Spans the cell between its paddings and keeps the image's ratio: a cell 150 wide leaves 134, so
// a 2:1 image is 67 high. An image size without width gives height 0 instead of a division by
// zero. heightForWidth() repeats this sum, so the two must change together.
QRectF SkinCell::thumbnailRect() const
{
    const double inner = std::max(0.0, width() - 2 * cellPadding);
    const double ratio = m_imageSize.width > 0 ? m_imageSize.height / m_imageSize.width : 0;
    return { cellPadding, cellPadding, inner, inner * ratio };
}

// Splits a name into at most two lines and reports in `cut` whether the second had to be
// shortened.
SkinCell::NameLines SkinCell::nameLines(const QString& name, double width)
{
    NameLines result;
    QTextLayout layout(name, nameFont());
    QTextOption option;
    // Breaks between words where it can and inside a word where it must, so a long name without
    // spaces still wraps.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides where the line ends, so it has to be set before the line's text length
        // is read.
        line.setLineWidth(width);
        if (result.lines.size() == 1) {
            // The second line takes the rest, cut at its end when even two lines are not enough.
            const QString rest = name.mid(line.textStart()).trimmed();
            const QString shown = QFontMetricsF(nameFont()).elidedText(rest, Qt::ElideRight, width);
            result.cut = shown != rest;
            result.lines << shown;
            break;
        }
        result.lines << name.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return result;
}

// Both heightForWidth() and paintEvent() wrap the name at this width. Were they to differ, a name
// could take two lines where room for one was reserved.
double SkinCell::labelWidth(int width)
{
    return std::max(0.0, width - 2 * cellPadding);
}

int SkinCell::heightForWidth(int width) const
{
    const double inner = std::max(0.0, width - 2 * cellPadding);
    const double ratio = m_imageSize.width > 0 ? m_imageSize.height / m_imageSize.width : 0;
    const double names = QFontMetricsF(nameFont()).height() * double(nameLines(m_skin.name, labelWidth(width)).lines.size());
    const double tag = QFontMetricsF(tagFont()).height();
    // Adds the parts from top to bottom. At width 150 with a 2:1 image that is 8 + 67 + 6 + 2 + 8
    // = 91, plus one or two name lines and the tag line. Rounding up keeps the last line from
    // losing a fraction.
    return int(std::ceil(cellPadding + inner * ratio + cellSpacing + names + tagGap + tag + cellPadding));
}

QSize SkinCell::sizeHint() const
{
    return { int(cellMinimum), heightForWidth(int(cellMinimum)) };
}

void SkinCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(shape, LightUI::card());

    const QRectF thumb = thumbnailRect();
    if (!m_image.isNull()) {
        painter.drawImage(thumb, m_image);
    } else if (m_imageSize.width > 0) {
        // The frame and plate alone until the image arrives.
        painter.save();
        // Moves and scales the painter so that the frame can be drawn in the thumbnail's own
        // units. One factor serves both axes because thumbnailRect() keeps the ratio.
        painter.translate(thumb.topLeft());
        painter.scale(thumb.width() / m_imageSize.width, thumb.width() / m_imageSize.width);
        {
            // The inner block ends the surface's life before restore() changes the painter it
            // draws on.
            QPainterSurface surface(painter, m_imageSize.height);
            SkinThumbnail::drawFrame(surface, { m_imageSize.width - 16, m_imageSize.height - 16 });
        }
        painter.restore();
    }

    if (m_inUse) {
        // The star badge over the thumbnail's top-right corner, moved 6 out each way.
        const double side = 11 + 2 * 5;
        // The side is 21, an 11-point star with 5 around it. With the thumbnail 8 from the cell's
        // edges, moving the badge out by 6 leaves it 2 inside the cell, so it is not clipped.
        const QRectF badge(thumb.right() - side + 6, thumb.top() - 6, side, side);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 51));
        // A faint shadow: black at 51 / 255 = 0.2 alpha, 0.75 larger on each side than the badge
        // and centred 0.5 lower.
        painter.drawEllipse(badge.adjusted(-0.75, -0.25, 0.75, 1.25));
        painter.setBrush(Qt::white);
        painter.drawEllipse(badge);
        drawSymbolCentred(painter, QStringLiteral("star.fill"), 11, FontWeight::bold, LightUI::star(), badge);
    }

    // The name gets the whole width, on two lines when one is not enough; the category sits at the
    // foot of the tile, so the tags of a row line up whatever their names take.
    const QFontMetricsF nameMetrics(nameFont());
    const QFontMetricsF tagMetrics(tagFont());
    const double labelLeft = cellPadding;
    // Despite its name this is a width, not an x position; the rectangles below use it as such.
    const double labelRight = labelWidth(width());
    painter.setFont(nameFont());
    painter.setPen(LightUI::ink1());
    double y = thumb.bottom() + cellSpacing;
    for (const QString& line : nameLines(m_skin.name, labelRight).lines) {
        painter.drawText(QRectF(labelLeft, y, labelRight, nameMetrics.height()), Qt::AlignVCenter | Qt::AlignLeft, line);
        y += nameMetrics.height();
    }
    painter.setFont(tagFont());
    painter.setPen(LightUI::ink2());
    const QRectF tagRect(labelLeft, height() - cellPadding - tagMetrics.height(), labelRight, tagMetrics.height());
    painter.drawText(tagRect, Qt::AlignVCenter | Qt::AlignLeft,
        tagMetrics.elidedText(SkinCategoryRow::title(m_skin.category), Qt::ElideRight, labelRight));

    // The border inside the shape: accent when in use, the hairline stroke otherwise.
    const double border = m_inUse ? 1.5 : 0.5;
    QPainterPath inner;
    // Half the pen width is taken off each side and off the radius, so the stroke stays inside the
    // shape: 1.5 gives an inset of 0.75 and a radius of 11.25.
    inner.addRoundedRect(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2), 12 - border / 2,
        12 - border / 2);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(m_inUse ? LightUI::accent() : LightUI::stroke(), border));
    painter.drawPath(inner);
    if (hasFocus())
        paintFocusRing(painter, shape);
}

// Grid.

SkinGridLayout::SkinGridLayout(double minimum, double spacing, QWidget* parent)
    : QLayout(parent)
    , m_minimum(minimum)
    , m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items but not the widgets they hold, which belong to their parent widget.
SkinGridLayout::~SkinGridLayout()
{
    for (QLayoutItem* item : m_items)
        delete item;
}

// A row of n cells needs n * 150 + (n - 1) * 12. Adding one gap to the width turns this into a
// plain division: 474 gives 486 / 162 = 3 columns, while 473 gives 2. A width below one cell still
// counts as one column.
int SkinGridLayout::columns(int width) const
{
    return std::max(1, int(std::floor((width + m_spacing) / (m_minimum + m_spacing))));
}

void SkinGridLayout::addItem(QLayoutItem* item)
{
    m_items.push_back(item);
}

// Qt walks a layout by raising the index until it gets null, so an index out of range must return
// null and not fail.
QLayoutItem* SkinGridLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? m_items[std::size_t(index)] : nullptr;
}

// Hands the item to the caller, who must delete it. QLayout::removeWidget(), which rebuild() uses,
// relies on this.
QLayoutItem* SkinGridLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem* item = m_items[std::size_t(index)];
    m_items.erase(m_items.begin() + index);
    return item;
}

// Describes the grid at its narrowest: a single column with the cells below one another.
QSize SkinGridLayout::sizeHint() const
{
    return { int(m_minimum), heightForWidth(int(m_minimum)) };
}

QSize SkinGridLayout::minimumSize() const
{
    return { int(m_minimum), heightForWidth(int(m_minimum)) };
}

int SkinGridLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

void SkinGridLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Measures and places with the same arithmetic, so the height promised by heightForWidth() is the
// one setGeometry() fills. With apply false no item is moved.
int SkinGridLayout::arrange(const QRect& rect, bool apply) const
{
    std::vector<QLayoutItem*> shown;
    for (QLayoutItem* item : m_items) {
        // A widget item counts as empty when its widget has been hidden, so such a cell leaves no
        // gap.
        if (!item->isEmpty())
            shown.push_back(item);
    }
    if (shown.empty())
        return 0;
    const int n = columns(rect.width());
    // Shares out what the gaps leave: at width 500 there are 3 columns of (500 - 24) / 3 = 158.67
    // each.
    const double cell = std::max(0.0, (rect.width() - m_spacing * (n - 1)) / n);
    // Fewer cells than columns: the row is centred.
    const int used = std::min(n, int(shown.size()));
    // With two cells in those three columns the row is 2 * 158.67 + 12 = 329.33 wide and starts at
    // 85.33. The offset comes from the whole list, not from each row: five cells fill the first
    // row from the left edge, and the last two line up under it.
    const double rowWidth = used * cell + (used - 1) * m_spacing;
    const double left = rect.x() + (rect.width() - rowWidth) / 2;
    double y = rect.y();
    for (std::size_t start = 0; start < shown.size(); start += std::size_t(n)) {
        int rowHeight = 0;
        const std::size_t end = std::min(shown.size(), start + std::size_t(n));
        // The tallest cell sets the height for its whole row. It is measured at the truncated
        // width that setGeometry() also gets, so names wrap the same way in both.
        for (std::size_t i = start; i < end; ++i)
            rowHeight = std::max(rowHeight, shown[i]->heightForWidth(int(cell)));
        if (apply) {
            for (std::size_t i = start; i < end; ++i) {
                const double x = left + double(i - start) * (cell + m_spacing);
                shown[i]->setGeometry(QRect(int(std::round(x)), int(std::round(y)), int(cell), rowHeight));
            }
        }
        y += rowHeight + m_spacing;
    }
    // The loop adds a gap after each row, the last one included, so one gap comes off again.
    return int(std::ceil(y - m_spacing - rect.y()));
}

// Picker.

WidgetSkinPicker::WidgetSkinPicker(std::optional<WidgetKind> fixedKind, QWidget* parent)
    : WidgetSkinPicker(fixedKind, UserDefaults::standard(), SkinThumbnailCache::shared(), parent)
{
}

// Builds the frame once: card, optional chooser, category column, hairline and grid. rebuild()
// fills column and grid, so both layouts must exist before it is called at the end.
WidgetSkinPicker::WidgetSkinPicker(
    std::optional<WidgetKind> fixedKind, UserDefaults& defaults, SkinThumbnailCache& cache, QWidget* parent)
    : QWidget(parent)
    , m_fixedKind(fixedKind)
    , m_defaults(defaults)
    , m_cache(cache)
{
    m_card = new SettingsCard({ L(QStringLiteral("组件皮肤")), QStringLiteral("paintpalette"),
        L(QStringLiteral("每个组件选一个样子，灵动岛上立刻换。缩略图是真实绘制的。")), nullptr });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_card);

    // The chooser is made only when the caller has not fixed the kind; chooseKind() and rebuild()
    // allow for its absence.
    if (!m_fixedKind) {
        std::vector<PillPicker::Option> kinds;
        for (WidgetKind kind : WidgetSkinCatalog::kinds())
            kinds.push_back({ int(kind), WidgetRegistry::widget(kind).title() });
        m_chooser = new PillPicker(
            std::move(kinds), int(m_chosen), [this](const QVariant& value) { chooseKind(WidgetKind(value.toInt())); });
        m_card->addRow(m_chooser);
    }

    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    auto* column = new QWidget;
    column->setFixedWidth(int(columnWidth));
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(2);
    // The stretch stays last because rebuild() inserts rows by index before it, which keeps the
    // rows at the top.
    m_column->addStretch(1);
    row->addWidget(column, 0, Qt::AlignTop);
    auto* hairline = new QWidget;
    hairline->setFixedWidth(1);
    hairline->setAttribute(Qt::WA_TransparentForMouseEvents);
    hairline->setObjectName(QStringLiteral("skinHairline"));
    {
        // 0.5 points wide: a half-alpha line of one device pixel reads the same at 1× and at 2×.
        QPalette palette = hairline->palette();
        QColor color = LightUI::hairline();
        color.setAlphaF(color.alphaF() * 0.5f);
        palette.setColor(QPalette::Window, color);
        hairline->setPalette(palette);
        hairline->setAutoFillBackground(true);
    }
    row->addWidget(hairline);
    auto* grid = new QWidget;
    m_grid = new SkinGridLayout(cellMinimum, gridSpacing, grid);
    // Passes the grid's dependence of height on width up to the row layout, so the card grows when
    // fewer columns fit.
    QSizePolicy gridPolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    gridPolicy.setHeightForWidth(true);
    grid->setSizePolicy(gridPolicy);
    row->addWidget(grid, 1, Qt::AlignTop);
    m_card->addRow(body);

    rebuild();
}

// The set removes repeats, and walking allCategories gives a fixed order whatever order the skins
// are in.
std::vector<SkinCategory> WidgetSkinPicker::categories(WidgetKind kind)
{
    std::set<SkinCategory> used;
    for (const WidgetSkin& skin : WidgetSkinCatalog::skins(kind))
        used.insert(skin.category);
    std::vector<SkinCategory> list;
    for (SkinCategory category : allCategories) {
        if (used.count(category))
            list.push_back(category);
    }
    return list;
}

void WidgetSkinPicker::chooseKind(WidgetKind kind)
{
    m_chosen = kind;
    // The new kind may have no skin in the old category, which would leave an empty grid, so the
    // filter goes back to all.
    m_category.reset();
    if (m_chooser)
        m_chooser->setSelection(int(kind));
    rebuild();
}

void WidgetSkinPicker::selectCategory(std::optional<SkinCategory> category)
{
    m_category = category;
    rebuild();
}

// Stores the choice before rebuilding, because rebuild() reads the current skin back from the
// store to decide which cell is marked in use.
void WidgetSkinPicker::choose(const WidgetSkin& skin)
{
    WidgetSkinStore::choose(kind(), skin.id, m_defaults);
    ++m_tick;
    rebuild();
}

void WidgetSkinPicker::rebuild()
{
    // The pressed row or cell is still in its click handler: old ones go at the next turn of the loop.
    std::optional<QString> focusedSkin;
    // Focus is noted by skin id and category, since the widgets that hold it are about to be
    // replaced. This has to come first: hiding a widget takes its focus away.
    for (SkinCell* cell : m_cells) {
        if (cell->hasFocus())
            focusedSkin = cell->skin().id;
    }
    // The outer optional says whether a row had focus, the inner one which row. An inner one
    // without a value is the row for all skins, which a single optional could not tell from no
    // focus.
    std::optional<std::optional<SkinCategory>> focusedRow;
    for (SkinCategoryRow* r : m_rows) {
        if (r->hasFocus())
            focusedRow = r->category();
    }
    for (SkinCategoryRow* r : m_rows) {
        m_column->removeWidget(r);
        r->hide();
        r->deleteLater();
    }
    for (SkinCell* cell : m_cells) {
        m_grid->removeWidget(cell);
        cell->hide();
        cell->deleteLater();
    }
    // The old widgets live on until the event loop deletes them, but the lists drop them now, so
    // the code below meets only new ones.
    m_rows.clear();
    m_cells.clear();

    const WidgetKind shown = kind();
    std::vector<std::optional<SkinCategory>> rowCategories { std::nullopt };
    for (SkinCategory category : categories(shown))
        rowCategories.emplace_back(category);
    int at = 0;
    for (const std::optional<SkinCategory>& category : rowCategories) {
        // Two empty optionals compare equal, so the row for all skins is selected when no filter
        // is set.
        auto* r = new SkinCategoryRow(category, category == m_category);
        connect(r, &QAbstractButton::clicked, this, [this, category] { selectCategory(category); });
        m_column->insertWidget(at++, r);
        m_rows.push_back(r);
        if (focusedRow && *focusedRow == category) {
            // A new row is not visible until its layout shows it, and a hidden widget cannot hold
            // the focus, so it is shown first. If the focused category no longer exists, no row
            // takes the focus. The cells below follow the same order.
            r->show();
            r->setFocus();
        }
    }

    const QString current = WidgetSkinStore::current(shown, m_defaults);
    for (const WidgetSkin& skin : WidgetSkinCatalog::skins(shown)) {
        if (m_category && skin.category != *m_category)
            continue;
        auto* cell = new SkinCell(shown, skin, skin.id == current, m_cache);
        // The lambda keeps its own copy of the skin, as the click comes long after this loop has
        // ended.
        connect(cell, &QAbstractButton::clicked, this, [this, skin] { choose(skin); });
        m_grid->addWidget(cell);
        m_cells.push_back(cell);
        if (focusedSkin && *focusedSkin == skin.id) {
            cell->show();
            cell->setFocus();
        }
    }
    // The column is as wide as its longest title, so no category is cut in any language.
    int column = int(columnWidth);
    for (SkinCategoryRow* r : m_rows)
        column = std::max(column, r->sizeHint().width());
    m_column->parentWidget()->setFixedWidth(column);
    // Keyboard order follows the reading order: the chooser, the rows, then the cells.
    QWidget* previous = m_chooser;
    // Links each widget to the one before it. Without a chooser `previous` starts as null, so the
    // first row only begins the chain.
    auto chain = [&previous](QWidget* next) {
        if (previous)
            QWidget::setTabOrder(previous, next);
        previous = next;
    };
    for (SkinCategoryRow* r : m_rows)
        chain(r);
    for (SkinCell* cell : m_cells)
        chain(cell);
}
