#pragma once

#include "platform/SerialQueue.h"
#include "quota/TokenTypes.h"
#include "sessions/WorkLogFiles.h"

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QDateTime;
class QString;
class TokenScanner;
enum class TokenRange;
struct TokenSeries;

// The tokens the AI coding agents used, counted from their own logs: hourly buckets per provider and
// model over the last 30 days, and what each provider's scan found. Scans run only when asked, on the
// utility queue "tarnlight.tokens", and are published on the main thread all at once.
class TokenStats : public QObject {
public:
    using Clock = std::function<double()>; // wall time, seconds since 1970

    // The instance the widgets and the settings share, created on first use.
    static TokenStats& shared();

    explicit TokenStats(Clock clock = {}, QObject* parent = nullptr);
    ~TokenStats() override;

    // Main thread. Queues a scan unless one is queued or running; then `completion` is dropped and
    // never called. Otherwise it runs on the main thread after the scan's results are published.
    void refresh(std::function<void()> completion);

    // Main thread: the last published scan.
    const TokenBuckets& buckets() const { return m_buckets; }
    const std::map<ProviderID, TokenSourceStatus>& sources() const { return m_sources; }
    std::optional<double> scannedAt() const { return m_scannedAt; }
    double scanSeconds() const { return m_scanSeconds; }
    bool busy() const { return m_busy; }

    // Main thread: the chart of the published buckets for the period that ends in the slot holding `now`
    // (TokenSeries.h). Nothing is kept; the token-use widget asks on every draw.
    TokenSeries series(TokenRange range, const QDateTime& now) const;
    // A token count in a few characters, whatever the locale: 999, 12k, 1000k, 2.3M, 1.0B. The unit follows
    // the count itself, not its rounded text, and halves round as printf rounds them (2,500 is 2k).
    static QString shortForm(std::int64_t count);

    static constexpr double window = 2'592'000; // 30 days, in seconds
    static std::span<const ProviderID> providers();

    static std::string root(ProviderID provider);
    static std::vector<WorkLogFiles::LogFile> files(ProviderID provider, const std::string& root, double since);
    // The JSON objects of the lines of a file that hold one of the needles, in file order.
    static std::vector<nlohmann::json> lines(const std::string& path, std::span<const std::string_view> needles);
    // A record time from a JSON text or number; nothing for any other value or none.
    static std::optional<double> date(const nlohmann::json* value);

    struct FileTokens {
        TokenBuckets buckets;
        std::optional<double> newest;
    };
    static FileTokens parseCodex(const std::string& path);
    static FileTokens parseClaude(const std::string& path);
    static FileTokens parseGrok(const std::string& path);

private:
    Clock m_clock;
    TokenBuckets m_buckets;
    std::map<ProviderID, TokenSourceStatus> m_sources;
    std::optional<double> m_scannedAt;
    double m_scanSeconds = 0;
    bool m_busy = false;
    std::unique_ptr<TokenScanner> m_scanner; // touched only by the queue's tasks
    SerialQueue m_queue;
};
