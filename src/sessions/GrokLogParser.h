#pragma once

#include "sessions/GrokActivity.h"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Turns the tail ends of a Grok session's logs into a GrokActivity. The files belong to the Grok tool;
// only the keys read here matter, everything else in them is ignored. Nothing here fails: lines that are
// not JSON objects are skipped, values of unexpected types count as absent.
//
// Lengths and cuts count user-perceived characters, and text splits into lines at line feeds, where a
// carriage return directly before a line feed belongs to it and does not split on its own.
namespace GrokLogParser {

inline constexpr std::size_t maxSteps = 12;
inline constexpr std::size_t maxDiffRows = 40;
inline constexpr std::size_t maxOutputLines = 6;
inline constexpr std::size_t maxLineCharacters = 200;
inline constexpr std::size_t targetCharacters = 60;
inline constexpr std::size_t terminalTailBytes = 8192;

// The tool's namespaced key under an update's "_meta" that carries its own tool description.
inline constexpr const char* toolMetaKey = "x.ai/tool";

// `updates` and `events` are the tail texts of "updates.jsonl" and "events.jsonl" (either may be
// empty); `dir` is the session folder, whose "terminal" folder holds the per-command logs.
GrokActivity parse(std::string_view updates, std::string_view events, const std::string& dir);

std::optional<double> asDouble(const nlohmann::json& value);
// A whole JSON number, or any JSON number with its fraction dropped; absent when it does not fit.
std::optional<std::int64_t> asInt(const nlohmann::json& value);

std::string toolName(const nlohmann::json& update, std::string_view id);
// Adds the line counts and diff rows of the edits under an applied search-and-replace to `step`.
void applyEdits(GrokStep& step, const nlohmann::json& edits);

// 0 for "", else the line feeds plus one unless the text ends with one: "a" and "a\n" both count 1.
std::int64_t lineCount(std::string_view text);
std::vector<std::string> outputLines(const std::optional<std::string>& text);
std::optional<std::vector<std::string>> terminalTail(const std::string& path);

// Splits at line feeds, keeping empty pieces ("a\n" gives "a" and "").
std::vector<std::string_view> splitLines(std::string_view text);
// The first `count` user-perceived characters of `text`.
std::string cutCharacters(std::string_view text, std::size_t count);

}
