#include "app/HeapTrim.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

long anonymousKb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("RssAnon:", 0) == 0)
            return std::atol(line.c_str() + 8);
    }
    return -1;
}

// Through volatile pointers, so the compiler keeps every allocation and its pages.
void* (*volatile allocate)(std::size_t) = std::malloc;
void (*volatile release)(void*) = std::free;

template <typename F> bool turnUntil(F done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

void turn(int ms)
{
    turnUntil([] { return false; }, ms);
}

}

// The fault this guards against: blocks freed below a live one (the rows of sessions that ended, under
// what the program made since) keep their pages, however long the program runs.
TEST(HeapTrim, PagesFreedBelowALiveBlockGoBackOnceTrimmed)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator keeps freed blocks in quarantine; only glibc's heap is trimmed";
#endif
    constexpr std::size_t piece = 64 * 1024; // under glibc's threshold: from the heap, not a mapping
    constexpr std::size_t total = 8 << 20;
    constexpr long totalKb = long(total / 1024);
    std::vector<void*> pieces;
    for (std::size_t made = 0; made < total; made += piece) {
        pieces.push_back(allocate(piece));
        std::memset(pieces.back(), 1, piece);
    }
    // Too large for any hole below the pieces: it lies above them and keeps the heap's top up there.
    void* above = allocate(120 * 1024);
    std::memset(above, 1, 120 * 1024);
    const long held = anonymousKb();
    for (void* p : pieces)
        release(p);
    const long freedButHeld = anonymousKb();
    ASSERT_LT(held - freedButHeld, totalKb / 4) << "the allocator gave the pages back by itself";
    HeapTrim::trim();
    const long returnedKb = freedButHeld - anonymousKb();
    release(above);
    EXPECT_GE(returnedKb, totalKb * 3 / 4);
}

// The fault this guards against: once one large block was freed, glibc serves later large ones (a
// paint buffer, a snapshot) from the heap, where their pages stay after they are freed until a trim.
TEST(HeapTrim, ALargeBlockGivesItsPagesBackWhenFreedEvenAfterALargerOneWas)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator keeps freed blocks in quarantine; only glibc's heap is configured";
#endif
    HeapTrim::configure();
    constexpr std::size_t larger = 6 << 20;
    constexpr std::size_t block = 2 << 20;
    static_assert(block >= std::size_t(HeapTrim::ownMappingBytes));
    void* first = allocate(larger);
    std::memset(first, 1, larger);
    release(first);
    void* large = allocate(block);
    std::memset(large, 1, block);
    // A small block after it, so the large one is not at the heap's top either.
    void* after = allocate(1024);
    std::memset(after, 1, 1024);
    const long held = anonymousKb();
    release(large);
    const long returnedKb = held - anonymousKb();
    release(after);
    EXPECT_GE(returnedKb, long(block / 1024) * 3 / 4);
}

// A window paints bursts of frames under a trimmer watching the application, with the process's
// resident size made up by the test: each burst leaves so much more than the last trim did. The faults:
// trimming after every few frames or small paints (their pages are faulted in again on the next), never
// trimming after an island opened or closed (its frames' pages stay until the periodic trim), trimming
// again and again while nothing paints, or measuring from a level no trim left.
TEST(HeapTrim, TrimsAfterABurstOfPaintsThatLeftMuchMoreResidentThanTheLastTrim)
{
    constexpr int quietMs = 50;
    constexpr qint64 mb = 1 << 20;
    constexpr qint64 inUse = 40 * mb;
    qint64 keeps = inUse; // what a trim leaves
    qint64 resident = inUse;
    int trimmed = 0;
    HeapTrim::AfterPaints after(
        nullptr,
        [&] {
            ++trimmed;
            resident = keeps;
        },
        [&] { return resident; }, quietMs);
    QCoreApplication::instance()->installEventFilter(&after);
    QWidget window;
    window.resize(400, 300);
    window.show();
    turn(quietMs * 8);
    EXPECT_EQ(trimmed, 0) << "the first paints left nothing more";

    const QRect whole(0, 0, 400, 300);
    const QRect spinner(10, 10, 24, 20);
    const QRect band(0, 0, 330, 22);
    const QRect justLarge(0, 0, 200, 200);
    struct Burst {
        const char* what;
        QRect painted;
        qint64 leaves; // resident after the burst
        bool trims;
    };
    const Burst bursts[] = {
        { "the window's frames", whole, inUse + mb, false },
        { "a little under the threshold", whole, inUse + HeapTrim::afterPaintsGrowth - 4096, false },
        { "the island opening", whole, inUse + 30 * mb, true },
        { "the island closing", justLarge, inUse + 28 * mb, true },
        { "a clock's minute after the trim", whole, inUse + 2 * mb, false },
        { "exactly the threshold", whole, inUse + HeapTrim::afterPaintsGrowth, true },
        { "a spinner's frames", spinner, inUse + 30 * mb, false },
        { "the closed island's band", band, inUse + 30 * mb, false },
    };
    for (const Burst& burst : bursts) {
        const int before = trimmed;
        for (int frame = 0; frame < 20; ++frame)
            window.repaint(burst.painted);
        resident = burst.leaves;
        if (burst.trims)
            EXPECT_TRUE(turnUntil([&] { return trimmed == before + 1; }, 30000)) << "no trim after " << burst.what;
        // Nothing paints any more: nothing more is trimmed.
        turn(quietMs * 8);
        EXPECT_EQ(trimmed, before + (burst.trims ? 1 : 0)) << "trims after " << burst.what;
    }
    EXPECT_EQ(after.trims(), trimmed);

    // A periodic trim while much is in use (the island open) is what the next burst is measured from.
    resident = inUse;
    after.trimNow();
    keeps = inUse + 6 * mb;
    resident = inUse + 10 * mb;
    after.trimNow();
    resident = keeps + HeapTrim::afterPaintsGrowth - mb;
    const int before = trimmed;
    window.repaint();
    turn(quietMs * 8);
    EXPECT_EQ(trimmed, before) << "measured from before the periodic trim";
    QCoreApplication::instance()->removeEventFilter(&after);
}
