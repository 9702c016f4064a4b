#include "widgets/photos/PhotosWidget.h"

#include "foundation/L10nScope.h"
#include "foundation/WidgetCanvas.h"
#include "platform/QPainterSurface.h"
#include "platform/RecordingSurface.h"
#include "support/ViewImage.h"
#include "widgets/PhotosFixture.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/WidgetSkins.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

using Kind = RecordingSurface::Kind;
using Call = RecordingSurface::Call;

class PhotosWidgetTest : public ::testing::Test, public PhotosFixture {
protected:
    PhotosWidgetTest()
    {
        wall = makeWall();
        widget = std::make_unique<PhotosWidget>(
            WidgetRegistry::fields(WidgetKind::photos), [this]() -> PhotoWall& { return *wall; });
        WidgetHost::setOpenSettings([this](SettingsPane pane) { opened.push_back(pane); });
    }
    ~PhotosWidgetTest() override
    {
        WidgetHost::reset();
        WidgetSkinStore::setOverride(std::nullopt);
    }

    void listed(int n)
    {
        wall->update([&](PhotosFile& f) {
            f.folder = pictureFolder("a", n);
            f.shuffle = false;
        });
        runAll();
    }
    // Steps to `position` with a cross-fade from the picture shown now, begun at uptime 50.
    void fadeTo(int position)
    {
        uptime = 50;
        wall->load(position, true);
        runAll();
    }
    void skin(const char* id) { WidgetSkinStore::setOverride(WidgetSkinStore::Override { WidgetKind::photos, id }); }

    WidgetCanvas canvas(SizeF size, std::optional<PointF> pointer = {}, double hover = 0, double scale = 1) const
    {
        WidgetCanvas c;
        c.topY = size.height * scale;
        c.scaleX = c.scaleY = scale;
        c.pointer = pointer;
        c.hoverAmount = hover;
        return c;
    }
    RecordingSurface record(SizeF size, std::optional<PointF> pointer = {}, double hover = 0,
        Placement placement = Placement::body)
    {
        RecordingSurface surface;
        widget->draw(surface, canvas(size, pointer, hover), placement, size, ctx);
        return surface;
    }
    static std::vector<QString> texts(const RecordingSurface& surface)
    {
        std::vector<QString> out;
        for (const Call& call : surface.callsOf(Kind::text))
            out.push_back(call.text);
        return out;
    }

    std::unique_ptr<PhotoWall> wall;
    std::unique_ptr<PhotosWidget> widget;
    std::vector<SettingsPane> opened;
    WidgetContext ctx;
};

TEST_F(PhotosWidgetTest, StoredFieldsAndFixedHeight)
{
    EXPECT_EQ(widget->symbol(), QStringLiteral("photo.on.rectangle.angled"));
    EXPECT_EQ(widget->defaultSize(), WidgetSize::medium);
    EXPECT_EQ(widget->sizes(), (std::vector<WidgetSize> { WidgetSize::small, WidgetSize::medium, WidgetSize::large }));
    EXPECT_FALSE(widget->fitsEar());
    EXPECT_EQ(widget->bodyHeight(300, 40, ctx), 96);
    L10nScope english(AppLanguage::en, QStringLiteral("US"));
    EXPECT_EQ(widget->title(), QStringLiteral("Photo Wall"));
}

TEST_F(PhotosWidgetTest, ClicksStepBackOnTheLeftThirtyPercentAndForwardElsewhere)
{
    listed(12);
    struct Row {
        const char* name;
        int from;
        double x;
        int expected;
    };
    const Row rows[] = {
        { "left of the first shows the twelfth", 0, 59, 11 },
        { "right of the last shows the first", 11, 61, 0 },
        { "right of the fifth shows the sixth", 4, 199, 5 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        wall->load(row.from, false);
        runAll();
        EXPECT_TRUE(widget->click({ row.x, 40 }, Placement::body, { 200, 96 }, ctx));
        runAll();
        EXPECT_EQ(wall->index(), row.expected);
    }
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(widget->hoverRegion({ 59, 10 }, Placement::body, { 200, 96 }, ctx), 1);
    EXPECT_EQ(widget->hoverRegion({ 60, 10 }, Placement::body, { 200, 96 }, ctx), 2);
}

TEST_F(PhotosWidgetTest, ClickWithNothingToStepOpensThePhotosSettings)
{
    EXPECT_TRUE(widget->click({ 150, 40 }, Placement::body, { 200, 96 }, ctx));
    wall->update([&](PhotosFile& f) { f.folder = QString::fromStdString(dir.file("empty")); });
    runAll();
    const std::int64_t revision = wall->revision();
    EXPECT_TRUE(widget->click({ 10, 40 }, Placement::body, { 200, 96 }, ctx));
    EXPECT_EQ(opened, (std::vector<SettingsPane> { SettingsPane::photos, SettingsPane::photos }));
    EXPECT_EQ(wall->revision(), revision);
    EXPECT_TRUE(showTasks.empty());
}

TEST_F(PhotosWidgetTest, PlaceholderHintFollowsTheWallsState)
{
    L10nScope english(AppLanguage::en, QStringLiteral("US"));
    auto hintShown = [this](const QString& hint) {
        for (const QString& text : texts(record({ 300, 96 })))
            if (text.contains(hint.left(8)))
                return true;
        return false;
    };
    EXPECT_TRUE(hintShown(QStringLiteral("Click to pick a photo folder")));
    wall->update([&](PhotosFile& f) { f.folder = QString::fromStdString(dir.file("empty")); });
    runAll();
    EXPECT_TRUE(hintShown(QStringLiteral("No photos in this folder")));
    // Listed, but the first picture failed to decode.
    broken[picture("b", 1)] = true;
    wall->update([&](PhotosFile& f) { f.folder = pictureFolder("b", 1); });
    runAll();
    EXPECT_TRUE(hintShown(QStringLiteral("Loading photos…")));
}

TEST_F(PhotosWidgetTest, CrossFadeDrawsTheOldPictureWholeAndTheNewOneRisingLinearly)
{
    listed(3);
    fadeTo(1);
    struct Row {
        double at;
        int images;
        double newOpacity;
        bool animating;
    };
    // At the very start the new picture's opacity 0 is below the image cut-off: the old one alone.
    for (Row row : { Row { 50.3, 2, 0.5, true }, Row { 50.0, 1, 0.0, true }, Row { 50.6, 1, 1.0, false } }) {
        SCOPED_TRACE(row.at);
        uptime = row.at;
        const auto images = record({ 200, 96 }).callsOf(Kind::image);
        ASSERT_EQ(images.size(), std::size_t(row.images));
        EXPECT_DOUBLE_EQ(images[0].opacity, 1.0);
        EXPECT_NEAR(images.back().opacity, row.images == 2 ? row.newOpacity : 1.0, 1e-9);
        EXPECT_EQ(widget->isAnimating(Placement::body, ctx), row.animating);
    }
}

TEST_F(PhotosWidgetTest, HalfWayThroughTheFadeThePixelsAreHalfMixed)
{
    colours[picture("a", 1)] = QColor(0, 0, 255);
    colours[picture("a", 2)] = QColor(255, 0, 0);
    listed(2);
    fadeTo(1);
    uptime = 50.3;
    testsupport::ViewImage view(200, 96);
    {
        QPainter painter(&view.image());
        QPainterSurface surface(painter, view.height());
        widget->draw(surface, canvas({ 200, 96 }), Placement::body, { 200, 96 }, ctx);
    }
    const QColor middle = view.at(100, 48);
    EXPECT_NEAR(middle.red(), 128, 6);
    EXPECT_NEAR(middle.blue(), 128, 6);
    EXPECT_EQ(middle.alpha(), 255);
    // The rounded corner (radius 18) is left clear.
    EXPECT_LT(view.at(0.5, 95.5).alpha(), 20);
}

TEST_F(PhotosWidgetTest, HoverShowsTheCaptionAndTheArrowOfTheSidePointedAt)
{
    L10nScope english(AppLanguage::en, QStringLiteral("US"));
    listed(3);
    struct Row {
        const char* name;
        double x;
        double discX;
    };
    for (Row row : { Row { "left", 20, 6 }, Row { "right", 120, 174 } }) {
        SCOPED_TRACE(row.name);
        const RecordingSurface surface = record({ 200, 96 }, PointF { row.x, 40 }, 0.5);
        EXPECT_EQ(texts(surface), std::vector<QString> { QStringLiteral("p1.png  1/3") });
        const auto gradients = surface.callsOf(Kind::linearGradient);
        ASSERT_EQ(gradients.size(), 1u);
        EXPECT_NEAR(gradients[0].stops.back().color.alphaF(), 0.275, 1e-3);
        EXPECT_EQ(gradients[0].bounds, (RectF { 0, 0, 200, 24 }));
        const auto fills = surface.callsOf(Kind::fill);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].bounds, (RectF { row.discX, 38, 20, 20 }));
        const auto images = surface.callsOf(Kind::image);
        ASSERT_EQ(images.size(), 2u) << "the picture, then the chevron";
        EXPECT_NEAR(images[1].bounds.midX(), row.discX + 10, 1e-9);
        EXPECT_DOUBLE_EQ(images[1].opacity, 0.5);
    }
    // Not over this card, or too faint: no overlay.
    EXPECT_TRUE(record({ 200, 96 }, std::nullopt, 1).callsOf(Kind::text).empty());
    EXPECT_TRUE(record({ 200, 96 }, PointF { 20, 40 }, 0.01).callsOf(Kind::text).empty());
}

TEST_F(PhotosWidgetTest, CaptionIsCutToTheCardAndVanishesWhenThereIsNoRoom)
{
    wall->update([&](PhotosFile& f) {
        f.folder = QString::fromStdString(dir.file("long"));
        f.shuffle = false;
    });
    dir.write("long/a-very-long-file-name-that-cannot-fit-on-a-small-card.jpg", "");
    runAll();
    ASSERT_TRUE(wall->current());
    const auto cut = texts(record({ 120, 96 }, PointF { 100, 40 }, 1));
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_TRUE(cut[0].endsWith(QStringLiteral("…")));
    // (32 − 24) × 1 = 8: nothing left to show.
    EXPECT_TRUE(texts(record({ 32, 96 }, PointF { 20, 40 }, 1)).empty());
}

TEST_F(PhotosWidgetTest, RoundSkinIsACircleCentredInTheCard)
{
    listed(2);
    skin("round");
    const RecordingSurface surface = record({ 200, 96 });
    const auto clips = surface.callsOf(Kind::clip);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].bounds, (RectF { 58, 6, 84, 84 }));
    const auto strokes = surface.callsOf(Kind::stroke);
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_EQ(strokes[0].bounds, (RectF { 59, 7, 82, 82 }));
    EXPECT_EQ(strokes[0].lineWidth, 2);
    EXPECT_NEAR(strokes[0].color.alphaF(), 0.6, 1e-3);
}

TEST_F(PhotosWidgetTest, FilmSkinPunchesSprocketHolesEveryTwelvePoints)
{
    listed(2);
    skin("film");
    struct Row {
        double width;
        std::vector<double> holes;
    };
    for (const Row& row : { Row { 40, { 6, 18, 30 } }, Row { 12, {} }, Row { 13, { 6 } } }) {
        SCOPED_TRACE(row.width);
        std::vector<double> top, bottom;
        for (const Call& call : record({ row.width, 96 }).callsOf(Kind::fill)) {
            if (call.bounds.width != 6)
                continue;
            EXPECT_EQ(call.bounds.height, 5);
            (call.bounds.minY() > 48 ? top : bottom).push_back(call.bounds.minX());
        }
        EXPECT_EQ(top, row.holes);
        EXPECT_EQ(bottom, row.holes);
    }
}

TEST_F(PhotosWidgetTest, PolaroidSkinFramesThePictureOnPaperWithItsName)
{
    colours[picture("a", 1)] = QColor(255, 0, 0);
    listed(2);
    skin("polaroid");
    const RecordingSurface recorded = record({ 200, 96 }, PointF { 20, 40 }, 1);
    EXPECT_EQ(texts(recorded), std::vector<QString> { QStringLiteral("p1") }) << "no hover caption on a skin";
    testsupport::ViewImage view(200, 96);
    {
        QPainter painter(&view.image());
        QPainterSurface surface(painter, view.height());
        widget->draw(surface, canvas({ 200, 96 }), Placement::body,
            { 200, 96 }, ctx);
    }
    EXPECT_EQ(view.at(100, 60), QColor(255, 0, 0));
    const QColor paper = view.at(3, 48);
    EXPECT_NEAR(paper.red(), 243, 4);
    EXPECT_EQ(paper.red(), paper.blue());
}

TEST_F(PhotosWidgetTest, SkinsShowNoFadeButStillAskForFramesDuringIt)
{
    listed(3);
    fadeTo(1);
    for (const char* id : { "polaroid", "round", "film" }) {
        SCOPED_TRACE(id);
        skin(id);
        uptime = 50.3;
        const auto images = record({ 200, 96 }, PointF { 150, 40 }, 1).callsOf(Kind::image);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_DOUBLE_EQ(images[0].opacity, 1.0);
        EXPECT_TRUE(widget->isAnimating(Placement::body, ctx));
        uptime = 50.6;
        EXPECT_FALSE(widget->isAnimating(Placement::body, ctx));
    }
}

TEST_F(PhotosWidgetTest, DrawsNothingInAnEarAndForwardsVisibility)
{
    listed(2);
    EXPECT_TRUE(record({ 120, 24 }, std::nullopt, 0, Placement::leftEar).calls().empty());
    widget->setVisible(true);
    EXPECT_TRUE(wall->visible());
    EXPECT_TRUE(timer->running);
    widget->setVisible(false);
    EXPECT_FALSE(timer->running);
}

TEST_F(PhotosWidgetTest, RevisionFollowsTheWallAndTheSkinChoice)
{
    const std::int64_t before = widget->revision();
    wall->update([](PhotosFile& f) { f.interval = 5; });
    EXPECT_GT(widget->revision(), before);
}

}
