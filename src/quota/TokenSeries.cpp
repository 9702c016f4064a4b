#include "quota/TokenSeries.h"

#include <QTimeZone>
#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace TokenRanges {

QString rawValue(TokenRange range)
{
    switch (range) {
    case TokenRange::day:
        return QStringLiteral("day");
    case TokenRange::week:
        return QStringLiteral("week");
    case TokenRange::month:
        return QStringLiteral("month");
    }
    return {};
}

std::optional<TokenRange> fromRawValue(const QString& raw)
{
    for (TokenRange range : allCases)
        if (rawValue(range) == raw)
            return range;
    return std::nullopt;
}

int slotHours(TokenRange range)
{
    switch (range) {
    case TokenRange::day:
        return 1;
    case TokenRange::week:
        return 6;
    case TokenRange::month:
        return 24;
    }
    return 1;
}

int slotCount(TokenRange range)
{
    switch (range) {
    case TokenRange::day:
        return 24;
    case TokenRange::week:
        return 28;
    case TokenRange::month:
        return 30;
    }
    return 24;
}

}

namespace {

// Division rounding toward negative infinity: hours before 1970 belong to the slot below.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

struct ModelSum {
    std::string model;
    ProviderID provider;
    std::int64_t tokens = 0;
};

}

namespace TokenSeriesBuilder {

TokenSeries build(const TokenBuckets& buckets, TokenRange range, const QDateTime& now)
{
    const QDateTime moment = now.isValid() ? now : QDateTime::fromSecsSinceEpoch(0);
    // Local time goes through libc, which follows a changed zone once told (tzset), as the rest of the
    // program's dates do.
    const int offset = moment.toLocalTime().offsetFromUtc();
    return build(buckets, range, floorDiv(moment.toMSecsSinceEpoch(), 1000), offset);
}

TokenSeries build(const TokenBuckets& buckets, TokenRange range, std::int64_t nowSeconds, int offsetSeconds)
{
    const std::int64_t offsetHours = offsetSeconds / 3600; // toward zero: +5:30 counts as +5, −3:30 as −3
    const std::int64_t length = TokenRanges::slotHours(range);
    const std::int64_t count = TokenRanges::slotCount(range);
    const std::int64_t current = floorDiv(floorDiv(nowSeconds, 3600) + offsetHours, length);
    const std::int64_t first = current - count + 1;

    TokenSeries series;
    // Per model (in the order met) its total and its tokens in every slot of the period: a period has at
    // most 30 slots and a handful of models, so dense rows beat a map keyed by slot and model.
    std::vector<ModelSum> models;
    std::vector<std::vector<std::int64_t>> amounts;
    std::vector<std::vector<bool>> seen;
    std::unordered_map<std::string_view, std::size_t> modelIndex;
    for (const auto& [key, counts] : buckets) {
        std::int64_t local;
        if (__builtin_add_overflow(key.hour, offsetHours, &local))
            continue;
        const std::int64_t slot = floorDiv(local, length);
        if (slot < first || slot > current)
            continue;
        const std::int64_t tokens = TokenCounts::saturatingAdd(counts.input, counts.output);
        // Keys live in the bucket map for the whole call, so views of their models stay valid.
        auto [it, fresh] = modelIndex.try_emplace(key.model, models.size());
        if (fresh) {
            models.push_back({ key.model, key.provider, 0 });
            amounts.emplace_back(std::size_t(count), 0);
            seen.emplace_back(std::size_t(count), false);
        }
        const std::size_t index = it->second;
        ModelSum& sum = models[index];
        sum.tokens = TokenCounts::saturatingAdd(sum.tokens, tokens);
        // The bucket map has no order, so the provider of a model met twice is decided by provider order.
        sum.provider = std::min(sum.provider, key.provider);
        std::int64_t& cell = amounts[index][std::size_t(slot - first)];
        cell = TokenCounts::saturatingAdd(cell, tokens);
        seen[index][std::size_t(slot - first)] = true;
        series.total += counts;
    }

    std::vector<std::size_t> order(models.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (models[a].tokens != models[b].tokens)
            return models[a].tokens > models[b].tokens;
        return models[a].model < models[b].model;
    });
    series.models.reserve(order.size());
    for (std::size_t i : order)
        series.models.push_back({ models[i].model, models[i].provider, models[i].tokens });

    std::vector<QString> names;
    names.reserve(order.size());
    for (const TokenModelTotal& model : series.models)
        names.push_back(u'|' + QString::fromStdString(model.model));
    series.starts.reserve(std::size_t(count));
    for (std::int64_t j = first; j <= current; ++j) {
        const QDateTime start = QDateTime::fromSecsSinceEpoch((j * length - offsetHours) * 3600, QTimeZone::utc());
        series.starts.push_back(start);
        const std::size_t column = std::size_t(j - first);
        const QString number = QString::number(j);
        for (std::size_t r = 0; r < order.size(); ++r) {
            const std::size_t i = order[r];
            if (!seen[i][column])
                continue;
            const TokenModelTotal& model = series.models[r];
            series.bars.push_back(
                { number + names[r], int(column), start, model.model, model.provider, amounts[i][column] });
        }
    }
    return series;
}

}
