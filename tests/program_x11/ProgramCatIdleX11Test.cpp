// The closed, idle island on a real X display: the notch cat's idle motion goes straight onto the
// panel's window, past Qt's repaint, and the window (read back from the server) shows what the whole
// drawing shows; so does what Qt itself later shows from its backing store there.

#include "cat/CatRig.h"
#include "island/IslandView.h"
#include "platform/layers/MediaClock.h"
#include "program/ProgramFixture.h"
#include "support/ImageDifference.h"

#include <QBackingStore>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>

namespace {

// The window's pixels of a view rectangle (widget points), as the server holds them.
QImage onScreen(IslandView& view, const QRect& area)
{
    QWidget* window = view.window();
    const QPoint at = view.mapTo(window, area.topLeft());
    return window->screen()
        ->grabWindow(window->winId(), at.x(), at.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The colour channels only: without a compositor the server keeps the alpha we sent, or none.
QImage colours(QImage image)
{
    image = image.convertToFormat(QImage::Format_RGB32);
    return image;
}

} // namespace

TEST(ProgramCatIdleX11, TheCatsIdleMotionIsPutOnTheWindowAndShowsAsTheDrawingDoes)
{
    ProgramFixture program;
    IslandView& view = program.view();
    std::string why;
    const CatRig* rig = program.settleIdleCat(why);
    ASSERT_TRUE(rig) << why;

    view.resetPaintTally();
    // Two seconds of frames at least; on a busy machine, more until one went onto the window.
    QElapsedTimer watched;
    watched.start();
    ProgramFixture::turnUntil([&] { return watched.elapsed() >= 2000 && view.paintTally().put > 0; });
    const IslandView::PaintTally tally = view.paintTally();
    EXPECT_GT(tally.put, 0) << "no frame of the cat went straight onto the window";
    EXPECT_GT(tally.put * 2, tally.fromPieces)
        << "most frames of the cat went through Qt's repaint: " << tally.put << " of " << tally.fromPieces;

    // The clock stands still at a moment of its own; the next frame puts that moment's pose.
    auto clock = std::make_shared<layers::ManualMediaClock>(layers::mediaTime() + 0.77);
    layers::ScopedMediaClock frozen(clock);
    const QRect cat = view.toWidget(rig->root()->frame()).adjusted(-3, -3, 3, 3).intersected(view.rect());
    const QImage whole = colours(view.drawnOrdinarily(cat));
    QImage shown;
    // That frame comes when it comes on a busy machine: the window is read until it shows the pose.
    ProgramFixture::turnUntil([&] {
        shown = colours(onScreen(view, cat));
        return shown.size() == whole.size() && testsupport::largestDifference(shown, whole) <= 32
            && testsupport::differingPixels(shown, whole, 4) <= 32;
    });
    ASSERT_EQ(shown.size(), whole.size());
    // Kept poses match the drawing within an eighth of a pixel: the antialiased edges of what moves
    // may differ a little, a wrong or misplaced picture by far more.
    EXPECT_LE(testsupport::largestDifference(shown, whole), 32);
    EXPECT_LE(testsupport::differingPixels(shown, whole, 4), 32);

    // Qt shows its backing store there again, as after an expose: the same picture.
    QWidget* window = view.window();
    const QRect inWindow(view.mapTo(window, cat.topLeft()), cat.size());
    window->backingStore()->flush(QRegion(inWindow), window->windowHandle());
    ProgramFixture::turn(100);
    const QImage flushed = colours(onScreen(view, cat));
    EXPECT_LE(testsupport::largestDifference(flushed, whole), 32);
    EXPECT_LE(testsupport::differingPixels(flushed, whole, 4), 32);
}
