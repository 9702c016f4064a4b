#pragma once

// Wall time as seconds since 1970, the unit every record file stores.
double wallNow();

// Seconds on the monotonic clock (system uptime): island time, never compared with wall time.
double uptimeNow();
