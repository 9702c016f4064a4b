#include "quota/TokenScanner.h"

#include "quota/TokenFiles.h"
#include "quota/TokenLineReader.h"
#include "records/RegularFile.h"
#include "records/SessionPaths.h"
#include "sessions/WatchedWalk.h"
#include "sessions/WorkLogFiles.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using TokenLogs::Record;
using TokenLogs::WideBuckets;

namespace {

constexpr double windowSeconds = 2'592'000;
// How much of a log around the point where reading resumes must be unchanged for an append.
constexpr std::size_t fingerprintBytes = 4096;

void raise(std::optional<double>& newest, double when)
{
    if (!newest || when > *newest)
        newest = when;
}

}

// One cached log file: its stamp when read, what it yielded, and where a later read resumes.
struct TokenScanner::Entry {
    std::string path;
    ProviderID provider = ProviderID::codex;
    double mtime = 0;
    std::uint64_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t generation = 0; // the scan that last listed it

    bool resumable = false; // a line log that was read: it may be read on when it grows
    std::uint64_t resumeAt = 0; // just past the last complete line
    std::uint64_t readEnd = 0;
    std::size_t fingerprint = 0;
    TokenLogs::CodexState codex;

    // Up to `resumeAt`.
    WideBuckets plain; // Codex, Grok, and Claude Code records without a message id
    std::optional<double> plainNewest;
    std::unordered_map<std::string, Record> copies; // Claude Code: this file's copy of each message
    // The last piece after the last line feed, which counts now but which a later read parses again.
    std::optional<Record> tailPlain;
    std::optional<std::pair<std::string, Record>> tailCopy;

    std::optional<double> newest;

    // The newest record of its own: of the records without a message id (of every record but Claude
    // Code's copies).
    std::optional<double> ownNewest() const
    {
        std::optional<double> out = plainNewest;
        if (tailPlain && tailPlain->isCounted())
            raise(out, tailPlain->time);
        return out;
    }

    // The record this file offers for a Claude Code message: its kept copy, or the last piece's.
    const Record* copy(const std::string& key) const
    {
        auto it = copies.find(key);
        return offered(key, it == copies.end() ? nullptr : &it->second);
    }
    // The same, with this file's kept copy of `key` at hand (null when it keeps none).
    const Record* offered(const std::string& key, const Record* kept) const
    {
        if (tailCopy && tailCopy->first == key && (!kept || TokenLogs::replacesCopy(tailCopy->second, *kept)))
            return &tailCopy->second;
        return kept;
    }

    // The newest counted copy, kept up as copies come in; only when a copy that held it is replaced are
    // all copies looked at again, so an append to a long transcript costs what was appended.
    std::optional<double> copiesNewest;
    bool copiesNewestStale = false;

    void replacedCopy(const Record& old)
    {
        if (old.isCounted() && copiesNewest && old.time >= *copiesNewest)
            copiesNewestStale = true;
    }

    void computeNewest()
    {
        if (copiesNewestStale) {
            copiesNewest.reset();
            for (const auto& [key, record] : copies) {
                if (record.isCounted())
                    raise(copiesNewest, record.time);
            }
            copiesNewestStale = false;
        }
        newest = plainNewest;
        if (copiesNewest)
            raise(newest, *copiesNewest);
        if (tailPlain && tailPlain->isCounted())
            raise(newest, tailPlain->time);
        if (!tailCopy)
            return;
        auto kept = copies.find(tailCopy->first);
        const Record& tail = tailCopy->second;
        bool replaces = kept == copies.end() || TokenLogs::replacesCopy(tail, kept->second);
        if (!replaces)
            return;
        if (kept != copies.end() && kept->second.isCounted() && kept->second.time >= newest.value_or(-HUGE_VAL)) {
            // The last piece pushes out the copy that held the newest time: count without it.
            newest = plainNewest;
            if (tailPlain && tailPlain->isCounted())
                raise(newest, tailPlain->time);
            for (const auto& [key, record] : copies) {
                if (key != tailCopy->first && record.isCounted())
                    raise(newest, record.time);
            }
        }
        if (tail.isCounted())
            raise(newest, tail.time);
    }
};

struct TokenScanner::CopySlot {
    std::vector<const Entry*> files;
    std::optional<Record> counted; // the winning copy, when it counts
};

namespace {

// What a read of a file changed, for the totals.
struct Changes {
    WideBuckets plain;
    std::vector<std::string> copyKeys;
};

std::size_t fingerprintOf(int fd, std::uint64_t end)
{
    std::string bytes(std::min<std::uint64_t>(end, fingerprintBytes) * 2, '\0');
    std::size_t head = std::min<std::uint64_t>(end, fingerprintBytes);
    ssize_t got = ::pread(fd, bytes.data(), head, 0);
    ssize_t gotTail = ::pread(fd, bytes.data() + head, head, static_cast<off_t>(end - head));
    if (got != static_cast<ssize_t>(head) || gotTail != static_cast<ssize_t>(head))
        return 0;
    return std::hash<std::string>()(bytes) | 1; // 0 means "no fingerprint"
}

UniqueFd openLog(const std::string& path)
{
    // The walk took only regular files, not links; a FIFO put in a file's place between the walk and
    // the open must not hang the scan.
    return std::move(openForReading(path, FileLinks::refuse).fd);
}

void applyClaude(TokenScanner::Entry& entry, TokenLogs::ClaudeLine&& line, Changes* changes);
void applyCodex(TokenScanner::Entry& entry, std::optional<Record>&& record, Changes* changes);

// Reads a line log on from `entry.resumeAt` (0 for a whole read) up to `limit`.
void readLines(TokenScanner::Entry& entry, int fd, std::uint64_t limit, Changes* changes)
{
    entry.tailPlain.reset();
    entry.tailCopy.reset();
    TokenLineReader::Extent extent;
    if (entry.provider == ProviderID::claude) {
        extent = TokenLineReader::scan(
            fd, entry.resumeAt, limit, TokenLogs::claudeNeedles,
            [&](std::string_view line) {
                if (auto parsed = TokenLogs::readClaudeLine(line))
                    applyClaude(entry, std::move(*parsed), changes);
            },
            [&](std::string_view piece) {
                auto parsed = TokenLogs::readClaudeLine(piece);
                if (!parsed)
                    return;
                if (parsed->copyKey)
                    entry.tailCopy.emplace(std::move(*parsed->copyKey), std::move(parsed->record));
                else if (parsed->record.isCounted())
                    entry.tailPlain = std::move(parsed->record);
            });
    } else {
        extent = TokenLineReader::scan(
            fd, entry.resumeAt, limit, TokenLogs::codexNeedles,
            [&](std::string_view line) { applyCodex(entry, TokenLogs::readCodexLine(line, entry.codex), changes); },
            [&](std::string_view piece) {
                TokenLogs::CodexState copy = entry.codex;
                entry.tailPlain = TokenLogs::readCodexLine(piece, copy);
            });
    }
    entry.resumeAt = extent.lineEnd;
    entry.readEnd = extent.end;
    entry.fingerprint = fingerprintOf(fd, entry.resumeAt);
    entry.resumable = true;
    entry.computeNewest();
}

void applyClaude(TokenScanner::Entry& entry, TokenLogs::ClaudeLine&& line, Changes* changes)
{
    if (!line.copyKey) {
        if (!line.record.isCounted())
            return;
        entry.plain[line.record.key].add(line.record.counts);
        if (changes)
            changes->plain[line.record.key].add(line.record.counts);
        raise(entry.plainNewest, line.record.time);
        return;
    }
    // try_emplace leaves both arguments alone when the key is there already.
    auto [it, inserted] = entry.copies.try_emplace(std::move(*line.copyKey), std::move(line.record));
    if (!inserted) {
        if (!TokenLogs::replacesCopy(line.record, it->second))
            return;
        entry.replacedCopy(it->second);
        it->second = std::move(line.record);
    }
    if (it->second.isCounted())
        raise(entry.copiesNewest, it->second.time);
    if (changes)
        changes->copyKeys.push_back(it->first);
}

void applyCodex(TokenScanner::Entry& entry, std::optional<Record>&& record, Changes* changes)
{
    if (!record)
        return;
    entry.plain[record->key].add(record->counts);
    if (changes)
        changes->plain[record->key].add(record->counts);
    raise(entry.plainNewest, record->time);
}

// Grok usage files are rewritten whole, so they are always read whole. Larger than this is not a
// usage file.
constexpr std::size_t maxGrokBytes = 64u << 20;

void readGrok(TokenScanner::Entry& entry, int fd)
{
    std::string text;
    std::uint64_t size = entry.size;
    if (size > maxGrokBytes)
        return;
    text.resize(size);
    std::size_t have = 0;
    while (have < text.size()) {
        ssize_t got = ::pread(fd, text.data() + have, text.size() - have, static_cast<off_t>(have));
        if (got <= 0)
            break;
        have += static_cast<std::size_t>(got);
    }
    text.resize(have);
    auto file = TokenLogs::readGrokFile(text);
    entry.plain = std::move(file.buckets);
    entry.plainNewest = file.newest;
    entry.newest = file.newest;
}

// A whole read of a file into a fresh entry. An unreadable file leaves it empty.
void readWhole(TokenScanner::Entry& entry)
{
    UniqueFd fd = openLog(entry.path);
    if (!fd.valid())
        return;
    if (entry.provider == ProviderID::grok)
        readGrok(entry, fd.get());
    else
        readLines(entry, fd.get(), entry.size, nullptr);
    TokenLineReader::trimBuffer();
    TokenLogs::trimParser();
}

// Whether `entry` can be read on to `file`: the same file, grown or rewritten past the last complete
// line only, its bytes around that line unchanged.
bool canResume(const TokenScanner::Entry& entry, const WorkLogFiles::LogFile& file, int fd)
{
    return entry.resumable && entry.device == file.device && entry.inode == file.inode && file.size >= entry.readEnd
        && entry.fingerprint != 0 && fingerprintOf(fd, entry.resumeAt) == entry.fingerprint;
}

struct Job {
    const WorkLogFiles::LogFile* file = nullptr;
    ProviderID provider = ProviderID::codex;
    TokenScanner::Entry* existing = nullptr; // read on from where it stopped, when it only grew
    std::unique_ptr<TokenScanner::Entry> fresh = {}; // otherwise a whole read
    Changes changes = {};
    std::optional<Record> oldTailPlain = {};
    std::optional<std::pair<std::string, Record>> oldTailCopy = {};
};

void run(Job& job)
{
    if (job.existing) {
        TokenScanner::Entry& entry = *job.existing;
        UniqueFd fd = openLog(entry.path);
        if (fd.valid() && canResume(entry, *job.file, fd.get())) {
            job.oldTailPlain = std::move(entry.tailPlain);
            job.oldTailCopy = std::move(entry.tailCopy);
            readLines(entry, fd.get(), job.file->size, &job.changes);
            TokenLineReader::trimBuffer();
            TokenLogs::trimParser();
            return;
        }
        job.existing = nullptr;
    }
    job.fresh = std::make_unique<TokenScanner::Entry>();
    job.fresh->path = job.file->path;
    job.fresh->provider = job.provider;
    job.fresh->size = job.file->size;
    readWhole(*job.fresh);
}

// Runs `work` for every index below `count` on `threads` threads, the calling one among them.
void parallelFor(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& work)
{
    std::atomic<std::size_t> next { 0 };
    auto loop = [&] {
        for (std::size_t i = next++; i < count; i = next++)
            work(i);
    };
    std::vector<std::thread> pool;
    for (std::size_t i = 1; i < std::min(threads, count); ++i)
        pool.emplace_back(loop);
    loop();
    for (auto& thread : pool)
        thread.join();
}

// Reads every job and hands each to `merge` in the order of `jobs`, on the calling thread, with up to
// `threads` threads reading (0: one per core but the calling thread's).
//
// With more than one, reading and merging overlap: the readers take the whole reads in the same order,
// and the calling thread merges each as soon as it is read (waiting, not spinning, in between), so the
// first files are merged while the later ones are still read; nothing depends on which reader finished
// first. A file read on from where it stopped changes an entry that merging others looks at (its copies
// count against theirs), so those reads all end before the first merge.
void readAndMerge(const std::vector<Job*>& jobs, unsigned threads, const std::function<void(Job&)>& merge)
{
    std::uint64_t bytes = 0;
    for (const Job* job : jobs)
        bytes += job->file->size;
    // One per core, the merging thread's among them.
    if (threads == 0)
        threads = std::max(2u, std::thread::hardware_concurrency()) - 1;
    // Starting threads costs more than reading a few small files.
    if (bytes < (4u << 20))
        threads = 1;
    if (threads == 1 || jobs.size() < 2) {
        for (Job* job : jobs) {
            run(*job);
            merge(*job);
        }
        return;
    }
    std::vector<Job*> resumed;
    std::vector<Job*> whole;
    for (Job* job : jobs)
        (job->existing ? resumed : whole).push_back(job);
    parallelFor(resumed.size(), threads, [&](std::size_t i) { run(*resumed[i]); });

    std::unique_ptr<std::atomic<bool>[]> read(new std::atomic<bool>[whole.size()]);
    for (std::size_t i = 0; i < whole.size(); ++i)
        read[i].store(false, std::memory_order_relaxed);
    std::atomic<std::size_t> next { 0 };
    auto reader = [&] {
        for (std::size_t i = next++; i < whole.size(); i = next++) {
            run(*whole[i]);
            read[i].store(true, std::memory_order_release);
            read[i].notify_one();
        }
    };
    std::vector<std::thread> pool;
    const std::size_t readers = std::min<std::size_t>(threads, whole.size());
    for (std::size_t i = 0; i < readers; ++i)
        pool.emplace_back(reader);
    std::size_t w = 0;
    for (Job* job : jobs) {
        // `whole` keeps the order of `jobs`; the others were read before.
        if (w < whole.size() && whole[w] == job) {
            read[w].wait(false, std::memory_order_acquire);
            ++w;
        }
        merge(*job);
    }
    for (auto& thread : pool)
        thread.join();
}

std::string withTilde(std::string path)
{
    std::string home = SessionPaths::home();
    if (home.empty())
        return path;
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = path.find(home); at != std::string::npos; at = path.find(home, from)) {
        out.append(path, from, at - from);
        out += '~';
        from = at + home.size();
    }
    out.append(path, from, std::string::npos);
    return out;
}

}

TokenScanner::TokenScanner(RootOf rootOf)
    : m_rootOf(rootOf)
{
    for (std::size_t i = 0; i < TokenFiles::providers.size(); ++i)
        m_walks.push_back(std::make_unique<WorkLogFiles::WatchedWalk>());
}

TokenScanner::~TokenScanner() = default;

void TokenScanner::addRecord(const Record& record, int sign)
{
    auto it = m_totals.try_emplace(record.key).first;
    it->second.add(record.counts, sign);
    if (it->second.records == 0)
        m_totals.erase(it);
}

void TokenScanner::addPlain(const WideBuckets& buckets, int sign)
{
    for (const auto& [key, counts] : buckets) {
        auto it = m_totals.try_emplace(key).first;
        it->second.add(counts, sign);
        if (it->second.records == 0)
            m_totals.erase(it);
    }
}

// Chooses again which copy of a Claude Code message counts: the largest output; between equal ones
// the later record, then the later path, so the choice never depends on the order files are met in.
void TokenScanner::recount(const std::string& copyKey)
{
    if (auto it = m_copies.find(copyKey); it != m_copies.end())
        recount(it);
}

void TokenScanner::recount(CopySlots::iterator it)
{
    const std::string& copyKey = it->first;
    CopySlot& slot = it->second;
    if (slot.counted) {
        addRecord(*slot.counted, -1);
        m_countedCopyTimes.erase(slot.counted->time);
    }
    slot.counted.reset();
    const Record* best = nullptr;
    const Entry* bestFile = nullptr;
    for (const Entry* file : slot.files) {
        const Record* offered = file->copy(copyKey);
        if (!offered)
            continue;
        bool better = !best || offered->counts.output > best->counts.output
            || (offered->counts.output == best->counts.output
                && (offered->time > best->time || (offered->time == best->time && file->path > bestFile->path)));
        if (better) {
            best = offered;
            bestFile = file;
        }
    }
    if (best && best->isCounted()) {
        slot.counted = *best;
        addRecord(*best, 1);
        m_countedCopyTimes.insert(best->time);
    }
    if (slot.files.empty())
        m_copies.erase(it);
}

// Adds (sign 1) or takes away (sign -1) a whole entry's share.
void TokenScanner::merge(Entry& entry, int sign)
{
    addPlain(entry.plain, sign);
    if (entry.tailPlain)
        addRecord(*entry.tailPlain, sign);
    auto touch = [&](const std::string& key, const Record* kept) {
        auto [it, added] = m_copies.try_emplace(key);
        CopySlot& slot = it->second;
        if (added && sign > 0) {
            // A message no other file holds (most of them, in a first scan): this file's copy is the one
            // that counts, as recount would find, without looking the key up again.
            slot.files.push_back(&entry);
            if (const Record* best = entry.offered(key, kept); best && best->isCounted()) {
                slot.counted = *best;
                addRecord(*best, 1);
                m_countedCopyTimes.insert(best->time);
            }
            return;
        }
        auto at = std::find(slot.files.begin(), slot.files.end(), &entry);
        if (sign > 0 && at == slot.files.end())
            slot.files.push_back(&entry);
        if (sign < 0 && at != slot.files.end())
            slot.files.erase(at);
        recount(it);
    };
    for (const auto& [key, record] : entry.copies)
        touch(key, &record);
    if (entry.tailCopy && !entry.copies.contains(entry.tailCopy->first))
        touch(entry.tailCopy->first, nullptr);
}

TokenScanner::Result TokenScanner::scan(double now)
{
    ++m_generation;
    double windowStart = now - windowSeconds;
    auto firstHour = static_cast<std::int64_t>(windowStart / 3600);

    Result result;
    std::vector<std::vector<WorkLogFiles::LogFile>> listed;
    std::vector<Job> jobs;
    for (std::size_t p = 0; p < TokenFiles::providers.size(); ++p) {
        ProviderID provider = TokenFiles::providers[p];
        std::string root = m_rootOf(provider);
        result.sources[provider] = TokenSourceStatus { provider, 0, std::nullopt, withTilde(root) };
        listed.push_back(m_walks[p]->files(root, TokenFiles::rule(provider), windowStart));
    }
    for (std::size_t p = 0; p < listed.size(); ++p) {
        ProviderID provider = TokenFiles::providers[p];
        for (const auto& file : listed[p]) {
            auto it = m_cache.find(file.path);
            Entry* existing = nullptr;
            if (it != m_cache.end()) {
                Entry& entry = *it->second;
                entry.generation = m_generation;
                if (entry.mtime == file.updated && entry.size == file.size && entry.provider == provider)
                    continue;
                if (entry.provider == provider && provider != ProviderID::grok)
                    existing = &entry;
            }
            jobs.push_back(Job { &file, provider, existing });
        }
    }

    // Merged in path order, so that nothing depends on which file was read first.
    std::vector<Job*> order;
    order.reserve(jobs.size());
    for (Job& job : jobs)
        order.push_back(&job);
    std::sort(order.begin(), order.end(), [](const Job* a, const Job* b) { return a->file->path < b->file->path; });
    readAndMerge(order, m_threads, [this](Job& job) {
        const WorkLogFiles::LogFile& file = *job.file;
        if (job.existing) {
            Entry& entry = *job.existing;
            addPlain(job.changes.plain, 1);
            if (job.oldTailPlain)
                addRecord(*job.oldTailPlain, -1);
            if (entry.tailPlain)
                addRecord(*entry.tailPlain, 1);
            std::vector<std::string> keys = std::move(job.changes.copyKeys);
            if (job.oldTailCopy)
                keys.push_back(job.oldTailCopy->first);
            if (entry.tailCopy)
                keys.push_back(entry.tailCopy->first);
            std::sort(keys.begin(), keys.end());
            keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
            for (const std::string& key : keys) {
                CopySlot& slot = m_copies[key];
                bool offers = entry.copy(key) != nullptr;
                auto at = std::find(slot.files.begin(), slot.files.end(), &entry);
                if (offers && at == slot.files.end())
                    slot.files.push_back(&entry);
                if (!offers && at != slot.files.end())
                    slot.files.erase(at);
                recount(key);
            }
            entry.mtime = file.updated;
            entry.size = file.size;
            return;
        }
        auto fresh = std::move(job.fresh);
        fresh->mtime = file.updated;
        fresh->size = file.size;
        fresh->device = file.device;
        fresh->inode = file.inode;
        fresh->generation = m_generation;
        auto it = m_cache.find(file.path);
        if (it != m_cache.end()) {
            merge(*it->second, -1);
            it->second = std::move(fresh);
        } else {
            it = m_cache.emplace(file.path, std::move(fresh)).first;
        }
        merge(*it->second, 1);
    });

    // Files no longer listed leave the cache and the totals.
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        if (it->second->generation != m_generation) {
            merge(*it->second, -1);
            it = m_cache.erase(it);
        } else {
            ++it;
        }
    }

    for (std::size_t p = 0; p < listed.size(); ++p) {
        const ProviderID provider = TokenFiles::providers[p];
        TokenSourceStatus& status = result.sources[provider];
        for (const auto& file : listed[p]) {
            const Entry& entry = *m_cache.at(file.path);
            ++status.files;
            if (std::optional<double> own = entry.ownNewest())
                raise(status.newest, *own);
        }
        if (provider == ProviderID::claude && !m_countedCopyTimes.empty())
            raise(status.newest, *m_countedCopyTimes.newest());
    }
    for (const auto& [key, counts] : m_totals) {
        if (key.hour >= firstHour)
            result.buckets.emplace(key, counts.clamped());
    }
    return result;
}

TokenScanner::FileResult TokenScanner::parseFile(ProviderID provider, const std::string& path)
{
    Entry entry;
    entry.path = path;
    entry.provider = provider;
    struct stat st { };
    if (::stat(path.c_str(), &st) == 0)
        entry.size = static_cast<std::uint64_t>(st.st_size);
    readWhole(entry);
    FileResult result;
    WideBuckets all = entry.plain;
    if (entry.tailPlain)
        all[entry.tailPlain->key].add(entry.tailPlain->counts);
    for (const auto& [key, record] : entry.copies) {
        const Record* offered = entry.copy(key);
        if (offered->isCounted())
            all[offered->key].add(offered->counts);
    }
    if (entry.tailCopy && !entry.copies.contains(entry.tailCopy->first) && entry.tailCopy->second.isCounted())
        all[entry.tailCopy->second.key].add(entry.tailCopy->second.counts);
    for (const auto& [key, counts] : all)
        result.buckets.emplace(key, counts.clamped());
    result.newest = entry.newest;
    return result;
}
