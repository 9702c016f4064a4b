#pragma once

#include <QString>
#include <string>

// Numbers written into logs, cache keys, signatures and files. The text never depends on the locale:
// the shortest decimal that reads back to the same double, with ".0" appended to whole numbers
// ("0.0", "12.5", "160.0"). Very large or small values keep the exponent form ("1e+20"); non-finite
// values are "nan", "inf" and "-inf".
std::string decimalText(double value);
QString decimalQText(double value);
