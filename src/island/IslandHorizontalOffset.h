#pragma once

class IslandController;
class UserDefaults;
struct NotchScreen;

// The sideways offset stored for the display of `notch` ("island.horizontalOffset." + its identifier),
// as the island may use it at once: 0 when absent or not a finite number, and never further than half
// the screen's width from the centre. Every rectangle of the island adds the offset, and some become
// whole pixels before the island's own clamp to its screen runs; a hand-edited 2.2e9 would overflow them.
double storedHorizontalOffset(const UserDefaults& defaults, const NotchScreen& notch);

// How far the island may sit from its centred place on either side: its closed width (its open width
// while it is meant to be open) kept 10 points inside the panel's edges.
double horizontalOffsetLimit(IslandController& c);

// Holds the island's offset within that limit, at rest. At start, once the island has its size: the
// stored offset was read before it had one.
void keepHorizontalOffsetOnScreen(IslandController& c);
