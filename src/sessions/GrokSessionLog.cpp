#include "sessions/GrokSessionLog.h"

#include "platform/MainThread.h"
#include "records/Environment.h"
#include "records/JsonCodec.h"
#include "records/MonotonicClock.h"
#include "records/SessionPaths.h"
#include "records/Utf8.h"
#include "records/WallClock.h"
#include "sessions/GrokLogParser.h"

#include <charconv>
#include <ctime>
#include <unicode/uchar.h>

namespace {

// Size and modification time to the nanosecond: any write that changes either gives a new stamp.
std::string stampText(const FileStamp& stamp)
{
    char fraction[16];
    std::snprintf(fraction, sizeof fraction, "%09lld", static_cast<long long>(stamp.nanoseconds));
    return std::to_string(stamp.size) + "-" + std::to_string(stamp.seconds) + "." + fraction;
}

// Locale-independent: a log line reads the same whatever LC_NUMERIC says.
std::string oneDecimal(double value)
{
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    return std::string(buffer, result.ptr);
}

bool keptInFolderName(char32_t c)
{
    if (c == U'-' || c == U'.' || c == U'_' || c == U'~')
        return true;
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

std::optional<nlohmann::json> readObject(GrokLogFiles& files, const std::string& path)
{
    auto bytes = files.readSmall(path, GrokSessionLog::smallFileBytes);
    if (!bytes)
        return std::nullopt;
    nlohmann::json value = records::parseJson(*bytes).value_or(nlohmann::json());
    if (!value.is_object())
        return std::nullopt;
    return value;
}

}

GrokSessionLog::GrokSessionLog(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_queue("tarnlight.grok-log", SerialQueue::Priority::Utility)
{
    if (!m_services.wallClock)
        m_services.wallClock = wallNow;
    if (!m_services.uptimeClock)
        m_services.uptimeClock = monotonicNow;
    if (!m_services.files)
        m_services.files = std::make_shared<GrokLogFiles>();
    if (!m_services.sessionsRoot)
        m_services.sessionsRoot = &GrokSessionLog::sessionsRoot;
}

GrokSessionLog::~GrokSessionLog()
{
    // Queued loads touch the members below; results already posted to the main thread die with this
    // object.
    m_queue.stop();
}

GrokSessionLog& GrokSessionLog::shared()
{
    static GrokSessionLog* reader = new GrokSessionLog();
    return *reader;
}

std::optional<GrokActivity> GrokSessionLog::activity(const std::string& sessionID) const
{
    auto it = m_cache.find(sessionID);
    if (it == m_cache.end())
        return std::nullopt;
    return it->second;
}

const GrokActivity* GrokSessionLog::cachedActivity(const std::string& sessionID) const
{
    auto it = m_cache.find(sessionID);
    return it == m_cache.end() ? nullptr : &it->second;
}

void GrokSessionLog::request(
    const std::string& sessionID, const std::string& cwd, Detail detail, Force force, std::function<void()> completion)
{
    double now = m_services.wallClock();
    if (detail == Detail::No) {
        auto last = m_lastListRequest.find(sessionID);
        // A wall clock set back must not hold a session back until it catches up again.
        if (force == Force::No && last != m_lastListRequest.end() && now >= last->second
            && now - last->second < listHoldBack)
            return;
        m_lastListRequest[sessionID] = now;
    }
    m_queue.async([this, sessionID, cwd, detail, completion = std::move(completion)] {
        auto loaded = load(sessionID, cwd, detail);
        runOnMain(this, [this, sessionID, loaded = std::move(loaded), completion] {
            accept(sessionID, loaded);
            if (completion)
                completion();
        });
    });
}

void GrokSessionLog::accept(const std::string& sessionID, std::optional<GrokActivity> loaded)
{
    if (!loaded)
        return;
    auto it = m_cache.find(sessionID);
    if (it != m_cache.end() && it->second == *loaded)
        return;
    m_cache[sessionID] = std::move(*loaded);
    ++m_revision;
}

void GrokSessionLog::retain(const std::set<std::string>& sessionIDs)
{
    // An activity dropped is a change as much as one read: what was drawn from it must go.
    if (std::erase_if(m_cache, [&](const auto& entry) { return !sessionIDs.contains(entry.first); }) > 0)
        ++m_revision;
    // The stamp goes with the activity: kept, it would call an unchanged log "already read" when the
    // session comes back, and the session would show nothing until its log grew. The queue owns the
    // stamps; loads queued before this still find theirs.
    m_queue.async([this, sessionIDs] {
        std::erase_if(m_stamps, [&](const auto& entry) { return !sessionIDs.contains(entry.first); });
    });
}

std::string GrokSessionLog::sessionsRoot()
{
    if (environmentValue("BRIGHTMOOR_DEBUG") == "1") {
        std::string custom = environmentValue("BRIGHTMOOR_GROK_SESSIONS");
        if (!custom.empty())
            return custom;
    }
    return SessionPaths::home() + "/.grok/sessions";
}

std::optional<std::string> GrokSessionLog::encodeFolderName(std::string_view cwd)
{
    if (!utf8::isValid(cwd))
        return std::nullopt;
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(cwd.size() * 3);
    std::string bytes;
    for (char32_t c : utf8::decode(cwd)) {
        bytes.clear();
        utf8::append(bytes, c);
        if (keptInFolderName(c)) {
            out += bytes;
            continue;
        }
        for (unsigned char b : bytes) {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0x0F];
        }
    }
    return out;
}

std::optional<std::string> GrokSessionLog::tail(const std::string& path, std::size_t maxBytes)
{
    auto window = m_services.files->tail(path, maxBytes);
    if (!window)
        return std::nullopt;
    return windowText(*window, LonePartialLine::keep);
}

std::optional<std::string> GrokSessionLog::directory(const std::string& sessionID, const std::string& cwd)
{
    // The id becomes a folder name under the sessions root.
    if (!isConfinedName(sessionID))
        return std::nullopt;
    auto missing = m_missingUntil.find(sessionID);
    if (missing != m_missingUntil.end() && missing->second > m_services.uptimeClock())
        return std::nullopt;

    GrokLogFiles& files = *m_services.files;
    std::string root = m_services.sessionsRoot();
    if (auto known = m_paths.find(sessionID); known != m_paths.end()) {
        if (files.exists(known->second))
            return known->second;
        m_paths.erase(known);
    }

    auto encoded = encodeFolderName(cwd);
    // "." survives the encoding, so "." and ".." would name the root itself or its parent.
    if (encoded && !encoded->empty() && *encoded != "." && *encoded != "..") {
        std::string path = root + "/" + *encoded + "/" + sessionID;
        if (files.exists(path)) {
            m_paths[sessionID] = path;
            return path;
        }
    }

    auto names = files.list(root);
    if (!names)
        return std::nullopt;
    for (const std::string& name : *names) {
        std::string path = root + "/" + name + "/" + sessionID;
        if (files.exists(path)) {
            m_paths[sessionID] = path;
            return path;
        }
    }
    return std::nullopt;
}

std::optional<GrokActivity> GrokSessionLog::load(const std::string& sessionID, const std::string& cwd, Detail detail)
{
    double uptime = m_services.uptimeClock();
    auto dir = directory(sessionID, cwd);
    if (!dir) {
        // Also when the search was skipped: requests less than 30 s apart keep the folder unsearched.
        m_missingUntil[sessionID] = uptime + missingHoldBack;
        return std::nullopt;
    }
    m_missingUntil.erase(sessionID);

    GrokLogFiles& files = *m_services.files;
    std::string updatesPath = *dir + "/updates.jsonl";
    auto stamp = files.stampNoFollow(updatesPath);
    // A link or anything but a plain file is not the tool's log; its stamp would not follow the content.
    if (!stamp || !stamp->regular)
        return std::nullopt;
    std::string stampValue = stampText(*stamp);
    if (auto known = m_stamps.find(sessionID); known != m_stamps.end() && known->second == stampValue)
        return std::nullopt;

    double start = m_services.wallClock();
    auto updates = tail(updatesPath, detail == Detail::Yes ? detailTailBytes : listTailBytes);
    if (!updates)
        return std::nullopt;
    std::string events = tail(*dir + "/events.jsonl", eventsTailBytes).value_or("");

    GrokActivity activity = GrokLogParser::parse(*updates, events, *dir);
    if (auto signalFile = readObject(files, *dir + "/signals.json")) {
        auto usage = signalFile->find("contextWindowUsage");
        if (usage != signalFile->end())
            activity.contextPercent = GrokLogParser::asInt(*usage);
    }
    if (auto summary = readObject(files, *dir + "/summary.json")) {
        if (auto model = records::textAt(*summary, "current_model_id"))
            activity.model = std::string(*model);
    }
    m_stamps[sessionID] = stampValue;

    double milliseconds = (m_services.wallClock() - start) * 1000.0;
    std::string line
        = "grok-log read " + sessionID + " " + std::to_string(updates->size()) + "B " + oneDecimal(milliseconds) + "ms";
    runOnMain(this, [line = std::move(line)] {
        if (GrokSessionLog::log)
            GrokSessionLog::log(line);
    });
    return activity;
}
