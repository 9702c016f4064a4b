#pragma once

#include <cstddef>

// How the C library's allocator hands memory back, set once at start before anything allocates much.
namespace AllocatorTuning {

// Blocks from this size up get a mapping of their own, returned to the system when freed.
constexpr std::size_t ownMappingFrom = 512 * 1024;

// Fixes the size from which blocks get their own mapping, unless MALLOC_MMAP_THRESHOLD_ in the
// environment sets one. glibc otherwise raises it to each mapped block freed (up to 32 MB): the
// program's large images (a panel-sized frame, a blurred backdrop) then land in the heap, and once
// freed between live blocks their pages stay with the process for good.
void apply();

}
