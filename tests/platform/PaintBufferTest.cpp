#include "platform/layers/PaintBuffer.h"

#include <gtest/gtest.h>
#include <vector>

using layers::PaintBuffer;

namespace {

constexpr int bytesPerPixel = 4;
const QSize panel(3024, 1728); // a 1512 × 864 panel at two pixels a point: 20 MB
const QSize catFrame(120, 60);
const QSize openIsland(1400, 900);

struct PaintRun {
    QSize piece;
    int paints;
};

}

// What the buffer holds after runs of paints, each paint of one piece of the run's size.
TEST(PaintBuffer, ShrinksOnlyAfterManySmallPaintsInARow)
{
    constexpr int many = PaintBuffer::smallPaintsBeforeShrinking;
    struct Case {
        const char* name;
        std::vector<PaintRun> runs;
        QSize held; // the buffer's size afterwards
    };
    const Case cases[] = {
        { "the first whole-panel paint, then the closed island's frames", { { panel, 1 }, { catFrame, many } },
            catFrame },
        { "not yet many small paints", { { panel, 1 }, { catFrame, many - 1 } }, panel },
        { "a large paint now and then keeps it", { { panel, 1 }, { catFrame, many - 1 }, { panel, 1 }, { catFrame, many - 1 } },
            panel },
        { "a piece over a quarter of it is not small", { { panel, 1 }, { QSize(2000, 1000), many * 2 } }, panel },
        { "the open island grows it again", { { panel, 1 }, { catFrame, many }, { openIsland, 1 } }, openIsland },
        { "a small buffer stays", { { QSize(200, 200), 1 }, { QSize(4, 4), many * 3 } }, QSize(200, 200) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaintBuffer buffer;
        for (const PaintRun& run : c.runs) {
            for (int i = 0; i < run.paints; ++i) {
                QImage piece = buffer.piece(run.piece);
                ASSERT_EQ(piece.size(), run.piece);
                piece.fill(Qt::white);
                buffer.paintDone();
            }
        }
        EXPECT_EQ(buffer.bytes(), qsizetype(c.held.width()) * c.held.height() * bytesPerPixel);
    }
}

// Paints of any size up to the buffer's draw into its own memory: no allocation and no fresh pages per paint.
TEST(PaintBuffer, PiecesDrawIntoTheBufferItself)
{
    PaintBuffer buffer;
    const uchar* first = buffer.piece(openIsland).constBits();
    buffer.paintDone();
    for (QSize size : { catFrame, QSize(1400, 10), QSize(10, 900), openIsland }) {
        EXPECT_EQ(buffer.piece(size).constBits(), first);
        buffer.paintDone();
    }
}
