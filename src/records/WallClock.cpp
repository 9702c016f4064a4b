/*
 * Reads the system's real-time clock, which can jump when set.
 */
#include "records/WallClock.h"

#include <ctime>

double wallNow()
{
    timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}
