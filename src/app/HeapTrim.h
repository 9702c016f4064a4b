#pragma once

class QObject;

// Hands the heap's free pages back to the system now and then. glibc returns memory on its own only
// from the top of each heap: pages freed between live blocks (a frame's images, the data of sessions
// that ended) stay with the process. Its own thresholds are left as they are, so images allocated and
// freed every frame keep reusing warm pages instead of faulting fresh ones in.
namespace HeapTrim {

// How often the running program trims: a few page faults per period for what is in use every frame
// (its pages come back on the next frame), a few milliseconds of the allocator's time.
constexpr int intervalMs = 10'000;

// Gives every whole free page of every heap back to the system now.
void trim();

// Start-up's passing images (the first whole-panel frames, fonts being loaded) are freed by then.
constexpr int firstAfterMs = 5'000;

// Trims once firstAfterMs from now, then every intervalMs, from coarse timers that go with `parent`.
void start(QObject* parent);

}
