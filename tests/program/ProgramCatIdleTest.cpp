// The closed, idle island: the notch cat's idle motion and its label's breathing dots repaint only their
// own rectangles, blitted from kept pictures, and what they show is what the whole drawing shows.

#include "cat/CatLabel.h"
#include "cat/CatRig.h"
#include "island/IslandChromeDriver.h"
#include "island/IslandController.h"
#include "island/IslandView.h"
#include "platform/layers/MediaClock.h"
#include "program/ProgramFixture.h"
#include "support/ImageDifference.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTime>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

using testsupport::differingPixels;
using testsupport::largestDifference;

// A layer's frame in widget points (y down), grown by the room the view repaints around a layer.
QRect widgetRect(const IslandView& view, const RectF& frame, int room)
{
    return view.toWidget(frame).adjusted(-room, -room, room, room);
}

// Whether the wall clock's minute will not turn in the next `seconds`: a new minute repaints the
// island's time once, which is not the idle motion this test watches. The island learns of the new
// minute within a second or so of it.
bool clearOfMinuteTurn(int seconds)
{
    const int second = QTime::currentTime().second();
    return second >= 2 && second + seconds < 59;
}

// Waits, where needed, until the minute will not turn in the next `seconds`.
void waitClearOfMinuteTurn(int seconds)
{
    if (!clearOfMinuteTurn(seconds))
        ProgramFixture::turnUntil([seconds] { return clearOfMinuteTurn(seconds); }, 65000);
}

} // namespace

TEST(ProgramCatIdle, TheClosedIdleIslandRepaintsOnlyTheCatAndItsLabelFromKeptPictures)
{
    ProgramFixture program;
    IslandController& c = program.island();
    IslandView& view = program.view();
    std::string why;
    const CatRig* rig = program.settleIdleCat(why);
    ASSERT_TRUE(rig) << why;
    const CatLabel* label = &c.inspect().chrome().catLabel();
    waitClearOfMinuteTurn(4);

    view.resetPaintTally();
    // The breathing cat shows a new pose on nearly every frame: the program's frames let the pieces
    // work their coming poses out in runs. Looked at every few milliseconds, between the frames.
    std::size_t mostAhead = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { mostAhead = std::max(mostAhead, view.pieces().posesAhead()); });
    sampler.start(4);
    // Three seconds of frames at least; on a busy machine, more until the poses were worked out ahead
    // and blitted, for as long as the minute does not turn.
    QElapsedTimer watched;
    watched.start();
    ProgramFixture::turnUntil([&] {
        if (watched.elapsed() < 3000)
            return false;
        return (mostAhead >= 4 && view.paintTally().fromPieces > 0) || !clearOfMinuteTurn(1);
    });
    sampler.stop();
    EXPECT_GE(mostAhead, 4u) << "the idle cat's poses were never worked out ahead";
    const IslandView::PaintTally tally = view.paintTally();
    EXPECT_EQ(tally.ordinary, 0) << "the idle island was drawn whole " << tally.ordinary << " times, over "
                                 << tally.ordinaryArea.boundingRect().width() << " x "
                                 << tally.ordinaryArea.boundingRect().height() << " points";
    EXPECT_GT(tally.fromPieces, 0) << "the cat's idle motion was never blitted from its kept pictures";
    // The view repaints a layer's frame with 2 points of room; one more for rounding to whole points.
    const QRect cat = widgetRect(view, rig->root()->frame(), 3);
    const QRect words = widgetRect(view, label->root()->frame(), 3);
    const QRegion beyond = tally.piecesArea - QRegion(cat) - QRegion(words);
    EXPECT_TRUE(beyond.isEmpty()) << "repainted beyond the cat and its label: " << beyond.boundingRect().x() << ","
                                  << beyond.boundingRect().y() << " " << beyond.boundingRect().width() << " x "
                                  << beyond.boundingRect().height();
    EXPECT_LE(view.pieces().frameBytes(), IslandSprites::frameBudgetBytes);
    // The pieces know the island's own frames, which they keep to while a faster animation leads.
    EXPECT_EQ(view.frameRates().island, 10);

    // Kept poses match the drawing within an eighth of a pixel, so the antialiased edges of the moving
    // parts (the cat's outline, the label's three dots) may differ a little; a wrong or misplaced picture
    // differs by far more, and by more than an eighth of full scale somewhere.
    constexpr int edgePixels = 32;

    // What the screen shows after all those small repaints is what the whole drawing shows: the clock
    // stands still at a moment of its own, the next animation frame blits that moment's pose, and the
    // window's pixels are read back.
    {
        auto clock = std::make_shared<layers::ManualMediaClock>(layers::mediaTime() + 0.77);
        layers::ScopedMediaClock frozen(clock);
        QWidget* window = view.window();
        for (const QRect& shown : { cat, words }) {
            const QRect area = shown.intersected(view.rect());
            const QPoint at = view.mapTo(window, area.topLeft());
            QImage screen;
            QImage whole;
            auto look = [&] {
                screen = window->screen()
                             ->grabWindow(window->winId(), at.x(), at.y(), area.width(), area.height())
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
                // The screen shows the window over black.
                whole = QImage(screen.size(), QImage::Format_ARGB32_Premultiplied);
                whole.fill(Qt::black);
                {
                    QPainter painter(&whole);
                    painter.drawImage(QPoint(0, 0), view.drawnOrdinarily(area));
                }
                return screen.size() == whole.size() && largestDifference(screen, whole) <= 32
                    && differingPixels(screen, whole, 4) <= edgePixels;
            };
            // The frame that blits the frozen moment's pose comes when it comes on a busy machine.
            ProgramFixture::turnUntil(look);
            ASSERT_EQ(screen.size(), whole.size());
            EXPECT_LE(largestDifference(screen, whole), 32) << "on screen at " << area.x() << "," << area.y();
            EXPECT_LE(differingPixels(screen, whole, 4), edgePixels) << "on screen at " << area.x() << "," << area.y();
        }
    }

    // What the kept pictures show is what the whole drawing shows at the same moment. The clock stands
    // still for the two drawings: on a busy machine a running one moves the label's dots on between them.
    for (const QRect& shown : { cat, words }) {
        const QRect area = shown.intersected(view.rect());
        layers::ScopedMediaClock still(std::make_shared<layers::ManualMediaClock>(layers::mediaTime()));
        const QImage kept = view.drawnFromPieces(area);
        ASSERT_FALSE(kept.isNull()) << "the pieces could not draw " << area.x() << "," << area.y();
        const QImage whole = view.drawnOrdinarily(area);
        ASSERT_EQ(kept.size(), whole.size()) << "at " << area.x() << "," << area.y();
        // A kept pose may be one drawn a moment earlier, within an eighth of a pixel of this one: the
        // edge pixels of what moves may differ by up to an eighth of full scale.
        EXPECT_LE(largestDifference(kept, whole), 32) << "at " << area.x() << "," << area.y();
        EXPECT_LE(differingPixels(kept, whole, 4), edgePixels) << "at " << area.x() << "," << area.y();
    }
}
