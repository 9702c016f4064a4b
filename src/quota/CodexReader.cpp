/*
 * Gets a snapshot of Codex's quota, first by asking a child "app-server" over line-separated JSON
 * on pipes, then by falling back to the session logs under the home folder. A read enters through
 * CodexQuotaReader::read, which moves the blocking work to a thread pool; there readBlocking tries
 * live() and, without a snapshot, newestLogged(). Both feed their JSON to the same parse(), which
 * differs only in the key spelling it looks for. The child gets the process environment, extended
 * with the desktop's proxy when none is set. Translated texts are gathered before the job starts
 * and travel with it.
 */
#include "quota/CodexReader.h"

#include "foundation/L10n.h"
#include "foundation/TextTemplate.h"
#include "platform/PipeWrite.h"
#include "quota/ProviderDetector.h"
#include "quota/QuotaClient.h"
#include "records/ExecutableFile.h"
#include "records/InternetTime.h"
#include "records/JsonCodec.h"
#include "records/SessionPaths.h"
#include "sessions/WorkLogFiles.h"

#include <QDir>
#include <QThreadPool>
#include <QTimeZone>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves the declaration of this variable to the program; processEnvironment() walks it.
extern char** environ;

namespace CodexReader {

namespace {

using Clock = std::chrono::steady_clock;
using records::Json;

// Bounds for the log fallback: the window is taken from the end of each file, and only the most
// recently updated files are looked at, so one search covers at most 12 × 1 MiB = 12 MiB.
constexpr std::size_t logWindow = 1024 * 1024;
constexpr std::size_t logFiles = 12;

// Rounds to the nearest millisecond, so 1700000000.25 becomes 1700000000250. The caller must keep
// the value small enough for a 64-bit count of milliseconds.
QDateTime fromSeconds(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000), Qt::UTC);
}

// A missing key, a value of another type and a non-finite number all give nothing, so callers can
// compare and round the result without further checks.
std::optional<double> finiteNumber(const Json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    double value = it->get<double>();
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

// Only the used percentage is required. An unusable duration or reset time leaves that field unset
// and keeps the window. `camel` picks the spelling: the live answer writes "usedPercent", the logs
// "used_percent".
std::optional<QuotaWindow> window(const Json& limits, const char* key, bool camel)
{
    auto it = limits.find(key);
    if (it == limits.end() || !it->is_object())
        return std::nullopt;
    auto used = finiteNumber(*it, camel ? "usedPercent" : "used_percent");
    // A percentage no whole number can hold is damage, not a reading.
    if (!used || !roundedQuotaPercent(*used))
        return std::nullopt;
    QuotaWindow w;
    w.usedPercent = *used;
    // The duration must be whole and fit an int before the cast: 300 is kept, 300.5 is dropped.
    if (auto minutes = finiteNumber(*it, camel ? "windowDurationMins" : "window_minutes");
        minutes && *minutes == std::floor(*minutes) && std::fabs(*minutes) <= INT_MAX)
        w.minutes = int(*minutes);
    // The bound keeps the conversion in range: 1e13 seconds are 1e16 milliseconds, which still fit
    // 64 bits.
    if (auto reset = finiteNumber(*it, camel ? "resetsAt" : "resets_at"); reset && std::fabs(*reset) < 1e13)
        w.resetsAt = fromSeconds(*reset);
    return w;
}

// --- the child process -------------------------------------------------------------------------

// Plain serialisation: the records' encoder writes "/" as "\/", which the method names do not need.
std::string compact(const Json& message)
{
    // Indent -1 keeps the message on one line, and the newline ends it, as live() also splits the
    // answers by line. Invalid UTF-8 is replaced, where the default handler would throw.
    return message.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Writes a whole message to the child. A child that has gone makes the write fail with EPIPE; the signal
// that comes with it is blocked on this thread (PipeSignalBlock) and taken back by writeWhole, so it never
// reaches the application. A failed write shows as the child's missing answer.
void send(int fd, const std::string& bytes)
{
    writeWhole(fd, bytes.data(), bytes.size());
}

// A running child and our pipe ends, -1 where there is none. Copies share the same descriptors, so
// exactly one holder must close them and reap the process, normally through finishChild().
struct Child {
    pid_t pid = -1;
    int input = -1; // our end of its standard input
    int output = -1; // our end of its standard output
};

// Launches `argv` in a process group of its own, standard error to the null device. An error number on
// failure.
std::variant<Child, int> spawn(
    const std::vector<std::string>& argv, const EnvironmentMap& environment, const std::string& folder, bool withInput)
{
    // Both pipes are close-on-exec, so no other program started meanwhile inherits an end and
    // holds it open. The dup2 actions below give the child copies without that flag.
    int in[2] = { -1, -1 };
    int out[2] = { -1, -1 };
    if ((withInput && ::pipe2(in, O_CLOEXEC) != 0) || ::pipe2(out, O_CLOEXEC) != 0) {
        // errno is saved first because close() may overwrite it. The -1 start values show which
        // descriptors were really opened.
        int error = errno;
        for (int fd : { in[0], in[1], out[0], out[1] })
            if (fd >= 0)
                ::close(fd);
        return error;
    }
    // The pointers borrow the strings in `argv`, which must not be empty: args[0] is the program,
    // and posix_spawn does not search PATH for it. The const_cast only satisfies the C signature.
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> variables;
    for (const auto& [name, value] : environment)
        variables.push_back(name + "=" + value);
    // Pointers are taken in a second pass, once `variables` has stopped growing; a reallocation
    // would move the strings and leave earlier pointers dangling.
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (withInput)
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own group, so the clean-up reaches whatever it starts; signals as a fresh program has them.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    // A child inherits the caller's signal mask, and ignored signals stay ignored across exec.
    // live() calls this with the pipe signal blocked, so the empty mask and the default actions
    // must be set explicitly.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);

    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, args[0], &actions, &attributes, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent gives up the child's ends. If it kept out[1], reading the output would never
    // reach end of file after the child exits.
    if (withInput)
        ::close(in[0]);
    ::close(out[1]);
    // posix_spawn returns its error number and does not set errno. No child exists here, so both
    // of our ends are closed and the caller has nothing to release.
    if (rc != 0) {
        if (withInput)
            ::close(in[1]);
        ::close(out[0]);
        return rc;
    }
    return Child { pid, withInput ? in[1] : -1, out[0] };
}

// Asks without waiting whether the child is finished, and collects it if so. A failed waitpid,
// such as ECHILD, also counts as finished since there is nothing left to wait for. After true the
// pid may be reused and must not be signalled.
bool reaped(pid_t pid)
{
    int status = 0;
    for (;;) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done < 0 && errno == EINTR)
            continue;
        return done == pid || done < 0;
    }
}

// Ends the child's group and reaps the child: SIGTERM, then SIGKILL after the grace.
void finishChild(Child& child, std::chrono::milliseconds grace)
{
    // An unreaped child keeps its pid reserved, so the group signal cannot hit a stranger. The
    // negative pid addresses the group, whose number equals the child's pid because spawn() set
    // the group to 0.
    if (!reaped(child.pid)) {
        ::kill(-child.pid, SIGTERM);
        if (child.input >= 0) {
            ::close(child.input);
            // Closing the input also gives the child an end of file as a reason to leave; -1 keeps
            // the code at the end from closing the descriptor twice.
            child.input = -1;
        }
        auto deadline = Clock::now() + grace;
        bool gone = false;
        while (!(gone = reaped(child.pid)) && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!gone) {
            ::kill(-child.pid, SIGKILL);
            // SIGKILL cannot be caught or ignored, so this wait has no deadline of its own.
            int status = 0;
            while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) { }
        }
    }
    if (child.input >= 0)
        ::close(child.input);
    ::close(child.output);
    // Clears the pid and descriptors so the caller's object no longer refers to numbers the system
    // may hand out again.
    child = Child {};
}

// Time left for poll(), cut to whole milliseconds: 1.5 ms gives 1, a passed deadline gives 0. The
// lower clamp matters because a negative timeout would make poll() wait forever.
int remainingMs(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, INT_MAX));
}

// A line of the child, handled: nothing to do yet, or the end of the read.
std::optional<LiveResult> handleLine(std::string_view line, int input, bool& requested, const Texts& texts)
{
    // A line that is not a JSON object is skipped, so stray output does not end the exchange; the
    // deadline in live() still limits it.
    auto json = records::parseJson(line);
    if (!json || !json->is_object())
        return std::nullopt;
    // Messages without a numeric id, such as notifications, answer neither of our requests.
    auto id = json->find("id");
    if (id == json->end() || !id->is_number())
        return std::nullopt;
    // Checked before the id is told apart, so an error answer to the handshake ends the read just
    // as one to the quota request does.
    if (auto error = json->find("error"); error != json->end() && error->is_object()) {
        auto message = records::textAt(*error, "message");
        if (message)
            return ReadError { QString::fromUtf8(message->data(), qsizetype(message->size())) };
        return ReadError { texts.readFailed };
    }
    // The ids are our own: 0 for "initialize", 1 for the quota request. Both are exact as doubles,
    // so comparing with == works.
    double number = id->get<double>();
    if (number == 1) {
        auto result = json->find("result");
        if (result == json->end() || !result->is_object())
            return std::nullopt;
        // The "codex" entry of the per-limit table is preferred; the plain "rateLimits" object is
        // used only when that entry is missing or not an object.
        const Json* limits = nullptr;
        if (auto byId = result->find("rateLimitsByLimitId"); byId != result->end() && byId->is_object()) {
            if (auto codex = byId->find("codex"); codex != byId->end() && codex->is_object())
                limits = &*codex;
        }
        if (!limits) {
            if (auto plain = result->find("rateLimits"); plain != result->end() && plain->is_object())
                limits = &*plain;
        }
        const QString& noWindow = texts.noWindow;
        if (!limits)
            return ReadError { noWindow };
        // The live answer is stamped with the moment of its arrival, while logged limits carry the
        // time of their line.
        double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        auto snapshot = parse(*limits, true, fromSeconds(now), texts.liveSource);
        if (!snapshot)
            return ReadError { noWindow };
        return LiveResult(std::move(*snapshot));
    }
    // The handshake's answer triggers the next two messages in this order: first the "initialized"
    // notice, then the request with id 1. `requested` keeps a repeated answer with id 0 from
    // sending them again.
    if (number == 0 && !requested) {
        requested = true;
        send(input, compact(Json { { "jsonrpc", "2.0" }, { "method", "initialized" } }));
        send(input, compact(Json { { "jsonrpc", "2.0" }, { "id", 1 }, { "method", "account/rateLimits/read" } }));
    }
    return std::nullopt;
}

// The text of a GVariant string or number as gsettings prints it: 'text' or 8080.
std::optional<std::string> gsettingsValue(const std::string& printed)
{
    // For example "'manual'\n" becomes manual and "8080\n" becomes 8080. The size check keeps a
    // lone quote from counting as both the opening and the closing one.
    std::string text = printed;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'')
        return text.substr(1, text.size() - 2);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

// The standard output of a short program, or nothing when it cannot run, fails or outlives `timeout`.
std::optional<std::string> output(const std::vector<std::string>& argv, std::chrono::milliseconds timeout)
{
    auto spawned = spawn(argv, processEnvironment(), {}, false);
    if (!std::holds_alternative<Child>(spawned))
        return std::nullopt;
    Child child = std::get<Child>(spawned);
    // One deadline covers both reading the output and waiting for the exit.
    auto deadline = Clock::now() + timeout;
    std::string text;
    bool complete = false;
    char buffer[4096];
    // Success needs an end of file within the loop. Output that reaches 65536 bytes first leaves
    // `complete` false, and the result is nothing instead of a cut text.
    while (text.size() < 65536) {
        pollfd wait { child.output, POLLIN, 0 };
        int ready = ::poll(&wait, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        ssize_t n = ::read(child.output, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            complete = n == 0;
            break;
        }
        text.append(buffer, std::size_t(n));
    }
    // -1 stands for "no exit status collected yet" and decides below who cleans up.
    int status = -1;
    if (complete) {
        // End of file only means that the output was closed; the process may need a moment longer
        // to exit, so its status is polled until the shared deadline.
        while (Clock::now() < deadline) {
            pid_t done = ::waitpid(child.pid, &status, WNOHANG);
            if (done == child.pid)
                break;
            status = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Without a status the child may still be running, so finishChild() ends it and closes the
    // pipe. With one it is already reaped and only the pipe is left to close.
    if (status == -1)
        finishChild(child, std::chrono::milliseconds(200));
    else
        ::close(child.output);
    // Death by a signal fails just like a non-zero exit code, even when the output was complete.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return text;
}

// Takes the first match in PATH order. Empty and relative entries are skipped, so the result does
// not depend on the current folder; an unset PATH falls back to the two standard folders.
std::optional<std::string> onPath(const std::string& name)
{
    const char* value = std::getenv("PATH");
    std::string_view dirs = value ? value : "/usr/bin:/bin";
    while (!dirs.empty()) {
        auto colon = dirs.find(':');
        std::string_view dir = dirs.substr(0, colon);
        // Drops the entry just taken: "/usr/local/bin:/usr/bin" leaves "/usr/bin", and the last
        // entry leaves an empty view, which ends the loop.
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
        if (dir.empty() || dir.front() != '/')
            continue;
        std::string candidate = std::string(dir) + "/" + name;
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

} // namespace

// Picks one window as the main reading and puts the other into `others`. Nothing comes back when
// neither "primary" nor "secondary" holds a usable percentage.
std::optional<QuotaSnapshot> parse(
    const nlohmann::json& limits, bool camel, const QDateTime& asOf, const QString& source)
{
    if (!limits.is_object())
        return std::nullopt;
    std::vector<QuotaWindow> windows;
    for (const char* key : { "primary", "secondary" }) {
        if (auto w = window(limits, key, camel))
            windows.push_back(*w);
    }
    if (windows.empty())
        return std::nullopt;
    // 10080 minutes are seven days (7 × 24 × 60). Without such a window the longest one wins: of
    // 300 and 1440 minutes, the latter. An unknown length counts as 0, and on a tie the earlier
    // window, "primary" before "secondary", stays.
    auto main = std::find_if(windows.begin(), windows.end(), [](const QuotaWindow& w) { return w.minutes == 10080; });
    if (main == windows.end()) {
        main = windows.begin();
        for (auto it = windows.begin(); it != windows.end(); ++it) {
            if (it->minutes.value_or(0) > main->minutes.value_or(0))
                main = it;
        }
    }

    QuotaSnapshot s;
    s.provider = ProviderID::codex;
    // The dereference relies on window(), which has already refused percentages that
    // roundedQuotaPercent cannot turn into a whole number.
    s.percent = *roundedQuotaPercent(main->usedPercent);
    s.percentExact = main->usedPercent;
    s.planName = QStringLiteral("—");
    // Only the first letter is raised, so "plus" becomes "Plus". The dash stays when the limits
    // name no plan.
    if (auto plan = records::textAt(limits, camel ? "planType" : "plan_type")) {
        s.planName = QString::fromUtf8(plan->data(), qsizetype(plan->size()));
        if (!s.planName.isEmpty())
            s.planName = s.planName.left(1).toUpper() + s.planName.mid(1);
    }
    s.resetDate = main->resetsAt;
    s.windowMinutes = main->minutes;
    s.asOf = asOf;
    s.source = source;
    const QuotaWindow chosen = *main;
    // Windows are compared by value, so a second window equal to the chosen one is not listed
    // again.
    for (const QuotaWindow& w : windows) {
        if (!(w == chosen))
            s.others.push_back(w);
    }
    return s;
}

// Looks up the texts and the locale together. CodexQuotaReader::read calls this before it queues
// the job, and the worker uses the copy.
Texts Texts::current()
{
    Texts t;
    t.noAnswer = L(QStringLiteral("codex app-server 没有回答"));
    t.readFailed = L(QStringLiteral("读取失败"));
    t.noWindow = L(QStringLiteral("Codex 没给出额度窗口"));
    t.liveSource = L(QStringLiteral("Codex 自带的 app-server（account/rateLimits/read）"));
    t.logSource = L(QStringLiteral("Codex 会话记录（~/.codex/sessions）"));
    t.commandMissing = L(QStringLiteral("没找到 codex 命令"));
    t.periodEnded = L(QStringLiteral("Codex 上次记录的额度周期已经结束，等它下次运行后更新"));
    t.liveFailedPattern = L(QStringLiteral("实时读取失败：%@"));
    t.locale = L10n::locale();
    return t;
}

// Names the logs as the source and appends why the live read failed, so a fallback reading can be
// told from a live one.
QString Texts::logSourceAfter(const QString& liveFailure) const
{
    return logSource + QStringLiteral(" · ") + TextTemplate::fill(liveFailedPattern, { liveFailure }, locale);
}

LiveResult live(const std::string& binary, const LiveLimits& limits, const Texts& texts)
{
    return live(binary, limits, texts, proxyEnvironment());
}

LiveResult live(
    const std::string& binary, const LiveLimits& limits, const Texts& texts, const EnvironmentMap& environment)
{
    // Must exist before the first send() and last until the final one: a child that exits early
    // would otherwise raise the pipe signal on this thread.
    PipeSignalBlock block;
    auto spawned = spawn({ binary, "app-server" }, environment, QDir::tempPath().toStdString(), true);
    if (!std::holds_alternative<Child>(spawned))
        return ReadError { QString::fromLocal8Bit(std::strerror(std::get<int>(spawned))) };
    Child child = std::get<Child>(spawned);
    // Set once for the whole exchange, so a child that keeps sending unrelated lines cannot extend
    // it.
    auto deadline = Clock::now() + limits.watchdog;

    send(child.input,
        compact(Json { { "jsonrpc", "2.0" }, { "id", 0 }, { "method", "initialize" },
            { "params",
                { { "clientInfo", { { "name", "tarnlight" }, { "title", "tarnlight" }, { "version", "1.0" } } } } } }));

    // Timeout, closed output, read error and an overlong line all end in this same answer.
    const LiveResult noAnswer = ReadError { texts.noAnswer };
    std::optional<LiveResult> result;
    std::string buffer;
    bool requested = false;
    std::vector<char> chunk(64 * 1024);
    while (!result) {
        pollfd wait { child.output, POLLIN, 0 };
        int ready = ::poll(&wait, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            // The watchdog: the whole exchange took too long.
            result = noAnswer;
            break;
        }
        ssize_t n = ::read(child.output, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            result = noAnswer;
            break;
        }
        // A read may end inside a line or bring several. With `{"id":0}`, a newline and `{"id"` in
        // the buffer, the first part is handled and the rest waits for the next chunk.
        buffer.append(chunk.data(), std::size_t(n));
        std::size_t start = 0;
        for (std::size_t end; !result && (end = buffer.find('\n', start)) != std::string::npos; start = end + 1)
            result = handleLine(std::string_view(buffer).substr(start, end - start), child.input, requested, texts);
        // Handled lines are removed first, so the cap applies only to the unfinished line and not
        // to the amount of traffic.
        buffer.erase(0, start);
        if (!result && buffer.size() > limits.lineCap)
            result = noAnswer;
    }
    // Each way out of the loop leads here, so the child is reaped and its pipes closed whether or
    // not it answered.
    finishChild(child, limits.termGrace);
    return *result;
}

std::optional<QuotaSnapshot> newestLogged(const std::string& home, const Texts& texts)
{
    WorkLogFiles::WalkRule rule;
    rule.maxDepth = WorkLogFiles::WalkRule::anyDepth;
    rule.skipSubagents = false;
    // The name must be longer than the suffix, so a file called just ".jsonl" is not taken.
    rule.wanted = [](std::string_view name) { return name.size() > 6 && name.substr(name.size() - 6) == ".jsonl"; };
    std::vector<WorkLogFiles::LogFile> files
        = WorkLogFiles::walk(home + "/.codex/sessions", rule, -std::numeric_limits<double>::infinity());
    // Newest first, before the list is cut to `logFiles`; the order also decides which file's
    // limits win.
    std::stable_sort(files.begin(), files.end(),
        [](const WorkLogFiles::LogFile& a, const WorkLogFiles::LogFile& b) { return a.updated > b.updated; });
    if (files.size() > logFiles)
        files.resize(logFiles);

    const QString& source = texts.logSource;
    for (const WorkLogFiles::LogFile& file : files) {
        // Whole lines and whole characters only: a window that starts inside a line or a character loses that
        // line, not the file.
        std::optional<std::string> text = WorkLogFiles::tailText(file.path, logWindow);
        if (!text)
            continue;
        // Walks the lines from last to first. For "a\nb\n" it sees an empty line, then "b", then
        // "a", so the latest entry in the file is met first.
        std::string_view rest = *text;
        while (!rest.empty()) {
            auto cut = rest.rfind('\n', rest.size() - 1);
            std::string_view line;
            if (cut == std::string_view::npos) {
                line = rest;
                rest = {};
            } else {
                line = rest.substr(cut + 1);
                rest = rest.substr(0, cut);
            }
            // A cheap text search that spares parsing the many lines without limits. It matches
            // only this exact spelling, without a space after the colon.
            if (line.find("\"rate_limits\":{") == std::string_view::npos)
                continue;
            auto json = records::parseJson(line);
            if (!json || !json->is_object())
                continue;
            auto payload = json->find("payload");
            if (payload == json->end() || !payload->is_object())
                continue;
            auto limits = payload->find("rate_limits");
            if (limits == payload->end() || !limits->is_object())
                continue;
            // A reading without a legible time is skipped, because its age could not be shown.
            auto stamp = records::textAt(*json, "timestamp");
            std::optional<double> when = stamp ? InternetTime::read(*stamp) : std::nullopt;
            if (!when)
                continue;
            // The first usable reading ends the search; limits without a valid window let it go on
            // to older lines and files.
            if (auto snapshot = parse(*limits, false, fromSeconds(*when), source))
                return snapshot;
        }
    }
    return std::nullopt;
}

// Decides whether a text may stand as the host in a proxy variable. It checks the form only and
// looks nothing up. The limits of 253 for the name and 63 for each label are those of DNS.
bool isProxyHost(std::string_view host)
{
    if (host.empty() || host.size() > 253)
        return false;
    // inet_pton needs a terminated string, which a view does not promise.
    std::string text(host);
    in6_addr v6;
    if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1)
        return true;
    // Host names and IPv4 literals: dot-separated labels of letters, digits and inner hyphens.
    std::size_t start = 0;
    // Checks one label per round: "proxy.local" gives "proxy" and "local". Two dots in a row, or
    // one at either end, give an empty label and fail.
    for (;;) {
        std::size_t dot = text.find('.', start);
        std::string_view label
            = std::string_view(text).substr(start, dot == std::string::npos ? text.npos : dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (char c : label) {
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'))
                return false;
        }
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    // All-digit names are IPv4 literals, and must be real ones.
    if (text.find_first_not_of("0123456789.") == std::string::npos) {
        // inet_pton wants four parts of at most 255 each, so "1.2.3" is refused although its
        // labels are well formed.
        in_addr v4;
        return ::inet_pton(AF_INET, text.c_str(), &v4) == 1;
    }
    return true;
}

// Nothing means the settings could not be read; a proxy with `enabled` false means they were read
// but the mode is not "manual". proxyEnvironment() adds no variables in either case.
std::optional<SystemProxy> gnomeProxy()
{
    auto gsettings = onPath("gsettings");
    if (!gsettings)
        return std::nullopt;
    constexpr std::chrono::milliseconds timeout(2000);
    auto mode = output({ *gsettings, "get", "org.gnome.system.proxy", "mode" }, timeout);
    if (!mode)
        return std::nullopt;
    SystemProxy proxy;
    proxy.enabled = gsettingsValue(*mode) == "manual";
    if (!proxy.enabled)
        return proxy;
    auto host = output({ *gsettings, "get", "org.gnome.system.proxy.https", "host" }, timeout);
    auto port = output({ *gsettings, "get", "org.gnome.system.proxy.https", "port" }, timeout);
    if (!host || !port)
        return std::nullopt;
    proxy.host = gsettingsValue(*host);
    std::string digits = gsettingsValue(*port).value_or("");
    // At most 11 digits reach stoll, which therefore cannot overflow. Other texts leave the port
    // unset; the range 1 to 65535 is checked by proxyEnvironment().
    if (!digits.empty() && digits.size() < 12 && digits.find_first_not_of("0123456789") == std::string::npos)
        proxy.port = std::stoll(digits);
    return proxy;
}

EnvironmentMap processEnvironment()
{
    EnvironmentMap environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        // Split at the first equals sign, so "A=b=c" gives the name "A" and the value "b=c".
        // Entries without a name are skipped, and emplace keeps the first of two entries with the
        // same name.
        std::string_view variable = *entry;
        auto equals = variable.find('=');
        if (equals == std::string_view::npos || equals == 0)
            continue;
        environment.emplace(std::string(variable.substr(0, equals)), std::string(variable.substr(equals + 1)));
    }
    return environment;
}

EnvironmentMap proxyEnvironment()
{
    return proxyEnvironment(processEnvironment(), gnomeProxy);
}

// Adds a proxy only when the environment names none for HTTPS. A variable that is present counts
// even when empty, and then `source` is not asked at all.
EnvironmentMap proxyEnvironment(EnvironmentMap environment, const ProxySource& source)
{
    if (environment.count("HTTPS_PROXY") || environment.count("https_proxy"))
        return environment;
    std::optional<SystemProxy> proxy = source ? source() : std::nullopt;
    if (!proxy || !proxy->enabled || !proxy->host || !proxy->port)
        return environment;
    // Anything but a host and a port would make a malformed variable that the child might read as another
    // address: the environment stays as it is.
    if (!isProxyHost(*proxy->host) || *proxy->port < 1 || *proxy->port > 65535)
        return environment;
    std::string host = *proxy->host;
    // An IPv6 literal contains colons itself, so it needs brackets to be told from the port: "::1"
    // with port 8080 becomes "[::1]:8080".
    if (host.find(':') != std::string::npos)
        host = "[" + host + "]";
    std::string address = "http://" + host + ":" + std::to_string(*proxy->port);
    environment["HTTPS_PROXY"] = address;
    environment["HTTP_PROXY"] = address;
    return environment;
}

}

// Both entries are functions, so the command and the home folder are looked up anew for each read
// and can be replaced one by one.
CodexQuotaReader::Environment CodexQuotaReader::Environment::standard()
{
    Environment env;
    env.binary = []() -> std::optional<std::string> {
        auto found = ProviderDetector::shared().binary(ProviderID::codex);
        return found ? std::optional<std::string>(found->toStdString()) : std::nullopt;
    };
    env.home = SessionPaths::home;
    return env;
}

CodexQuotaReader::CodexQuotaReader(Environment environment)
    : m_env(std::move(environment))
{
    // Fills in whichever function the caller left empty, since read() calls both without checking
    // them.
    Environment standard = Environment::standard();
    if (!m_env.binary)
        m_env.binary = standard.binary;
    if (!m_env.home)
        m_env.home = standard.home;
}

// Blocks on the child and on files, so it belongs on a worker thread. A live snapshot wins; the
// logs are searched when there is no command or the live read failed.
QuotaResult CodexQuotaReader::readBlocking(const std::optional<std::string>& binary, const std::string& home,
    double now, const CodexReader::LiveLimits& limits, const CodexReader::Texts& texts)
{
    QString liveFailure = texts.commandMissing;
    if (binary) {
        CodexReader::LiveResult live = CodexReader::live(*binary, limits, texts);
        if (auto* snapshot = std::get_if<QuotaSnapshot>(&live))
            return std::move(*snapshot);
        liveFailure = std::get<CodexReader::ReadError>(live).text;
    }
    std::optional<QuotaSnapshot> logged = CodexReader::newestLogged(home, texts);
    // With no logged reading either, the reason of the live failure is what the user gets to see.
    if (!logged)
        return QuotaFailure::message(liveFailure);
    // Compared in whole milliseconds: with `now` at 1000.5 s, a reset at 1000 s has passed, while
    // one at exactly 1000.5 s has not. A reading without a reset date is never treated as expired.
    if (logged->resetDate && logged->resetDate->toMSecsSinceEpoch() < std::llround(now * 1000))
        return QuotaFailure::expired(texts.periodEnded);
    logged->source = texts.logSourceAfter(liveFailure);
    return std::move(*logged);
}

QThreadPool& CodexQuotaReader::pool()
{
    // Its threads never expire: a read every few minutes would otherwise pay for a new thread on the main
    // thread each time. Never destroyed, so leaving the program never waits for a stalled child.
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setExpiryTimeout(-1);
        // At most four reads run at once; further ones wait in the pool's queue, so a stalled
        // child holds up one thread and not the rest.
        made->setMaxThreadCount(4);
        return made;
    }();
    return *pool;
}

void CodexQuotaReader::read(QuotaClient& client, QuotaAnswer answer)
{
    std::optional<std::string> binary = m_env.binary();
    // A missing command alone does not end the read: if the client still lists Codex as installed,
    // the job runs without a binary and searches the logs. Otherwise the answer comes at once on
    // the calling thread.
    if (!binary) {
        auto installs = client.installs();
        auto found = installs.find(ProviderID::codex);
        if (found == installs.end() || !found->second.installed) {
            answer(QuotaFailure::notInstalled());
            return;
        }
    }
    // Everything the job needs is copied into locals, and the lambda does not capture `this`, so
    // the job does not depend on the reader or the client still existing.
    std::string home = m_env.home();
    std::function<double()> clock = client.clock();
    CodexReader::LiveLimits limits = m_env.limits;
    CodexReader::Texts texts = CodexReader::Texts::current();
    // The read blocks on a child process and on files for up to the watchdog's time: never on the main thread.
    pool().start([binary, home, clock, limits, texts, answer] {
        // Runs on a pool thread, and so do clock() and answer(); the callback must be able to cope
        // with being called there.
        QuotaResult result = readBlocking(binary, home, clock(), limits, texts);
        answer(std::move(result));
    });
}
