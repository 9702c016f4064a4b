/*
 * Draws widgets in up to three sizes on one tall picture, a row for each widget, and can write it
 * as a PNG. A Sheet holds the picture, a strip reused for every row and one drawing context taken
 * from the island. render fills a sheet in one go, while renderTo splits the same work into queued
 * steps that share a sheet. renderWhenReady first makes the widgets visible, waits eight seconds,
 * then queues the drawing and a last step that hides the unplaced ones.
 */
#include "devtools/WidgetGallery.h"

#include "foundation/Plates.h"
#include "foundation/SystemFont.h"
#include "foundation/WidgetCanvas.h"
#include "island/IslandDrawing.h"
#include "island/IslandLayout.h"
#include "island/IslandController.h"
#include "platform/QPainterSurface.h"
#include "platform/ViewPath.h"
#include "widgets/IslandWidget.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetRegistry.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace WidgetGallery {

namespace {

// Sizes are in points. The width is the right edge of the last cell plus the margin, 428 + 184 +
// 20 = 632, and a row is the tallest cell plus the margin, 184 + 20 = 204; a change to the cells
// has to be carried over here.
constexpr double sheetWidth = 632;
constexpr double rowHeight = 204;
constexpr double margin = 20;
constexpr double scale = 2;

struct Cell {
    WidgetSize size;
    double x;
    double width;
    double height;
};

// Each cell starts 20 points after the previous one, drawn or not.
constexpr std::array<Cell, 3> cells = { {
    { WidgetSize::small, 116, 88, 88 },
    { WidgetSize::medium, 224, 184, 88 },
    { WidgetSize::large, 428, 184, 184 },
} };

void drawOutline(Surface& surface, const RectF& cell)
{
    // A stroke lies half on each side of its path, so moving the path in by half a point keeps the
    // one-point line within the cell.
    const RectF inset { cell.x + 0.5, cell.y + 0.5, cell.width - 1, cell.height - 1 };
    surface.strokePath(
        roundedRectPath(inset, 18), Stroke { QColor(255, 255, 255, int(0.15 * 255)), 1, LineCap::butt, { 4, 4 } });
}

}

// A given list is used as it is, with its order and repeats; only an empty one is replaced by
// every kind except terminals.
std::vector<WidgetKind> rowsOf(const std::vector<WidgetKind>& kinds)
{
    if (!kinds.empty())
        return kinds;
    std::vector<WidgetKind> all;
    for (WidgetKind kind : WidgetKinds::allCases) {
        if (kind != WidgetKind::terminals)
            all.push_back(kind);
    }
    return all;
}

Sheet::Sheet(IslandController& c, const std::vector<WidgetKind>& kinds)
    : m_rows(rowsOf(kinds))
    , m_ctx(c.drawing().makeContext(c))
    , m_titleFont(systemFont(12, FontWeight::semibold))
{
    // The extra margin is the space above the first row: three rows take 3 * 204 + 20 = 632
    // points, or 1264 pixels at scale 2.
    const double height = double(m_rows.size()) * rowHeight + margin;
    m_image = QImage(int(sheetWidth * scale), int(height * scale), QImage::Format_ARGB32_Premultiplied);
    // Each row is drawn on a strip of its own and laid onto the sheet: a clip on one sheet that tall
    // costs the painter a mask of the whole sheet for every cell.
    m_strip = QImage(int(sheetWidth * scale), int(rowHeight * scale), QImage::Format_ARGB32_Premultiplied);
    // An image that can't be allocated is null. Clearing the sheet's image makes this one state
    // for both failures, which drawRow and the writing step test for.
    if (m_image.isNull() || m_strip.isNull()) {
        m_image = QImage();
        return;
    }
    m_image.setDevicePixelRatio(scale);
    m_image.fill(Qt::black);
    m_strip.setDevicePixelRatio(scale);
}

void Sheet::drawRow(std::size_t j, IslandWidget& w)
{
    if (m_image.isNull() || j >= m_rows.size())
        return;
    // Wipes the previous row, since the strip is shared by all of them.
    m_strip.fill(Qt::black);
    QPainter painter(&m_strip);
    {
        // The row's top edge is the strip's top.
        const double top = rowHeight;
        QPainterSurface surface(painter, rowHeight);
        surface.drawText(w.title(), m_titleFont, QColor(255, 255, 255, int(0.7 * 255)), { 20, top - 16 });
        for (const Cell& cell : cells) {
            // Here y grows upwards from the strip's bottom edge, so y is the cell's lower side: a
            // small cell starts at 204 - 88 = 116 and reaches up to the row's top.
            const RectF rect { cell.x, top - cell.height, cell.width, cell.height };
            const auto& sizes = w.sizes();
            if (std::find(sizes.begin(), sizes.end(), cell.size) == sizes.end()) {
                drawOutline(surface, rect);
                continue;
            }
            drawPlate(surface, rect, 1, 0);
            // Save and restore keep this cell's clip from cutting off the cells drawn after it.
            surface.save();
            surface.clip(roundedRectPath(rect, 18));
            WidgetCanvas canvas;
            canvas.originX = rect.x;
            canvas.topY = top;
            w.draw(surface, canvas, Placement::body, { cell.width, cell.height }, m_ctx);
            surface.restore();
        }
    }
    // Painting on the strip has to end before it is read as the source for the sheet.
    painter.end();
    QPainter sheet(&m_image);
    // The sheet's own painter counts y downwards: row 2 goes to 2 * 204 + 20 = 428.
    sheet.drawImage(QPointF(0, double(j) * rowHeight + margin), m_strip);
}

QImage render(
    IslandController& c, const std::vector<WidgetKind>& kinds, const std::function<IslandWidget&(WidgetKind)>& widget)
{
    Sheet sheet(c, kinds);
    for (std::size_t j = 0; j < sheet.rows().size(); ++j)
        sheet.drawRow(j, widget(sheet.rows()[j]));
    return sheet.image();
}

void renderTo(IslandController& c, const QString& path, const std::vector<WidgetKind>& kinds, PictureWork& work)
{
    // The sheet is made in the first step, from the widgets' data of that moment.
    auto sheet = std::make_shared<std::optional<Sheet>>();
    QPointer<IslandController> island(&c);
    work.add([sheet, island, kinds] {
        if (island)
            sheet->emplace(*island, kinds);
    });
    // The sheet doesn't exist yet when the steps are queued, so the count comes from rowsOf, the
    // same function the sheet uses for its rows.
    for (std::size_t j = 0; j < rowsOf(kinds).size(); ++j) {
        work.add([sheet, j] {
            if (*sheet)
                (*sheet)->drawRow(j, WidgetRegistry::widget((*sheet)->rows()[j]));
        });
    }
    work.add([sheet, path] {
        if (*sheet && !(*sheet)->image().isNull())
            PictureWork::writePNG((*sheet)->image(), path.toStdString());
        // Frees the images at once, even if the queue keeps its finished steps for a while.
        sheet->reset();
    });
}

void renderWhenReady(IslandController& c, const QString& path, const std::vector<WidgetKind>& kinds, PictureWork& work)
{
    std::vector<WidgetKind> prepared;
    for (WidgetKind kind : WidgetKinds::allCases) {
        // The mirror is not made visible here, yet it still gets a row when the list of kinds is
        // empty.
        if (kind != WidgetKind::mirror && kind != WidgetKind::terminals)
            prepared.push_back(kind);
    }
    for (WidgetKind kind : prepared)
        WidgetRegistry::widget(kind).setVisible(true);
    QPointer<IslandController> island(&c);
    // Tied to the work's context object, so the timer does not fire once that object is gone.
    QTimer::singleShot(8000, work.context(), [island, path, kinds, prepared, &work] {
        if (!island)
            return;
        renderTo(*island, path, kinds, work);
        work.add([island, prepared] {
            if (!island)
                return;
            // Placements are read after the drawing, so a widget placed on the island in the
            // meantime stays visible.
            const auto& placed = island->layout().result().placements;
            for (WidgetKind kind : prepared) {
                if (placed.find(kind) == placed.end())
                    WidgetRegistry::widget(kind).setVisible(false);
            }
        });
    });
}

}
