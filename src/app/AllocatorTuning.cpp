#include "app/AllocatorTuning.h"

#include <cstdlib>
#include <malloc.h>

namespace AllocatorTuning {

void apply()
{
    // Setting the threshold also fixes the heap's trim threshold at its default: free memory at the
    // heap's top goes back to the system instead of growing with the largest block freed.
    if (!std::getenv("MALLOC_MMAP_THRESHOLD_"))
        mallopt(M_MMAP_THRESHOLD, int(ownMappingFrom));
}

}
