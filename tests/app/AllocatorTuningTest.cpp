#include "app/AllocatorTuning.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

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

// Through a volatile pointer, so the compiler keeps every allocation and its pages.
void* (*volatile allocate)(std::size_t) = std::malloc;
void (*volatile release)(void*) = std::free;

void* touched(std::size_t size)
{
    void* block = allocate(size);
    std::memset(block, 1, size);
    return block;
}

}

// The fault this guards against: glibc raises its mapping threshold to each large block freed, so the
// next large image comes from the heap; freed below a live block, its pages stay with the process.
TEST(AllocatorTuning, LargeBlockFreedUnderALiveOneLeavesTheProcess)
{
    AllocatorTuning::apply();
    constexpr std::size_t size = 8 << 20;
    release(touched(size));
    void* block = touched(size);
    void* above = touched(64);
    const long held = anonymousKb();
    release(block);
    const long freedKb = held - anonymousKb();
    release(above);
    EXPECT_GE(freedKb, long(size / 1024) * 7 / 8);
}
