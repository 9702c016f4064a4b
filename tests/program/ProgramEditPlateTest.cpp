// The sessions plate in the layout edit mode of the running program: where the editor draws the
// terminals strip's plate, beside the widgets of the grid, with a session running.

#include "island/IslandLayout.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/PlacedCanvas.h"
#include "island/IslandView.h"
#include "island/LayoutEditor.h"
#include "program/ProgramFixture.h"
#include "program/WindowPointer.h"
#include "support/Tools.h"
#include "widgets/LayoutResult.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>
#include <cmath>

namespace {

std::optional<RectF> drawnFrame(IslandController& c, WidgetKind kind)
{
    std::optional<PlacedCanvas> placed = c.geometry().widgetCanvas(c, kind, 1);
    if (!placed)
        return std::nullopt;
    return placed->canvas.rect({ 0, 0, placed->size.width, placed->size.height });
}

// The view picture's colour at a view point (origin bottom-left, y up).
QColor pixelAt(const QImage& image, const IslandView& view, PointF p)
{
    const double k = image.devicePixelRatio();
    return image.pixelColor(int(std::lround(p.x * k)), int(std::lround((view.height() - p.y) * k)));
}

int lightness(const QColor& colour)
{
    return colour.red() + colour.green() + colour.blue();
}

// With a session running the sessions list sits in the grid beside the quota card, as a new user's
// layout has it. Its edit plate once reached 10 points past its frame on each side and 8 above: it covered
// the quota card's left edge and stood above the row it shares with it.
TEST(ProgramEditPlate, TheSessionsPlateKeepsToItsFrameBesideTheQuotaCard)
{
    ProgramFixture program;
    IslandController& c = program.island();
    ProgramFixture::writeRunningSession("plate-1", "tidy the build");
    ASSERT_TRUE(program.openIsland());
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return c.layout().result().terminals.has_value(); }));
    LayoutEditor& editor = c.editor();
    editor.enterEdit(false, QStringLiteral("test"));
    ASSERT_TRUE(ProgramFixture::turnUntil(
        [&] { return c.editor().editing() && c.editor().editT().finished(c.now()) && !c.inspect().frame().pictureMoving; }));

    std::optional<RectF> list = drawnFrame(c, WidgetKind::terminals);
    std::optional<RectF> quota = drawnFrame(c, WidgetKind::usage);
    std::optional<RectF> below = drawnFrame(c, WidgetKind::pomodoro);
    ASSERT_TRUE(list && quota && below) << "the default layout with a session: list, quota card, pomodoro below";
    ASSERT_FALSE(c.layout().result().terminalsRow) << "the list is a grid widget here, not the strip between rows";
    ASSERT_NEAR(list->maxY(), quota->maxY(), 0.5) << "the list and the quota card share a row";
    ASSERT_LT(list->maxX(), quota->minX());

    // As drawn: the gap between the list and the quota card, the strip just above the list and the margin
    // left of it show the island's own black, like the gap between two other cards: the plate keeps to
    // the frame the layout gives.
    const int painted = program.view().paintCount();
    program.view().update();
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return program.view().paintCount() > painted; }));
    const QImage image = program.view().grab().toImage();
    IslandView& view = program.view();
    const QColor reference = pixelAt(image, view, { below->maxX() + 4, below->midY() });
    const QColor gap = pixelAt(image, view, { (list->maxX() + quota->minX()) / 2, list->midY() });
    const QColor above = pixelAt(image, view, { list->midX(), list->maxY() + 4 });
    EXPECT_LE(std::abs(lightness(gap) - lightness(reference)), 6) << "the plate reaches into the quota card's gap";
    const QColor left = pixelAt(image, view, { list->minX() - 4, list->midY() });
    EXPECT_LE(std::abs(lightness(above) - lightness(reference)), 6) << "the plate stands above its row";
    EXPECT_LE(std::abs(lightness(left) - lightness(reference)), 6) << "the plate reaches left of its column";

    QDir(QString::fromStdString(testsupport::artefactDir())).mkpath(QStringLiteral("."));
    EXPECT_TRUE(image.save(QString::fromStdString(testsupport::artefactDir()) + QStringLiteral("/edit-mode-sessions-plate.png")));
}

}
