/*
 * Tests the preview view with canned one-colour images instead of a real island. The fixture gives
 * the model a red collapsed, a blue hover and a green expanded image, so the colour of a rendered
 * pixel tells which layers were mixed there. Tests move the progress or change the model and the
 * defaults, then render the view into a transparent image and sample it. The rest cover the side
 * buttons, the message shown without usable images, and the shape of the material behind a layer.
 */
#include "settings/IslandPreviewView.h"

#include "SettingsModelFixture.h"
#include "foundation/L10n.h"
#include "island/CompactStyle.h"
#include "island/IslandSnapshot.h"

#include <QAbstractButton>
#include <QImage>
#include <QPainter>

namespace {

// A solid canned image of an island: `color` over the island's bounds, clear elsewhere.
IslandSnapshot solid(double w, double h, RectF hole, RectF island, QColor color)
{
    // The size and the rectangles are in points while the image has two pixels per point, hence
    // the factor 2 for both the image and the filled area.
    IslandSnapshot s;
    s.size = { w, h };
    s.hole = hole;
    s.islandBounds = island;
    s.image = QImage(int(w * 2), int(h * 2), QImage::Format_ARGB32_Premultiplied);
    s.image.fill(Qt::transparent);
    QPainter p(&s.image);
    p.fillRect(QRectF(island.x * 2, island.y * 2, island.width * 2, island.height * 2), color);
    return s;
}

class IslandPreviewViewTest : public SettingsModelFixture {
protected:
    void SetUp() override
    {
        // Each hole is centred in its image: 70 + 60 / 2 = 100 of 200, 170 + 30 = 200 of 400, 270
        // + 30 = 300 of 600. The notch therefore stays on one line while the layers change.
        SettingsModel& m = make();
        m.setCollapsedSnapshot(solid(200, 40, { 70, 0, 60, 30 }, { 20, 0, 160, 20 }, Qt::red));
        m.setHoverSnapshot(solid(400, 60, { 170, 0, 60, 30 }, { 0, 0, 400, 40 }, Qt::blue));
        m.setSnapshot(solid(600, 200, { 270, 0, 60, 30 }, { 0, 0, 600, 180 }, Qt::green));
        view = std::make_unique<IslandPreviewView>(m, &defaults);
        view->resize(1000, 300);
        view->setScales(0.8, 1.0);
    }
    // Renders at two pixels per point without the window background, so whatever the view leaves
    // unpainted has alpha 0.
    QImage draw()
    {
        QImage image(2000, 600, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
    static QColor at(const QImage& image, double x, double y)
    {
        // For a premultiplied image pixel() returns the stored channels, so they are divided by
        // the alpha before they are compared as colours.
        return QColor::fromRgba(qUnpremultiply(image.pixel(int(x * 2), int(y * 2))));
    }
    std::unique_ptr<IslandPreviewView> view;
};

TEST_F(IslandPreviewViewTest, LayersCrossFadeWithTheDrawnProgress)
{
    // The hover image stands alone at 0.36. At 0.18, half of that, red and blue each weigh one
    // half: 255 / 2 = 127.5, tested as 128 within 3.
    struct Case {
        const char* name;
        double progress;
        double red, green, blue;
    };
    // A point inside every island, on the centre line, 10 points down.
    const Case cases[] = {
        { "collapsed", 0, 255, 0, 0 },
        { "halfway to hover", 0.18, 128, 0, 128 },
        { "hover", 0.36, 0, 0, 255 },
        { "expanded", 1, 0, 255, 0 },
    };
    // The hover band's glow would tint its edge.
    model->setHoverGlow(false);
    for (const Case& c : cases) {
        view->setProgress(c.progress);
        QColor px = at(draw(), 500, 10);
        EXPECT_NEAR(px.red(), c.red, 3) << c.name;
        EXPECT_NEAR(px.green(), c.green, 3) << c.name;
        EXPECT_NEAR(px.blue(), c.blue, 3) << c.name;
    }
}

TEST_F(IslandPreviewViewTest, TheNotchSitsOnTheCentreLine)
{
    view->setProgress(0);
    const auto f = view->frames();
    const PointF o = view->origin(f);
    EXPECT_DOUBLE_EQ(o.x + f.holeRatio * f.size.width, 500);
}

TEST_F(IslandPreviewViewTest, SideTargetsOnlyOnTheCollapsedIslandAtRestAndAClickOpensCompact)
{
    model->setPreviewState(IslandPreviewState::collapsed);
    // The model already says collapsed, but the drawn progress is still on its way, so the buttons
    // stay hidden. At 0.005 the island counts as at rest.
    view->setProgress(0.2);
    EXPECT_FALSE(view->sideButton(CompactSide::left)->isVisibleTo(view.get()));
    view->setProgress(0.005);
    QAbstractButton* right = view->sideButton(CompactSide::right);
    ASSERT_TRUE(right->isVisibleTo(view.get()));
    EXPECT_EQ(right->accessibleName(), L(QStringLiteral("右侧")));
    right->click();
    EXPECT_EQ(model->compactSide(), CompactSide::right);
    EXPECT_EQ(model->pane(), SettingsPane::compact);
    EXPECT_TRUE(right->isChecked());
    EXPECT_FALSE(view->sideButton(CompactSide::left)->isChecked());
}

TEST_F(IslandPreviewViewTest, WithoutUsableImagesOnlyTheMessageShows)
{
    model->setSnapshot(std::nullopt);
    model->setHoverSnapshot(std::nullopt);
    // The copy keeps a good picture and spoils just the width. NaN compares false with everything,
    // so a plain test for a width of zero or less would let it through.
    IslandSnapshot broken = *model->collapsedSnapshot();
    broken.size = { NAN, 40 };
    model->setCollapsedSnapshot(broken);
    view->setProgress(0);
    EXPECT_TRUE(view->frames().empty());
    QImage image = draw();
    // Nothing at the island's place; some text below 30 points.
    EXPECT_EQ(at(image, 500, 5).alpha(), 0);
    // Where the glyphs fall depends on the font, so one painted pixel anywhere in this 200-point
    // stretch is enough.
    bool text = false;
    for (int x = 400; x < 600 && !text; ++x)
        text = at(image, x, 38).alpha() > 0;
    EXPECT_TRUE(text);
    EXPECT_FALSE(view->sideButton(CompactSide::left)->isVisibleTo(view.get()));
}

TEST_F(IslandPreviewViewTest, TheMaterialTakesTheIslandShapeWithCapsuleTopsAndHalfHeightBottoms)
{
    // Stored after the view was built, so the checks also need the view to pick up later changes.
    defaults.setString("island.shape", "capsule");
    defaults.setString("island.background", "blur");
    EXPECT_TRUE(view->capsule());
    EXPECT_EQ(view->look().material, PreviewLook::Material::regular);
    // No picture: the material alone shows the shape.
    IslandSnapshot bare;
    bare.size = { 200, 20 };
    bare.islandBounds = { 0, 0, 200, 20 };
    // The layer points at the snapshot, so the new size given to it further down applies without
    // building another layer.
    PreviewGeometry::Layer layer { IslandPreviewState::expanded, &bare, 1 };
    // 20 high: top and bottom radius 10.
    QImage twenty = view->layerImage(layer, { 200, 20 }, 2);
    // With radius 10 the corner's centre is (10, 10). The point (0.5, 0.5) is about 13.4 away and
    // stays clear, while (10, 1) is 9 away and is filled.
    EXPECT_EQ(at(twenty, 0.5, 0.5).alpha(), 0);
    EXPECT_EQ(at(twenty, 199.5, 19.5).alpha(), 0);
    EXPECT_GT(at(twenty, 100, 10).alpha(), 0);
    EXPECT_GT(at(twenty, 10, 1).alpha(), 0);
    // 30 high: the bottom radius is 15, not 20.
    bare.size = { 200, 30 };
    bare.islandBounds = { 0, 0, 200, 30 };
    QImage thirty = view->layerImage(layer, { 200, 30 }, 2);
    EXPECT_EQ(at(thirty, 1, 29.5).alpha(), 0);
    // This point tells the radii apart. With 15 the centre is (15, 15) and the point is 14.5 away,
    // so it is filled; with 20 the centre would be (20, 10), about 20.1 away, and it would be
    // clear.
    EXPECT_GT(at(thirty, 15, 29.5).alpha(), 0);
    EXPECT_GT(at(thirty, 2, 16).alpha(), 0);
}

TEST_F(IslandPreviewViewTest, ClassicStyleOnAClassicBackgroundHasNoRim)
{
    // This test stores neither a shape nor a background, so it checks the look the view falls back
    // to.
    EXPECT_EQ(view->look().rim, 0);
    EXPECT_EQ(view->look().material, PreviewLook::Material::none);
}

} // namespace
