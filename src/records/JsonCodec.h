#pragma once

// Encoding and strict field access for the record files. Only .cpp files include this: the JSON
// library is heavy, and headers that many files include stay on its forward declarations.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace records {

using Json = nlohmann::json;

// Deepest nesting of arrays and objects accepted from outside. Copying, comparing and writing a
// document recurse once per level, so a document of 100,000 brackets would overflow the stack.
inline constexpr int maxJsonDepth = 256;

// Whether no array or object in `bytes` lies deeper than `limit`. Brackets inside strings do not
// count; text that is not JSON is left to the parser to refuse.
bool nestingWithin(std::string_view bytes, int limit = maxJsonDepth);

// Parses a whole document; anything that is not JSON (or not valid UTF-8), or that nests deeper than
// `maxJsonDepth`, gives nothing.
std::optional<Json> parseJson(std::string_view bytes);

// Compact, keys sorted, each "/" written as "\/" like the peers' encoder; invalid UTF-8 in strings
// is replaced, never thrown.
std::string encodeCompact(const Json& value);
// The same, indented by two spaces with one member or element per line, for files people open.
std::string encodePretty(const Json& value);

// Strict readers for one key of an object. They return false when the record must fail to decode:
// a required key missing, null or of another type; an optional key of another type. Integers must be
// whole numbers that fit the target type.
bool readRequired(const Json& object, const char* key, std::string& out);
bool readRequired(const Json& object, const char* key, double& out);
bool readRequired(const Json& object, const char* key, std::int32_t& out);
bool readRequired(const Json& object, const char* key, bool& out);
bool readOptional(const Json& object, const char* key, std::optional<std::string>& out);
bool readOptional(const Json& object, const char* key, std::optional<double>& out);
bool readOptional(const Json& object, const char* key, std::optional<bool>& out);

// The text under `key` of an object, viewed in place; nothing when `object` is no object or the value
// is no text. For other programs' files, where a key of an unexpected type counts as absent.
std::optional<std::string_view> textAt(const Json& object, const char* key);

// Writes an optional only when it holds a value.
template <typename T> void writeOptional(Json& object, const char* key, const std::optional<T>& value)
{
    if (value)
        object[key] = *value;
}

}
