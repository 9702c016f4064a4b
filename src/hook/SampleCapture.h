#pragma once

#include "hook/HookContext.h"

#include <nlohmann/json_fwd.hpp>

// Developer aid: with "hook-samples/.on" in the data folder, each event is kept there (shortened) as
// "<event name>.json", replacing the previous sample of that name.
namespace SampleCapture {

// Strings over 160 characters cut with "…", arrays to their first 5 elements, all the way down.
nlohmann::json clip(const nlohmann::json& value);

void capture(const nlohmann::json& payload, const Environment& env, double now);

}
