#include "records/JsonCodec.h"

#include <cmath>
#include <limits>

namespace records {

bool nestingWithin(std::string_view bytes, int limit)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : bytes) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

std::optional<Json> parseJson(std::string_view bytes)
{
    if (!nestingWithin(bytes))
        return std::nullopt;
    Json value = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

namespace {

std::string escapeSlashes(const std::string& text)
{
    // Outside strings JSON text holds only brackets, punctuation, digits, letters and blanks, so a "/"
    // stands inside a string and escaping every one is exact.
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '/')
            out += "\\/";
        else
            out.push_back(c);
    }
    return out;
}

}

std::string encodeCompact(const Json& value)
{
    return escapeSlashes(value.dump(-1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace));
}

std::string encodePretty(const Json& value)
{
    return escapeSlashes(value.dump(2, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace));
}

namespace {

const Json* field(const Json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

}

bool readRequired(const Json& object, const char* key, std::string& out)
{
    const Json* v = field(object, key);
    if (!v || !v->is_string())
        return false;
    out = v->get_ref<const std::string&>();
    return true;
}

bool readRequired(const Json& object, const char* key, double& out)
{
    const Json* v = field(object, key);
    if (!v || !v->is_number())
        return false;
    out = v->get<double>();
    return std::isfinite(out);
}

bool readRequired(const Json& object, const char* key, std::int32_t& out)
{
    const Json* v = field(object, key);
    if (!v || !v->is_number())
        return false;
    if (v->is_number_unsigned()) {
        auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            return false;
        out = static_cast<std::int32_t>(u);
        return true;
    }
    if (v->is_number_integer()) {
        auto i = v->get<std::int64_t>();
        if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max())
            return false;
        out = static_cast<std::int32_t>(i);
        return true;
    }
    double d = v->get<double>();
    if (!std::isfinite(d) || d != std::trunc(d) || d < std::numeric_limits<std::int32_t>::min()
        || d > std::numeric_limits<std::int32_t>::max())
        return false;
    out = static_cast<std::int32_t>(d);
    return true;
}

bool readRequired(const Json& object, const char* key, bool& out)
{
    const Json* v = field(object, key);
    if (!v || !v->is_boolean())
        return false;
    out = v->get<bool>();
    return true;
}

bool readOptional(const Json& object, const char* key, std::optional<std::string>& out)
{
    out.reset();
    const Json* v = field(object, key);
    if (!v)
        return true;
    if (!v->is_string())
        return false;
    out = v->get_ref<const std::string&>();
    return true;
}

bool readOptional(const Json& object, const char* key, std::optional<double>& out)
{
    out.reset();
    const Json* v = field(object, key);
    if (!v)
        return true;
    if (!v->is_number())
        return false;
    double d = v->get<double>();
    if (!std::isfinite(d))
        return false;
    out = d;
    return true;
}

bool readOptional(const Json& object, const char* key, std::optional<bool>& out)
{
    out.reset();
    const Json* v = field(object, key);
    if (!v)
        return true;
    if (!v->is_boolean())
        return false;
    out = v->get<bool>();
    return true;
}

std::optional<std::string_view> textAt(const Json& object, const char* key)
{
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return std::string_view(it->get_ref<const std::string&>());
}

}
