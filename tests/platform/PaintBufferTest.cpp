#include "platform/layers/PaintBuffer.h"

#include <gtest/gtest.h>
#include <vector>

using layers::PaintBuffer;

namespace {

const QSize panel(3024, 1728); // a 1512 × 864 panel at two pixels a point: 20 MB
const QSize catFrame(120, 60);
const QSize openIsland(1400, 900);

qsizetype bytesOf(QSize pixels)
{
    return qsizetype(pixels.width()) * pixels.height() * 4;
}

}

// Paints, then shrinking: what the buffer holds afterwards, and whether each paint was a large one.
TEST(PaintBuffer, ShrinkingLetsGoOfLargeBuffersOnly)
{
    struct Case {
        const char* name;
        std::vector<QSize> paints;
        bool lastLarge;
        QSize heldAfterShrinking; // nothing: nothing held
    };
    const Case cases[] = {
        { "the first whole-panel paint, then the closed island's frames", { panel, catFrame, catFrame }, false, {} },
        { "the open island's frames", { openIsland, openIsland }, true, {} },
        { "a small buffer stays", { QSize(200, 200), QSize(4, 4) }, false, QSize(200, 200) },
        { "a wide thin strip is small", { QSize(3024, 20) }, false, QSize(3024, 20) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaintBuffer buffer;
        bool large = false;
        QSize largest;
        for (QSize size : c.paints) {
            QImage piece = buffer.piece(size);
            ASSERT_EQ(piece.size(), size);
            piece.fill(Qt::white);
            large = buffer.paintDone();
            largest = largest.expandedTo(size);
        }
        EXPECT_EQ(large, c.lastLarge);
        EXPECT_EQ(buffer.bytes(), bytesOf(largest)) << "kept until shrunk";
        buffer.shrink();
        EXPECT_EQ(buffer.bytes(), c.heldAfterShrinking.isValid() ? bytesOf(c.heldAfterShrinking) : 0);
        // Painting goes on after shrinking, with what the piece needs.
        EXPECT_EQ(buffer.piece(catFrame).size(), catFrame);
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
