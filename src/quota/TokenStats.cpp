#include "quota/TokenStats.h"

#include "platform/MainThread.h"
#include "quota/TokenFiles.h"
#include "quota/TokenLineReader.h"
#include "quota/TokenLogParsers.h"
#include "quota/TokenScanner.h"
#include "quota/TokenSeries.h"
#include "records/JsonCodec.h"
#include "records/RegularFile.h"
#include "records/WallClock.h"

#include <charconv>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>

TokenStats& TokenStats::shared()
{
    static TokenStats* stats = new TokenStats();
    return *stats;
}

TokenStats::TokenStats(Clock clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock ? std::move(clock) : Clock(&wallNow))
    , m_scanner(std::make_unique<TokenScanner>(&TokenFiles::root))
    , m_queue("tarnlight.tokens", SerialQueue::Priority::Utility)
{
}

TokenStats::~TokenStats()
{
    // The running scan uses the scanner; its result dies with this object (runOnMain's context).
    m_queue.stop();
}

void TokenStats::refresh(std::function<void()> completion)
{
    if (m_busy)
        return;
    m_busy = true;
    m_queue.async([this, completion = std::move(completion)]() mutable {
        auto started = std::chrono::steady_clock::now();
        auto result = m_scanner->scan(m_clock());
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        runOnMain(this, [this, result = std::move(result), seconds, completion = std::move(completion)]() mutable {
            m_buckets = std::move(result.buckets);
            m_sources = std::move(result.sources);
            m_scannedAt = m_clock();
            m_scanSeconds = seconds;
            m_busy = false;
            if (completion)
                completion();
        });
    });
}

std::span<const ProviderID> TokenStats::providers()
{
    return TokenFiles::providers;
}

std::string TokenStats::root(ProviderID provider)
{
    return TokenFiles::root(provider);
}

std::vector<WorkLogFiles::LogFile> TokenStats::files(ProviderID provider, const std::string& root, double since)
{
    return TokenFiles::files(provider, root, since);
}

std::vector<nlohmann::json> TokenStats::lines(const std::string& path, std::span<const std::string_view> needles)
{
    std::vector<nlohmann::json> objects;
    OpenedFile file = openForReading(path, FileLinks::refuse);
    if (!file)
        return objects;
    auto take = [&](std::string_view line) {
        auto value = records::parseJson(line);
        if (value && value->is_object())
            objects.push_back(std::move(*value));
    };
    TokenLineReader::scan(file.fd.get(), 0, file.size, needles, take, take);
    TokenLineReader::trimBuffer();
    return objects;
}

std::optional<double> TokenStats::date(const nlohmann::json* value)
{
    if (!value)
        return std::nullopt;
    if (value->is_string())
        return TokenLogs::timeFromText(value->get_ref<const std::string&>());
    if (value->is_number())
        return TokenLogs::timeFromNumber(value->get<double>());
    return std::nullopt;
}

namespace {

TokenStats::FileTokens fileTokens(ProviderID provider, const std::string& path)
{
    auto read = TokenScanner::parseFile(provider, path);
    return { std::move(read.buckets), read.newest };
}

}

TokenStats::FileTokens TokenStats::parseCodex(const std::string& path)
{
    return fileTokens(ProviderID::codex, path);
}

TokenStats::FileTokens TokenStats::parseClaude(const std::string& path)
{
    return fileTokens(ProviderID::claude, path);
}

TokenStats::FileTokens TokenStats::parseGrok(const std::string& path)
{
    return fileTokens(ProviderID::grok, path);
}

TokenSeries TokenStats::series(TokenRange range, const QDateTime& now) const
{
    return TokenSeriesBuilder::build(m_buckets, range, now);
}

QString TokenStats::shortForm(std::int64_t count)
{
    auto fixed = [](double value, int precision, char unit) {
        // to_chars writes as printf does in the C locale, so a German user still reads 2.3M.
        char buffer[64];
        auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
        if (error != std::errc())
            return QString();
        return QString::fromLatin1(buffer, end - buffer) + QLatin1Char(unit);
    };
    if (count < 1'000)
        return QString::number(count);
    if (count < 1'000'000)
        return fixed(double(count) / 1e3, 0, 'k');
    if (count < 1'000'000'000)
        return fixed(double(count) / 1e6, 1, 'M');
    return fixed(double(count) / 1e9, 1, 'B');
}
