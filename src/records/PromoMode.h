#pragma once

// Promo mode: the application films itself on demo data. Decided by the environment alone, read again on
// every use, so it cannot change while the program runs and nothing in the settings reaches it.
namespace Promo {

// True exactly when TARNLIGHT_PROMO is "1"; any other value (true, yes) leaves the mode off.
bool on();

}
