// The notch cat on the closed island in each of its shapes, as the running program draws it: all of the
// cat's ink lies inside the island's outline. The capsule floats 4 points below the screen's edge, and a
// cat placed for the other shapes stood with its ears above the capsule's top edge.

#include "cat/CatRig.h"
#include "island/IslandChromeDriver.h"
#include "island/IslandController.h"
#include "island/IslandView.h"
#include "platform/layers/Compositor.h"
#include "platform/layers/MediaClock.h"
#include "program/ProgramFixture.h"
#include "support/Tools.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

class ProgramCapsuleCat : public testing::TestWithParam<const char*> { };

TEST_P(ProgramCapsuleCat, TheCatsInkLiesInsideTheClosedIsland)
{
    const std::string shape = GetParam();
    std::filesystem::create_directories(ProgramFixture::configFolder());
    std::ofstream(ProgramFixture::configFolder() + "/defaults.json") << "{\"island.shape\":\"" + shape + "\"}";
    ProgramFixture program;
    IslandController& c = program.island();
    std::string why;
    const CatRig* rig = program.settleIdleCat(why);
    ASSERT_TRUE(rig) << why;

    const IslandChrome::Frame frame = c.chrome().chromeFrame(c);
    const RectF island = frame.island;
    // The cat's side of the island with room around it, y up in view points.
    const RectF area { island.minX() - 8, island.minY() - 8, island.width / 2 + 8, island.height + 16 };
    constexpr double scale = 4;
    const double start = layers::mediaTime();
    int outside = 0, ink = 0;
    QImage worst;
    // The idle cat moves: a few moments of its loop.
    for (double t : { 0.0, 0.4, 0.9, 1.3, 1.8, 2.6 }) {
        QImage image(int(area.width * scale), int(area.height * scale), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        layers::Compositor::renderTo(image, *rig->root(), area, scale, start + t);
        int here = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(image.pixel(x, y)) <= 64)
                    continue;
                ++ink;
                // The pixel's middle in view points (the image's top row is the area's top).
                const QPointF at(area.minX() + (x + 0.5) / scale, area.maxY() - (y + 0.5) / scale);
                if (!frame.outline.contains(at))
                    ++here;
            }
        }
        if ((here > 0 || qEnvironmentVariableIsSet("TARNLIGHT_LAYOUT_SHOTS")) && worst.isNull()) {
            worst = image;
            QPainter painter(&worst);
            painter.setPen(QPen(Qt::red, 1));
            painter.setRenderHint(QPainter::Antialiasing);
            QTransform toImage;
            toImage.scale(scale, -scale);
            toImage.translate(-area.minX(), -area.maxY());
            painter.setTransform(toImage);
            painter.drawPath(frame.outline);
        }
        outside += here;
    }
    EXPECT_GT(ink, 0) << "no cat drawn";
    EXPECT_EQ(outside, 0) << shape << ": pixels of the cat lie outside the island (" << island.minY() << " to "
                          << island.maxY() << ")";
    if (!worst.isNull()) {
        // Red: the island's outline.
        QDir dir(QString::fromStdString(testsupport::artefactDir()));
        dir.mkpath(QStringLiteral("."));
        worst.save(dir.filePath(QStringLiteral("cat-in-%1.png").arg(QString::fromStdString(shape))));
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ProgramCapsuleCat, testing::Values("classic", "notch", "capsule"),
    [](const auto& info) { return std::string(info.param); });

} // namespace
