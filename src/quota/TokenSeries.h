#pragma once

#include "foundation/ProviderID.h"
#include "quota/TokenTypes.h"

#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The period a token chart shows. Stored by raw value.
enum class TokenRange {
    day,
    week,
    month,
};

namespace TokenRanges {

inline constexpr std::array<TokenRange, 3> allCases = { TokenRange::day, TokenRange::week, TokenRange::month };

QString rawValue(TokenRange range);
// Exact, case-sensitive match; anything else is nothing.
std::optional<TokenRange> fromRawValue(const QString& raw);
// Hours per slot: 1, 6 or 24.
int slotHours(TokenRange range);
// Slots per period: 24, 28 or 30.
int slotCount(TokenRange range);

}

// One model's tokens in one slot of a chart.
struct TokenBar {
    QString id; // the slot's absolute number, "|", the model
    int index = 0; // 0 for the oldest slot of the period
    QDateTime start;
    std::string model;
    ProviderID provider = ProviderID::codex;
    std::int64_t tokens = 0; // input plus output; cached tokens are part of the input

    bool operator==(const TokenBar&) const = default;
};

// One model's tokens over a whole period.
struct TokenModelTotal {
    std::string model;
    ProviderID provider = ProviderID::codex;
    std::int64_t tokens = 0;

    bool operator==(const TokenModelTotal&) const = default;
};

// What a chart draws for one period: slots aligned to the local clock, oldest first.
struct TokenSeries {
    // Slot by slot, and within a slot in the order of `models`; empty slots have none.
    std::vector<TokenBar> bars;
    // One per slot of the period, always.
    std::vector<QDateTime> starts;
    // Largest total first; equal totals by model name. A model met under several providers is one
    // model, carrying the first of them in provider order.
    std::vector<TokenModelTotal> models;
    TokenCounts total;
};

namespace TokenSeriesBuilder {

// The series of the buckets for the period ending in the slot that holds `now`. The local offset at
// `now` holds for the whole period, cut to whole hours toward zero.
TokenSeries build(const TokenBuckets& buckets, TokenRange range, const QDateTime& now);
// The same with the offset given, in seconds east of UTC.
TokenSeries build(const TokenBuckets& buckets, TokenRange range, std::int64_t nowSeconds, int offsetSeconds);

}
