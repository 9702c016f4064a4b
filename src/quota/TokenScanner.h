#pragma once

#include "quota/NewestTimes.h"
#include "quota/TokenLogParsers.h"
#include "quota/TokenTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace WorkLogFiles {
struct LogFile;
class WatchedWalk;
}

// The work of one token scan and what it keeps between scans: a cache entry per log file and the
// totals over all of them. Lives on the token queue; nothing here is touched from another thread.
//
// A rescan costs what changed: the folders are watched, so only files reported changed are looked
// at again (and every folder walked whole now and then, see WatchedWalk). A file that only grew is read on from its
// last complete line with the reader's saved state, and the totals change by what the file's share
// changed, so a scan never adds up every file again.
class TokenScanner {
public:
    struct Result {
        TokenBuckets buckets; // inside the window
        std::map<ProviderID, TokenSourceStatus> sources;
    };

    // Where each provider's logs are; replaceable in tests.
    using RootOf = std::string (*)(ProviderID);

    explicit TokenScanner(RootOf rootOf);
    ~TokenScanner();
    TokenScanner(const TokenScanner&) = delete;
    TokenScanner& operator=(const TokenScanner&) = delete;

    // Scans as of `now` (seconds since 1970): the window is the 30 days before it.
    Result scan(double now);
    // How many threads read the files of a scan: 0 (the start) is one per core but one. With more than
    // one, the calling thread merges what they read meanwhile.
    void setThreads(unsigned threads) { m_threads = threads; }

    // What one log file yields on its own, read whole.
    struct FileResult {
        TokenBuckets buckets;
        std::optional<double> newest;
    };
    static FileResult parseFile(ProviderID provider, const std::string& path);

    struct Entry;

private:
    struct CopySlot;

    void merge(Entry& entry, int sign);
    using CopySlots = std::unordered_map<std::string, CopySlot>;
    void recount(const std::string& copyKey);
    void recount(CopySlots::iterator slot);
    void addPlain(const TokenLogs::WideBuckets& buckets, int sign);
    void addRecord(const TokenLogs::Record& record, int sign);

    RootOf m_rootOf;
    std::unordered_map<std::string, std::unique_ptr<Entry>> m_cache;
    // Every file's share summed, of every hour the files hold; the window is applied when publishing.
    TokenLogs::WideBuckets m_totals;
    // Claude Code messages by their copy key, across all files.
    CopySlots m_copies;
    // The record times of the copies that count, one per message: the newest Claude Code record is the
    // newest of these and of the files' records without a message id. A copy another file outbids does
    // not count, so its time must not show as the newest.
    NewestTimes m_countedCopyTimes;
    std::uint64_t m_generation = 0;
    unsigned m_threads = 0;
    std::vector<std::unique_ptr<WorkLogFiles::WatchedWalk>> m_walks; // one per provider
};
