#pragma once

#include "island/BandItem.h"

#include <cstdint>
#include <vector>

class UserDefaults;

// The band's process-wide settings, shared by every island: its modules left to right, one scale for
// the whole band and each module's width. Read from the user defaults once, on first use from any
// thread; afterwards only setItems and setScale change them (the settings window's band card). Changes
// another process makes to the defaults are seen at the next launch.
namespace Band {

// Never empty; duplicates are kept.
std::vector<BandItem> items();
// 0.8 to 1.5.
double scale();
// Each module's base width × scale, in item order; not rounded after scaling.
std::vector<double> widths();
// Rises with every setItems and setScale; part of the band image cache's key.
std::int64_t revision();
// Each module's left offset in the row: 0, then the previous offset + its width + the 16-point gap.
std::vector<double> lefts();

// An empty list means the defaults. Stores the keys under "band.items", or removes that key when the
// list equals the defaults.
void setItems(const std::vector<BandItem>& items);
// Clamped to 0.8 … 1.5. Stores it under "band.scale", or removes that key within 0.001 of 1.
void setScale(double scale);

// The gap between neighbouring modules, not scaled.
inline constexpr double gap = 16;

// Points the band at a defaults store and forgets what was read, so the next use reads again; the
// program's standard store until called. For tests and the program's start.
void useDefaults(UserDefaults* defaults);

}
