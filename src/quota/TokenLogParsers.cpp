#include "quota/TokenLogParsers.h"

#include "quota/TokenLineReader.h"
#include "records/InternetTime.h"
#include "records/JsonCodec.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <simdjson.h>

namespace TokenLogs {

static_assert(TokenLineReader::slack >= simdjson::SIMDJSON_PADDING);

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();
// Deeper JSON is unreadable, as everywhere in the system.
constexpr std::size_t maxDepth = 256;

std::int64_t clamp(__int128 value)
{
    if (value > int64Max)
        return int64Max;
    if (value < int64Min)
        return int64Min;
    return static_cast<std::int64_t>(value);
}

struct Parser {
    simdjson::dom::parser parser;
    std::string fallback;

    Parser()
    {
        // Only the depth must be set here; the capacity grows with the first line that needs more.
        if (parser.allocate(64 * 1024, maxDepth) != simdjson::SUCCESS)
            parser = simdjson::dom::parser();
    }
};

thread_local std::unique_ptr<Parser> threadParser;

Parser& parserOfThisThread()
{
    if (!threadParser)
        threadParser = std::make_unique<Parser>();
    return *threadParser;
}

// The line as a JSON object. simdjson refuses integers beyond 64 bits that the JSON standard allows;
// such a line goes through nlohmann-json, whose output simdjson reads, so both agree on every line.
std::optional<object> parseObject(std::string_view line)
{
    Parser& p = parserOfThisThread();
    element root;
    auto error = p.parser.parse(reinterpret_cast<const uint8_t*>(line.data()), line.size(), false).get(root);
    if (error == simdjson::NUMBER_ERROR) {
        auto value = records::parseJson(line);
        if (!value || !value->is_object())
            return std::nullopt;
        p.fallback = value->dump();
        p.fallback.reserve(p.fallback.size() + simdjson::SIMDJSON_PADDING);
        error = p.parser.parse(p.fallback.data(), p.fallback.size(), true).get(root);
    }
    if (error || root.type() != element_type::OBJECT)
        return std::nullopt;
    return object(root);
}

// The last value of each wanted key, as a JSON reader that keeps the last of repeated keys sees it.
template <std::size_t N>
std::array<std::optional<element>, N> pick(const object& from, const std::array<std::string_view, N>& keys)
{
    std::array<std::optional<element>, N> found;
    for (auto field : from) {
        for (std::size_t i = 0; i < N; ++i) {
            if (field.key == keys[i])
                found[i] = field.value;
        }
    }
    return found;
}

std::optional<object> asObject(const std::optional<element>& value)
{
    if (!value || value->type() != element_type::OBJECT)
        return std::nullopt;
    return object(*value);
}

std::optional<std::string_view> asText(const std::optional<element>& value)
{
    if (!value || value->type() != element_type::STRING)
        return std::nullopt;
    return std::string_view(*value);
}

std::optional<double> asNumber(const element& value)
{
    switch (value.type()) {
    case element_type::INT64:
        return static_cast<double>(int64_t(value));
    case element_type::UINT64:
        return static_cast<double>(uint64_t(value));
    case element_type::DOUBLE:
        return double(value);
    default:
        return std::nullopt;
    }
}

std::int64_t count(const std::optional<element>& value)
{
    if (!value)
        return 0;
    switch (value->type()) {
    case element_type::INT64:
        return int64_t(*value);
    case element_type::UINT64: {
        uint64_t n = uint64_t(*value);
        return n > static_cast<uint64_t>(int64Max) ? int64Max : static_cast<std::int64_t>(n);
    }
    case element_type::DOUBLE:
        return countFromNumber(double(*value));
    default:
        return 0;
    }
}

std::optional<double> time(const std::optional<element>& value)
{
    if (!value)
        return std::nullopt;
    if (auto text = asText(value))
        return timeFromText(*text);
    if (auto number = asNumber(*value))
        return timeFromNumber(*number);
    return std::nullopt;
}

// Codex's token usage ("total_token_usage", "last_token_usage", a record's "usage"). Its input tokens
// include the cached ones and the ones written to the cache, and its total is input plus output.
std::optional<TokenCounts> codexCounts(const std::optional<element>& value)
{
    auto usage = asObject(value);
    if (!usage)
        return std::nullopt;
    // cache_write_input_tokens, which newer versions report, is a part of the input as well.
    auto [input, cached, output] = pick<3>(*usage, { "input_tokens", "cached_input_tokens", "output_tokens" });
    return TokenCounts { count(input), count(cached), count(output) };
}

// The cached part of the input never counts below zero; input and output are left as they are.
void clampParts(TokenCounts& counts)
{
    counts.cached = std::max<std::int64_t>(counts.cached, 0);
}

std::optional<Record> makeRecord(ProviderID provider, std::string_view model, double when, TokenCounts counts)
{
    auto hour = hourOf(when);
    if (!hour)
        return std::nullopt;
    return Record { TokenKey { *hour, provider, std::string(model) }, counts, when };
}

}

TokenCounts WideCounts::clamped() const
{
    return TokenCounts { clamp(input), clamp(cached), clamp(output) };
}

std::optional<std::int64_t> hourOf(double seconds)
{
    double hour = std::floor(seconds / 3600);
    // Both ends exactly representable; everything strictly inside converts without overflow.
    if (!(hour >= -9.2233720368547758e18 && hour < 9.2233720368547758e18))
        return std::nullopt;
    return static_cast<std::int64_t>(hour);
}

std::optional<double> timeFromText(std::string_view text)
{
    auto seconds = InternetTime::read(text, InternetTime::Fraction::either);
    if (!seconds || !hourOf(*seconds))
        return std::nullopt;
    return seconds;
}

std::optional<double> timeFromNumber(double number)
{
    double seconds = number > 1'000'000'000'000.0 ? number / 1000 : number;
    if (!hourOf(seconds))
        return std::nullopt;
    return seconds;
}

std::int64_t countFromNumber(double number)
{
    if (number >= 9.2233720368547758e18)
        return int64Max;
    if (number <= -9.2233720368547758e18)
        return int64Min;
    return static_cast<std::int64_t>(number);
}

std::optional<ClaudeLine> readClaudeLine(std::string_view line)
{
    auto root = parseObject(line);
    if (!root)
        return std::nullopt;
    auto [messageValue, timestamp, requestId] = pick<3>(*root, { "message", "timestamp", "requestId" });
    auto message = asObject(messageValue);
    if (!message)
        return std::nullopt;
    auto [usageValue, modelValue, id] = pick<3>(*message, { "usage", "model", "id" });
    auto usage = asObject(usageValue);
    if (!usage)
        return std::nullopt;
    auto when = time(timestamp);
    if (!when)
        return std::nullopt;
    std::string_view model = asText(modelValue).value_or("claude");
    if (model == "<synthetic>")
        return std::nullopt;

    auto [cacheRead, input, cacheCreation, output] = pick<4>(
        *usage, { "cache_read_input_tokens", "input_tokens", "cache_creation_input_tokens", "output_tokens" });
    std::int64_t read = count(cacheRead);
    // Claude Code's input tokens are only the uncached rest; the cache reads and writes come on top.
    TokenCounts counts { clamp(static_cast<__int128>(count(input)) + count(cacheCreation) + read), read, count(output) };
    auto record = makeRecord(ProviderID::claude, model, *when, counts);
    if (!record)
        return std::nullopt;

    ClaudeLine parsed { std::nullopt, std::move(*record) };
    if (auto messageId = asText(id)) {
        std::string key(*messageId);
        key += '|';
        if (auto request = asText(requestId))
            key += *request;
        parsed.copyKey = std::move(key);
    }
    return parsed;
}

std::optional<Record> readCodexLine(std::string_view line, CodexState& state)
{
    auto root = parseObject(line);
    if (!root)
        return std::nullopt;
    auto [typeValue, payloadValue, timestamp] = pick<3>(*root, { "type", "payload", "timestamp" });
    auto payload = asObject(payloadValue);
    std::string_view type = asText(typeValue).value_or("");

    if (type == "session_meta") {
        if (!state.sawSessionMeta) {
            state.sawSessionMeta = true;
            std::optional<std::string_view> parent, id;
            if (payload) {
                auto [parentValue, idValue] = pick<2>(*payload, { "forked_from_id", "id" });
                parent = asText(parentValue);
                id = asText(idValue);
            }
            state.forked = parent && !parent->empty();
            state.threadId = std::string(id.value_or(""));
        }
        return std::nullopt;
    }
    if (!payload)
        return std::nullopt;
    if (type == "turn_context") {
        auto model = asText(pick<1>(*payload, { "model" })[0]);
        if (model && !model->empty())
            state.model = std::string(*model);
        return std::nullopt;
    }
    if (type == "token_usage_record") {
        auto [threadValue, usageValue] = pick<2>(*payload, { "thread_id", "usage" });
        // A record that names another thread is that thread's usage carried into this log, not this one's.
        auto thread = asText(threadValue);
        if (thread && !thread->empty() && !state.threadId.empty() && *thread != state.threadId)
            return std::nullopt;
        auto usage = codexCounts(usageValue);
        auto when = time(timestamp);
        if (!usage || !when)
            return std::nullopt;
        state.ownRecords = true;
        clampParts(*usage);
        if (static_cast<__int128>(usage->input) + usage->output <= 0)
            return std::nullopt;
        return makeRecord(ProviderID::codex, state.model, *when, *usage);
    }

    auto [payloadType, infoValue] = pick<2>(*payload, { "type", "info" });
    if (asText(payloadType) != std::optional<std::string_view>("token_count"))
        return std::nullopt;
    auto info = asObject(infoValue);
    if (!info)
        return std::nullopt;
    auto when = time(timestamp);
    if (!when)
        return std::nullopt;
    auto [totalValue, lastValue] = pick<2>(*info, { "total_token_usage", "last_token_usage" });
    auto total = codexCounts(totalValue);
    if (!total)
        return std::nullopt;
    auto last = codexCounts(lastValue);

    TokenCounts added;
    if (state.firstReport) {
        if (!state.forked)
            added = last.value_or(*total);
    } else {
        auto less = [](std::int64_t a, std::int64_t b) { return clamp(static_cast<__int128>(a) - b); };
        TokenCounts difference { less(total->input, state.previous.input), less(total->cached, state.previous.cached),
            less(total->output, state.previous.output) };
        // The counters started again: the report's own last usage is all that is known.
        if (difference.input < 0 || difference.output < 0)
            added = last.value_or(TokenCounts {});
        else
            added = difference;
    }
    clampParts(added);
    state.previous = *total;
    state.firstReport = false;
    if (state.ownRecords || static_cast<__int128>(added.input) + added.output <= 0)
        return std::nullopt;
    return makeRecord(ProviderID::codex, state.model, *when, added);
}

GrokFile readGrokFile(std::string_view text)
{
    GrokFile file;
    Parser& p = parserOfThisThread();
    simdjson::padded_string padded(text);
    element root;
    auto error = p.parser.parse(padded).get(root);
    if (error == simdjson::NUMBER_ERROR) {
        auto value = records::parseJson(text);
        if (!value)
            return file;
        padded = simdjson::padded_string(value->dump());
        error = p.parser.parse(padded).get(root);
    }
    if (error || root.type() != element_type::OBJECT)
        return file;
    auto turnsValue = pick<1>(object(root), { "turns" })[0];
    if (!turnsValue || turnsValue->type() != element_type::ARRAY)
        return file;
    simdjson::dom::array turns(*turnsValue);
    for (element turn : turns) {
        if (turn.type() != element_type::OBJECT)
            return file;
    }

    auto add = [&](std::string_view model, double when, const object& usage) {
        auto [input, cached, output] = pick<3>(usage, { "inputTokens", "cachedReadTokens", "outputTokens" });
        TokenCounts counts { count(input), count(cached), count(output) };
        if (static_cast<__int128>(counts.input) + counts.output <= 0)
            return;
        if (auto record = makeRecord(ProviderID::grok, model, when, counts))
            file.buckets[record->key].add(record->counts);
    };

    for (element turnValue : turns) {
        object turn(turnValue);
        auto [endedAt, modelUsageValue, primaryModel] = pick<3>(turn, { "endedAt", "modelUsage", "primaryModelId" });
        auto when = time(endedAt);
        if (!when)
            continue;
        // Repeated model names: the last one stands, as for every other key.
        std::map<std::string_view, element> perModel;
        bool allObjects = false;
        if (auto modelUsage = asObject(modelUsageValue)) {
            for (auto field : *modelUsage)
                perModel[field.key] = field.value;
            allObjects = !perModel.empty();
            for (const auto& [name, usage] : perModel)
                allObjects = allObjects && usage.type() == element_type::OBJECT;
        }
        if (allObjects) {
            for (const auto& [name, usage] : perModel)
                add(name, *when, object(usage));
        } else {
            add(asText(primaryModel).value_or("grok"), *when, turn);
        }
        if (!file.newest || *when > *file.newest)
            file.newest = *when;
    }
    return file;
}

void trimParser()
{
    if (threadParser && threadParser->parser.capacity() > (1u << 20))
        threadParser.reset();
}

}
