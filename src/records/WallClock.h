#pragma once

// Wall time as seconds since 1970, the unit every record file stores.
double wallNow();
