#pragma once

#include <QString>

// Numbers in the island cards' value texts, written with L10n::locale(). Halves round away from zero
// before printing, so a value shows the same whichever way the locale's printer would round.
namespace CardNumbers {

// `decimals` fixed decimals: 0.25 → "0.25", in German "0,25".
QString fixed(double value, int decimals);
// Always signed, as "%+.Nf" would be: 0 → "+0.0", 1.5 → "+1.5", −2 → "-2.0".
QString signedFixed(double value, int decimals);
// Whole points cut towards zero and " pt", without grouping: 864.16 → "864 pt".
QString cutPoints(double value);

}
