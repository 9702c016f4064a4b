#pragma once

#include "platform/UserDefaults.h"

#include <QString>
#include <cmath>
#include <optional>
#include <string>

// Reading rules shared by the preference records.
namespace StoredValue {

// The numeric value of a key that holds something: its number, or 0 when it holds anything else (text,
// a boolean, a list) or a number that is not finite. The callers' clamps then decide what 0 reads as.
inline double numberOrZero(const UserDefaults& defaults, const std::string& key)
{
    std::optional<double> number = defaults.number(key);
    return number && std::isfinite(*number) ? *number : 0.0;
}

// A raw-value enumeration: nothing when the key is absent, holds another type or an unknown raw value.
template <typename Parse>
auto enumeration(const UserDefaults& defaults, const std::string& key, Parse fromRawValue)
    -> decltype(fromRawValue(QString()))
{
    std::optional<std::string> raw = defaults.string(key);
    if (!raw)
        return std::nullopt;
    return fromRawValue(QString::fromStdString(*raw));
}

}
