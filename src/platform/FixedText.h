#pragma once

#include <string>

// A double as C's "%.<decimals>f" writes it in the "C" locale, whatever locale the process runs in:
// QCoreApplication sets the process locale from the environment, and printf would then write "1,5".
// Rounding is the same as printf's (the exact binary value, correctly rounded).
std::string fixedText(double value, int decimals);
// The same, appended, for building a line without a string per number.
void appendFixed(std::string& out, double value, int decimals);
