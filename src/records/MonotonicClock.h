#pragma once

// Seconds on the monotonic clock (time since boot, not counting suspend): what gaps, time-outs and
// island time are measured in, since changes of the wall clock never move it.
double monotonicNow();
