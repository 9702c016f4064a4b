#pragma once

#include <optional>
#include <string_view>

// The internet date-and-time form of RFC 3339 that agent logs stamp their records with, for example
// "2025-03-01T12:34:56.789Z" or "2025-03-01T20:34:56+08:00". Qt-free and allocation-free: the token
// scan reads one per record.
namespace InternetTime {

enum class Fraction {
    required, // "…:56.789Z" only
    absent, // "…:56Z" only
    either,
};

// Seconds since 1970 (UTC), fraction kept (0 to 9 digits); "Z" or a ±hh:mm offset. Nothing for any other
// text: a date alone, a missing zone, out-of-range fields (month 13, 30 February, hour 24), ten fraction
// digits, spaces around it.
std::optional<double> read(std::string_view text, Fraction fraction = Fraction::either);

}
