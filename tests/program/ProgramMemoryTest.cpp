// What the running program keeps in memory between paints: a panel-sized paint buffer only while large
// pieces are being painted.

#include "island/IslandController.h"
#include "island/IslandView.h"
#include "platform/layers/PaintBuffer.h"
#include "program/ProgramFixture.h"

#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>

// The first paint covers the whole panel and the open island paints large pieces; the closed island
// then needs only small ones, so the megabytes of a panel-sized buffer are not kept for hours.
TEST(ProgramMemory, APanelSizedPaintBufferGoesOnceOnlySmallPiecesArePainted)
{
    ProgramFixture program;
    IslandView& view = program.view();
    const int wait = IslandView::bufferShrinkMs + 30000;
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return view.paintCount() > 0; })) << "the island never painted";
    EXPECT_TRUE(
        ProgramFixture::turnUntil([&] { return view.paintBufferBytes() <= layers::PaintBuffer::keptBytes; }, wait))
        << "the closed island keeps " << view.paintBufferBytes() << " bytes to paint into";

    // Opening paints large pieces: the buffer grows for a while. Watched frame by frame while the island
    // opens, as it shrinks again once only small pieces are painted, which a busy machine may reach
    // before any fixed pause ends.
    qsizetype largest = 0;
    program.click(program.closedCentre());
    EXPECT_TRUE(ProgramFixture::turnUntil([&] {
        largest = std::max(largest, view.paintBufferBytes());
        return program.island().inspect().open().progress() > 0.99 && largest > layers::PaintBuffer::keptBytes;
    })) << "opened to "
        << program.island().inspect().open().progress() << ", the buffer at most " << largest << " bytes";
    ASSERT_GT(program.island().inspect().open().progress(), 0.99) << "the island did not open";
    EXPECT_GT(largest, layers::PaintBuffer::keptBytes) << "the opening island paints small pieces only";

    // The pointer leaves the open island for a far corner of the panel, and the island closes.
    program.moveTo({ 4, 4 });
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return program.island().inspect().open().progress() < 0.01; }))
        << "the island did not close";
    EXPECT_TRUE(
        ProgramFixture::turnUntil([&] { return view.paintBufferBytes() <= layers::PaintBuffer::keptBytes; }, wait))
        << "closed again, the island keeps " << view.paintBufferBytes() << " bytes to paint into";
}

// libheif brings x265, libde265, aom and dav1d with it, a couple of megabytes mapped from files for
// as long as the program runs; they come only with the first HEIC photo.
TEST(ProgramMemory, TheHeicDecoderIsNotLoadedUntilAPhotoNeedsIt)
{
    ProgramFixture program;
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return program.view().paintCount() > 0; }))
        << "the island never painted";
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    for (const char* library : { "libheif", "libx265", "libde265" })
        EXPECT_FALSE(mapped.contains(library)) << library << " is mapped";
}
