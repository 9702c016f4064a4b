#include "ReferenceScan.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace reference {

namespace {

using nlohmann::json;

std::vector<json> objects(const std::string& path, const std::vector<std::string>& needles)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    std::vector<json> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t feed = text.find('\n', start);
        std::string line = text.substr(start, feed == std::string::npos ? std::string::npos : feed - start);
        start = feed == std::string::npos ? text.size() : feed + 1;
        bool wanted = false;
        for (const auto& needle : needles)
            wanted = wanted || line.find(needle) != std::string::npos;
        if (!wanted)
            continue;
        json value = json::parse(line, nullptr, false);
        if (!value.is_discarded() && value.is_object())
            out.push_back(std::move(value));
    }
    return out;
}

std::int64_t number(const json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return 0;
    if (it->is_number_integer() && it->is_number_unsigned())
        return it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : it->get<std::int64_t>();
    if (it->is_number_integer())
        return it->get<std::int64_t>();
    double d = it->get<double>();
    if (d >= 9.2233720368547758e18)
        return INT64_MAX;
    if (d <= -9.2233720368547758e18)
        return INT64_MIN;
    return static_cast<std::int64_t>(std::trunc(d));
}

// RFC 3339 through the C library: the date and time, then an optional fraction and the zone.
std::optional<double> when(const json* value)
{
    if (!value)
        return std::nullopt;
    if (value->is_number()) {
        double n = value->get<double>();
        return n > 1e12 ? n / 1000 : n;
    }
    if (!value->is_string())
        return std::nullopt;
    const std::string& text = value->get_ref<const std::string&>();
    std::tm tm {};
    const char* rest = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &tm);
    if (!rest || text.size() < 20 || text[4] != '-' || text[10] != 'T')
        return std::nullopt;
    double fraction = 0;
    if (*rest == '.') {
        char* end = nullptr;
        fraction = std::strtod(rest, &end);
        if (end == rest + 1)
            return std::nullopt;
        rest = end;
    }
    long offset = 0;
    if (std::string(rest) == "Z") {
    } else if ((rest[0] == '+' || rest[0] == '-') && std::strlen(rest) == 6 && rest[3] == ':') {
        offset = (std::atoi(std::string(rest + 1, 2).c_str()) * 60 + std::atoi(rest + 4)) * 60;
        if (rest[0] == '-')
            offset = -offset;
    } else {
        return std::nullopt;
    }
    return static_cast<double>(timegm(&tm)) + fraction - static_cast<double>(offset);
}

const json* member(const json& object, const char* key)
{
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

struct Copy {
    TokenCounts counts;
    double time;
    std::string model;
    std::string path;
};

void add(Tokens& tokens, ProviderID provider, const std::string& model, double time, const TokenCounts& counts)
{
    auto& bucket = tokens.buckets[{ static_cast<std::int64_t>(std::floor(time / 3600)), provider, model }];
    bucket += counts;
    if (!tokens.newest || time > *tokens.newest)
        tokens.newest = time;
}

// Claude Code lines of one file: copies by key (largest output, the later one on a tie) and the rest.
void claudeLines(const std::string& path, std::map<std::string, Copy>& copies, std::vector<Copy>& loose)
{
    for (const json& line : objects(path, { "\"usage\"" })) {
        const json* message = member(line, "message");
        if (!message || !message->is_object())
            continue;
        const json* usage = member(*message, "usage");
        if (!usage || !usage->is_object())
            continue;
        auto time = when(member(line, "timestamp"));
        if (!time)
            continue;
        const json* modelValue = member(*message, "model");
        std::string model = modelValue && modelValue->is_string() ? modelValue->get<std::string>() : "claude";
        if (model == "<synthetic>")
            continue;
        std::int64_t read = number(*usage, "cache_read_input_tokens");
        Copy copy { { number(*usage, "input_tokens") + number(*usage, "cache_creation_input_tokens") + read, read,
                        number(*usage, "output_tokens") },
            *time, model, path };
        const json* id = member(*message, "id");
        if (!id || !id->is_string()) {
            loose.push_back(copy);
            continue;
        }
        const json* request = member(line, "requestId");
        std::string key
            = id->get<std::string>() + "|" + (request && request->is_string() ? request->get<std::string>() : "");
        auto it = copies.find(key);
        if (it == copies.end() || copy.counts.output >= it->second.counts.output)
            copies[key] = copy;
    }
}

}

Tokens claudeFile(const std::string& path)
{
    std::map<std::string, Copy> copies;
    std::vector<Copy> loose;
    claudeLines(path, copies, loose);
    Tokens tokens;
    for (const auto& [key, copy] : copies)
        loose.push_back(copy);
    for (const Copy& copy : loose) {
        if (static_cast<__int128>(copy.counts.input) + copy.counts.output > 0)
            add(tokens, ProviderID::claude, copy.model, copy.time, copy.counts);
    }
    return tokens;
}

Tokens codexFile(const std::string& path)
{
    Tokens tokens;
    std::string model = "codex";
    bool first = true, sawMeta = false, forked = false, records = false;
    std::string thread;
    TokenCounts previous;
    auto counts = [](const json* value) -> std::optional<TokenCounts> {
        if (!value || !value->is_object())
            return std::nullopt;
        return TokenCounts { number(*value, "input_tokens"), number(*value, "cached_input_tokens"),
            number(*value, "output_tokens") };
    };
    auto noNegativeParts = [](TokenCounts& c) {
        c.cached = std::max<std::int64_t>(c.cached, 0);
    };
    for (const json& line :
        objects(path, { "\"token_count\"", "\"turn_context\"", "\"session_meta\"", "\"token_usage_record\"" })) {
        const json* payloadValue = member(line, "payload");
        json payload = payloadValue && payloadValue->is_object() ? *payloadValue : json::object();
        const json* type = member(line, "type");
        if (type && *type == "session_meta") {
            if (!sawMeta) {
                sawMeta = true;
                const json* parent = member(payload, "forked_from_id");
                forked = parent && parent->is_string() && !parent->get<std::string>().empty();
                const json* id = member(payload, "id");
                thread = id && id->is_string() ? id->get<std::string>() : "";
            }
            continue;
        }
        // Usage records: each counts once; once a log has one of its own thread, its totals no longer count.
        if (type && *type == "token_usage_record" && payloadValue && payloadValue->is_object()) {
            const json* owner = member(payload, "thread_id");
            if (owner && owner->is_string() && !owner->get<std::string>().empty() && !thread.empty()
                && owner->get<std::string>() != thread)
                continue;
            auto usage = counts(member(payload, "usage"));
            auto time = when(member(line, "timestamp"));
            if (!usage || !time)
                continue;
            records = true;
            noNegativeParts(*usage);
            if (usage->input + usage->output > 0)
                add(tokens, ProviderID::codex, model, *time, *usage);
            continue;
        }
        if (type && *type == "turn_context") {
            const json* m = member(payload, "model");
            if (m && m->is_string() && !m->get<std::string>().empty())
                model = m->get<std::string>();
            continue;
        }
        const json* payloadType = member(payload, "type");
        if (!payloadType || *payloadType != "token_count")
            continue;
        const json* info = member(payload, "info");
        if (!info || !info->is_object())
            continue;
        auto time = when(member(line, "timestamp"));
        if (!time)
            continue;
        auto total = counts(member(*info, "total_token_usage"));
        if (!total)
            continue;
        auto last = counts(member(*info, "last_token_usage"));
        TokenCounts added;
        if (first) {
            if (!forked)
                added = last.value_or(*total);
        } else {
            added = { total->input - previous.input, total->cached - previous.cached, total->output - previous.output };
            if (added.input < 0 || added.output < 0)
                added = last.value_or(TokenCounts {});
        }
        noNegativeParts(added);
        previous = *total;
        first = false;
        if (!records && added.input + added.output > 0)
            add(tokens, ProviderID::codex, model, *time, added);
    }
    return tokens;
}

namespace {

// The Claude Code records of several files, a message's copies across them counted once.
Tokens claudeAcross(const std::vector<std::string>& claudeFiles)
{
    Tokens all;
    std::map<std::string, Copy> copies;
    std::vector<Copy> loose;
    for (const auto& path : claudeFiles) {
        std::map<std::string, Copy> own;
        claudeLines(path, own, loose);
        for (auto& [key, copy] : own) {
            auto it = copies.find(key);
            bool better = it == copies.end() || copy.counts.output > it->second.counts.output
                || (copy.counts.output == it->second.counts.output
                    && (copy.time > it->second.time || (copy.time == it->second.time && copy.path > it->second.path)));
            if (better)
                copies[key] = copy;
        }
    }
    for (const auto& [key, copy] : copies)
        loose.push_back(copy);
    for (const Copy& copy : loose) {
        if (static_cast<__int128>(copy.counts.input) + copy.counts.output > 0)
            add(all, ProviderID::claude, copy.model, copy.time, copy.counts);
    }
    return all;
}

}

std::optional<double> claudeNewest(const std::vector<std::string>& claudeFiles)
{
    return claudeAcross(claudeFiles).newest;
}

TokenBuckets scan(const std::vector<std::string>& claudeFiles, const std::vector<std::string>& codexFiles, double now)
{
    auto firstHour = static_cast<std::int64_t>((now - 2'592'000) / 3600);
    Tokens all = claudeAcross(claudeFiles);
    for (const auto& path : codexFiles) {
        for (const auto& [key, counts] : codexFile(path).buckets) {
            all.buckets[key] += counts;
        }
    }
    TokenBuckets out;
    for (const auto& [key, counts] : all.buckets) {
        if (std::get<0>(key) >= firstHour)
            out[TokenKey { std::get<0>(key), std::get<1>(key), std::get<2>(key) }] = counts;
    }
    return out;
}

TokenCounts total(const TokenBuckets& buckets, ProviderID provider)
{
    TokenCounts sum;
    for (const auto& [key, counts] : buckets) {
        if (key.provider == provider)
            sum += counts;
    }
    return sum;
}

TokenCounts total(const Tokens& tokens)
{
    TokenCounts sum;
    for (const auto& [key, counts] : tokens.buckets)
        sum += counts;
    return sum;
}

}
