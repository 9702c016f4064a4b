#pragma once

#include <QString>

// Seconds as a short localised text: "45 s", "2 min", "1 min 15 s", "3 h", "1 h 5 min" in the interface
// language. Rounded to whole seconds; negative counts as 0.
QString shortDuration(double seconds);
