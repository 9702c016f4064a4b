#pragma once

#include "platform/UserDefaults.h"

#include <QString>
#include <optional>
#include <string>

// Reading rules shared by the preference records.
namespace StoredValue {

// The numeric value of a key: nothing when the key is absent; 0 when it holds anything but a finite
// number (text, a boolean, a list), so the caller's clamp decides what that reads as. One read, so a
// writer removing the key at the same moment cannot turn "present" into 0.
std::optional<double> number(const UserDefaults& defaults, const std::string& key);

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
