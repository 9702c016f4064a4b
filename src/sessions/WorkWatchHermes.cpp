// The Hermes agent's plain-text logs: two fixed sessions, the desktop installation and the gateway.
#include "platform/RunningApps.h"
#include "records/TextLines.h"
#include "records/Utf8.h"
#include "sessions/WorkLogFiles.h"
#include "sessions/WorkWatch.h"

#include <QString>
#include <ctime>

namespace {

const QString hermesBundle = QStringLiteral("com.nousresearch.hermes");
constexpr std::size_t stampLength = 19; // "yyyy-MM-dd HH:mm:ss"

enum class LineKind { other, over, working };

// The order of the tests decides lines that hold several markers. "Session expired" is tested
// first, so such a line counts as neither work nor an end whatever else it says, and an end marker
// beats a work marker on the same line.
LineKind kindOf(std::string_view line)
{
    auto has = [&](std::string_view part) { return line.find(part) != std::string_view::npos; };
    if (has("Session expired"))
        return LineKind::other;
    if (has("Turn ended") || has("tui turn finished"))
        return LineKind::over;
    if (has("tui prompt accepted") || has("API call #") || has("tool_executor"))
        return LineKind::working;
    return LineKind::other;
}

// Expects from + count to lie within the text, which hermesTime() ensures by checking the length
// first. Signs and spaces are refused, and after a failure value holds only the digits read so
// far.
bool digits(std::string_view text, std::size_t from, std::size_t count, int& value)
{
    value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

}

std::optional<double> WorkWatch::hermesTime(std::string_view stamp)
{
    if (stamp.size() < stampLength)
        return std::nullopt;
    stamp = stamp.substr(0, stampLength);
    if (stamp[4] != '-' || stamp[7] != '-' || stamp[10] != ' ' || stamp[13] != ':' || stamp[16] != ':')
        return std::nullopt;
    int year, month, day, hour, minute, second;
    if (!digits(stamp, 0, 4, year) || !digits(stamp, 5, 2, month) || !digits(stamp, 8, 2, day)
        || !digits(stamp, 11, 2, hour) || !digits(stamp, 14, 2, minute) || !digits(stamp, 17, 2, second))
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    std::tm local {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1; // the zone's own rule for that date
    // For "2023-02-30 10:00:00" mktime leaves 2 March in the struct, so tm_mday is 2 instead of 30
    // and the text is refused.
    std::time_t seconds = std::mktime(&local);
    // mktime moves a day past the month's end into the next month; such a text is no date.
    if (seconds == static_cast<std::time_t>(-1) || local.tm_mday != day || local.tm_mon != month - 1)
        return std::nullopt;
    return static_cast<double>(seconds);
}

// Merges all the given logs into one session: the marker line with the greatest stamp decides,
// whichever file holds it. A row then needs a recently modified log as well as a stamp that is
// recent enough itself.
std::optional<AgentSession> WorkWatch::hermesHome(const std::string& id, const std::vector<std::string>& logs,
    double now, const std::string& bundle, std::int32_t pid)
{
    std::optional<double> latest;
    std::string stamp;
    bool working = false;
    for (const auto& path : logs) {
        auto modified = WorkLogFiles::modificationTime(path);
        if (!modified)
            continue;
        // Taken before the text is read, so a log whose tail can't be read still counts towards
        // freshness.
        if (!latest || *modified > *latest)
            latest = modified;
        auto text = WorkLogFiles::tailText(path, hermesTailBytes);
        if (!text)
            continue;
        for (std::string_view line : nonEmptyLines(*text)) {
            LineKind kind = kindOf(line);
            if (kind == LineKind::other)
                continue;
            // Stamps compare as plain text because their fields have fixed width and run from year
            // to second: "2025-01-02 09:59:59" sorts before "2025-01-02 10:00:00". On equal stamps
            // the line read later wins, so several markers within one second keep their log order.
            std::string lineStamp = utf8::prefixGraphemes(line, stampLength);
            if (lineStamp < stamp)
                continue;
            stamp = std::move(lineStamp);
            working = kind == LineKind::working;
        }
    }
    if (latest && now - *latest < fresh && !stamp.empty()) {
        // A stamp that is no valid date falls back to the newest modification time.
        double t = hermesTime(stamp).value_or(*latest);
        if (working) {
            if (now - t >= fresh)
                return std::nullopt;
            m_sawRunning.insert(id);
            return makeRow(id, AgentID::hermes, SessionState::running, {}, t, bundle, pid);
        }
        // A finished turn shows only if an earlier pass saw this session running, so an old ending
        // found on the first pass gives no row.
        if (m_sawRunning.contains(id) && now - t < doneHold)
            return makeRow(id, AgentID::hermes, SessionState::done, {}, t, bundle, pid);
        return std::nullopt;
    }
    // Reached when the logs are stale, missing or without a marker. The memory of a run is dropped
    // unless the last marker was one of work.
    if (!working)
        m_sawRunning.erase(id);
    return std::nullopt;
}

std::vector<AgentSession> WorkWatch::hermes(double now)
{
    // Both sessions share this process id, which is 1 when no process is found.
    std::int32_t pid = firstProcess(hermesBundle).value_or(1);
    std::string home = m_services.home();
    std::string bundle = hermesBundle.toStdString();
    std::vector<AgentSession> out;
    if (auto row = hermesHome("hermes-desktop",
            { home + "/.hermes-bonsai/logs/agent.log", home + "/.hermes-bonsai/logs/gui.log" }, now, bundle, pid))
        out.push_back(std::move(*row));
    if (auto row = hermesHome("hermes-gateway", { home + "/.hermes/logs/agent.log" }, now, bundle, pid))
        out.push_back(std::move(*row));
    return out;
}
