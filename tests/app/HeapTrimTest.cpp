#include "app/HeapTrim.h"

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
