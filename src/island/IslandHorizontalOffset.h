#pragma once

class UserDefaults;
struct NotchScreen;

// The sideways offset stored for the display of `notch` ("island.horizontalOffset." + its identifier),
// as the island may use it at once: 0 when absent or not a finite number, and never further than half
// the screen's width from the centre. Every rectangle of the island adds the offset, and some become
// whole pixels before the island's own clamp to its screen runs; a hand-edited 2.2e9 would overflow them.
double storedHorizontalOffset(const UserDefaults& defaults, const NotchScreen& notch);
