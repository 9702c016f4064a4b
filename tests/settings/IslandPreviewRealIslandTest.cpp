/*
 * Checks that the preview puts a real island's images in the right place and leaves no see-through
 * gaps. The fixture builds an island controller, links a settings model to it and turns on the
 * preview. The test has the model take collapsed, hover and expanded snapshots, renders the view
 * at the progress that belongs to each and samples single pixels. Points in a snapshot are mapped
 * through the frame the view reports, so that frame is read after the progress is set.
 */
#include "island/IslandCat.h"
#include "island/IslandDrawing.h"
#include "island/IslandFixture.h"
#include "island/IslandGeometry.h"
#include "island/IslandLayout.h"
#include "island/IslandPreferences.h"
#include "island/IslandSnapshot.h"
#include "island/PagelessSources.h"
#include "settings/IslandPreviewView.h"
#include "settings/IslandSettingsLink.h"
#include "settings/SettingsModel.h"
#include "support/WidgetAreaEdits.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// A real island with its own geometry, layout, preferences and drawing, on the offscreen platform; its
// session store reads nothing from disk. The settings model renders its images as the window would.
class IslandPreviewRealIsland : public ::testing::Test, public IslandFixture {
protected:
    IslandPreviewRealIsland()
    {
        IslandController::Environment parts = env();
        parts.geometry = std::make_shared<IslandGeometry>(std::make_shared<PagelessGeometrySources>());
        parts.layout = std::make_shared<IslandLayout>(std::make_shared<PagelessLayoutSources>());
        parts.preferences = std::make_shared<IslandPreferences>();
        parts.drawing = std::make_shared<IslandDrawing>();
        controller = island(parts);
        controller->cat().setCatOn(*controller, false);
        // The standard widgets, laid out as the island lays them out before it opens.
        *testsupport::modelEdit(*controller) = LayoutModel::standard();
        // The refresh comes after the edit so that the layout is worked out from the standard
        // widgets.
        controller->layout().refreshLayout(*controller);
        SettingsModel::Services services;
        services.prefs = &prefs;
        services.island = IslandSettingsLink::make(controller.get());
        model = std::make_unique<SettingsModel>(services);
        model->setWindowVisible(true);
        model->addPreviewViewers(1);
    }

    // Declared before the model and so destroyed after it, because the model's island link is made
    // from this raw pointer.
    std::unique_ptr<IslandController> controller;
    std::unique_ptr<SettingsModel> model;
};

TEST_F(IslandPreviewRealIsland, DrawnPreviewIsBlackInTheHoleAndOpaqueOverTheBody)
{
    model->refreshSnapshot(SettingsModel::Force::yes, SettingsModel::States::all);
    // These are assertions because all three snapshots are dereferenced below.
    ASSERT_TRUE(model->collapsedSnapshot());
    ASSERT_TRUE(model->hoverSnapshot());
    ASSERT_TRUE(model->snapshot());

    IslandPreviewView view(*model, &defaults);
    view.resize(1000, 400);
    // The scales the stage gives a preview 1000 points wide at the user scale 0.8.
    view.setScales(PreviewGeometry::scale(1000, 0.8, &*model->snapshot()),
        PreviewGeometry::hoverScale(1000, 0.8, &*model->hoverSnapshot()));
    struct Case {
        const char* name;
        double progress;
        // A reference, not a copy, so the snapshot has to outlive the loop.
        const IslandSnapshot& image;
    };
    for (const Case& c : { Case { "collapsed", 0, *model->collapsedSnapshot() },
             Case { "hover", 0.36, *model->hoverSnapshot() }, Case { "expanded", 1, *model->snapshot() } }) {
        SCOPED_TRACE(c.name);
        view.setProgress(c.progress);
        QImage drawn(2000, 800, QImage::Format_ARGB32_Premultiplied);
        drawn.setDevicePixelRatio(2);
        drawn.fill(Qt::transparent);
        // DrawChildren leaves out the window background, so a pixel the preview doesn't paint
        // keeps alpha 0.
        view.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);

        const PreviewGeometry::Frames f = view.frames();
        ASSERT_FALSE(f.empty());
        const PointF o = view.origin(f);
        const double kx = f.size.width / c.image.size.width;
        const double ky = f.size.height / c.image.size.height;
        // Takes a point in the snapshot's own coordinates, scales it to the frame, shifts it by
        // the frame's origin and doubles it, because the picture has two device pixels per point.
        const auto at = [&](double x, double y) {
            return QColor::fromRgba(drawn.pixel(int((o.x + x * kx) * 2), int((o.y + y * ky) * 2)));
        };
        // The notch's centre lies on the preview's centre line.
        EXPECT_NEAR(o.x + (c.image.hole.x + c.image.hole.width / 2) * kx, 500, 1);
        const QColor hole = at(c.image.hole.x + c.image.hole.width / 2, c.image.hole.y + c.image.hole.height / 2);
        // The alpha matters as much as the colour: an unpainted pixel has red, green and blue 0
        // and would pass for black.
        EXPECT_EQ(hole.alpha(), 255);
        EXPECT_LE(std::max({ hole.red(), hole.green(), hole.blue() }), 8);
        const RectF& body = c.image.islandBounds;
        EXPECT_EQ(at(body.x + body.width / 2, body.y + body.height * 0.5).alpha(), 255);
        EXPECT_EQ(at(body.x + 4, body.y + body.height / 2).alpha(), 255) << "near the body's left edge";
    }
}

}
