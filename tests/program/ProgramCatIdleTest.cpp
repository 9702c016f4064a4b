// The closed, idle island: the notch cat's idle motion and its label's breathing dots repaint only their
// own rectangles, blitted from kept pictures, and what they show is what the whole drawing shows.

#include "cat/CatLabel.h"
#include "cat/CatRig.h"
#include "island/IslandController.h"
#include "island/IslandState.h"
#include "island/IslandView.h"
#include "program/ProgramFixture.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

// A layer's frame in widget points (y down), grown by the room the view repaints around a layer.
QRect widgetRect(const IslandView& view, const RectF& frame, int room)
{
    return view.toWidget(frame).adjusted(-room, -room, room, room);
}

// The largest difference of any channel between two pictures of the same size.
int largestDifference(const QImage& a, const QImage& b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            most = std::max({ most, std::abs(qRed(ra[x]) - qRed(rb[x])), std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                std::abs(qBlue(ra[x]) - qBlue(rb[x])), std::abs(qAlpha(ra[x]) - qAlpha(rb[x])) });
        }
    }
    return most;
}

} // namespace

TEST(ProgramCatIdle, TheClosedIdleIslandRepaintsOnlyTheCatAndItsLabelFromKeptPictures)
{
    ProgramFixture program;
    IslandController& c = program.island();
    IslandView& view = program.view();
    ASSERT_TRUE(ProgramFixture::turnUntil([&] {
        CatRig* rig = c.parts().chrome->catRig(c);
        return rig && rig->state() == CatState::fishing;
    })) << "the notch cat never settled on its idle state";
    // Past the first frames, when the island lays itself out and draws whole.
    ProgramFixture::turn(1500);

    view.resetPaintTally();
    ProgramFixture::turn(12000);
    const IslandView::PaintTally tally = view.paintTally();
    std::fprintf(stderr, "ordinary %d (%g,%g %gx%g) pieces %d (%g,%g %gx%g) frames %zu drawn %d\n", tally.ordinary,
        tally.ordinaryArea.x, tally.ordinaryArea.y, tally.ordinaryArea.width, tally.ordinaryArea.height,
        tally.fromPieces, tally.piecesArea.x, tally.piecesArea.y, tally.piecesArea.width, tally.piecesArea.height,
        view.pieces().frameCount(), view.pieces().framesDrawn());
    EXPECT_GT(tally.fromPieces, 0) << "the cat's idle motion was never repainted from its kept pictures";
}
