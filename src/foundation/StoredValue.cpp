/*
 * Turns one stored JSON value into a number for the preference readers.
 */
#include "foundation/StoredValue.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace StoredValue {

std::optional<double> number(const UserDefaults& defaults, const std::string& key)
{
    std::optional<nlohmann::json> stored = defaults.value(key);
    if (!stored)
        return std::nullopt;
    // Booleans land here too: is_number() accepts only integers and floats.
    if (!stored->is_number())
        return 0.0;
    double number = stored->get<double>();
    return std::isfinite(number) ? number : 0.0;
}

}
