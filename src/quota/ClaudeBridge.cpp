/*
 * Reads the quota figures Claude Code leaves in a JSON file, checks whether its settings name our
 * status line program, and starts Claude Code in a terminal through a generated script.
 * ClaudeReader::read() joins the first two: it checks the install, then the setup, then loads the
 * file, lets parse() build a snapshot and rejects one whose period has ended. openInTerminal()
 * stands apart, writing the text from launcherText() and handing its path to a terminal. No state
 * is kept here, so settings and quota are read afresh on each call.
 */
#include "quota/ClaudeBridge.h"

#include "foundation/L10n.h"
#include "quota/QuotaClient.h"
#include "records/AgentFolders.h"
#include "records/ExecutableFile.h"
#include "records/JsonCodec.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"
#include "widgets/WidgetHost.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTimeZone>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ClaudeBridge {

namespace {

// Looked for anywhere in the configured command, so a full path before it or arguments after it
// still match.
const char* const ourProgram = "tarnlight-statusline";

// Unreadable, unparsable and non-object files all come back as nothing, so callers can use find()
// on a result without checking its type.
std::optional<records::Json> readObject(const std::string& path)
{
    auto bytes = readWholeFile(path, settingsFileCap);
    if (!bytes)
        return std::nullopt;
    auto json = records::parseJson(*bytes);
    if (!json || !json->is_object())
        return std::nullopt;
    return json;
}

// The "statusLine" object of Claude Code's settings; nothing when the settings cannot be read or have none.
std::optional<records::Json> statusLine()
{
    auto settings = readObject(configDir() + "/settings.json");
    if (!settings)
        return std::nullopt;
    auto it = settings->find("statusLine");
    if (it == settings->end() || !it->is_object())
        return std::nullopt;
    return *it;
}

// Rounded to the millisecond: 1700000000.5 becomes 1700000000500.
QDateTime fromSeconds(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000), Qt::UTC);
}

// A finite number of seconds a date can hold; anything else counts as absent.
std::optional<double> secondsAt(const records::Json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    double value = it->get<double>();
    // 1e13 seconds are 1e16 milliseconds, which still fit the 64-bit integer fromSeconds() rounds
    // into.
    if (!std::isfinite(value) || std::fabs(value) > 1e13)
        return std::nullopt;
    return value;
}

// The percentage is required, the reset time is not: without a usable "resets_at" the window still
// counts, only with no reset date. The length comes from the caller, not from the file.
std::optional<QuotaWindow> window(const records::Json& limits, const char* key, int minutes)
{
    auto it = limits.find(key);
    if (it == limits.end() || !it->is_object())
        return std::nullopt;
    auto used = it->find("used_percentage");
    if (used == it->end() || !used->is_number())
        return std::nullopt;
    QuotaWindow w;
    w.usedPercent = used->get<double>();
    // A percentage no whole number can hold is damage, not a reading.
    if (!roundedQuotaPercent(w.usedPercent))
        return std::nullopt;
    w.minutes = minutes;
    if (auto reset = secondsAt(*it, "resets_at"))
        w.resetsAt = fromSeconds(*reset);
    return w;
}

// A home path or login shell may hold any character; inside single quotes only the quote itself needs care.
std::string singleQuoted(const std::string& text)
{
    // A quote closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

void log(const QString& line)
{
    WidgetHost::log(line);
}

}

std::string configDir()
{
    return AgentFolders::claudeConfigDir();
}

std::string quotaFile()
{
    return SessionPaths::root() + "/providers/claude.json";
}

// Settings that cannot be read count as not installed.
bool installed()
{
    auto line = statusLine();
    if (!line)
        return false;
    auto command = records::textAt(*line, "command");
    return command && command->find(ourProgram) != std::string_view::npos;
}

// Nothing means no status line was found or it is ours; an empty string means there is one without
// a command text; otherwise the result is the other program's command.
std::optional<QString> otherStatusLine()
{
    auto line = statusLine();
    if (!line)
        return std::nullopt;
    auto command = records::textAt(*line, "command");
    if (!command)
        return QString();
    if (command->find(ourProgram) != std::string_view::npos)
        return std::nullopt;
    return QString::fromUtf8(command->data(), qsizetype(command->size()));
}

std::optional<QuotaSnapshot> parse(const nlohmann::json& file)
{
    if (!file.is_object())
        return std::nullopt;
    auto limits = file.find("rate_limits");
    if (limits == file.end() || !limits->is_object())
        return std::nullopt;
    // Lengths in minutes: 7 × 24 × 60 = 10080 and 5 × 60 = 300.
    std::optional<QuotaWindow> sevenDay = window(*limits, "seven_day", 10080);
    std::optional<QuotaWindow> fiveHour = window(*limits, "five_hour", 300);
    // The seven-day window leads when the file has it, and the five-hour one stands in otherwise.
    const std::optional<QuotaWindow>& main = sevenDay ? sevenDay : fiveHour;
    if (!main)
        return std::nullopt;

    QuotaSnapshot s;
    s.provider = ProviderID::claude;
    // Dereferenced without a check because window() has already dropped percentages that cannot be
    // rounded.
    s.percent = *roundedQuotaPercent(main->usedPercent);
    s.percentExact = main->usedPercent;
    s.planName = QStringLiteral("Claude Pro/Max");
    s.resetDate = main->resetsAt;
    s.windowMinutes = main->minutes;
    // Without a capture time the numbers are of unknown age: the most distant past makes them stale at once.
    if (auto captured = secondsAt(file, "captured_at"))
        s.asOf = fromSeconds(*captured);
    else
        s.asOf = QDateTime(QDate(-4713, 1, 2), QTime(0, 0), Qt::UTC);
    s.source = L(QStringLiteral("Claude Code 状态栏数据（rate_limits）"));
    // Whatever is not the main window goes into `others`: with both present that is the five-hour
    // one, with a single window nothing.
    for (const std::optional<QuotaWindow>& w : { sevenDay, fiveHour }) {
        if (w && !(*w == *main))
            s.others.push_back(*w);
    }
    return s;
}

LauncherEnvironment LauncherEnvironment::standard()
{
    LauncherEnvironment env;
    env.home = SessionPaths::home();
    // Stays in place when the account has no entry or its shell is empty, relative, or holds a
    // space or line break.
    env.loginShell = "/bin/sh";
    // Taken from the account database, not from $SHELL. The entry lives in storage a later lookup
    // may overwrite, hence the copy into a string.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_shell) {
        std::string shell = pw->pw_shell;
        // The shell becomes the script's first line: only an absolute path on one line can stand there.
        if (!shell.empty() && shell.front() == '/' && shell.find_first_of("\n\r ") == std::string::npos)
            env.loginShell = shell;
    }
    env.isExecutable = isExecutableFile;
    return env;
}

// In order of preference: launcherText() takes the first that is executable.
std::vector<std::string> commandCandidates(const std::string& home)
{
    return { home + "/.local/bin/claude", home + "/.claude/local/claude", "/home/linuxbrew/.linuxbrew/bin/claude",
        "/usr/local/bin/claude" };
}

std::string launcherText(const LauncherEnvironment& environment)
{
    // With no candidate found, or no isExecutable to ask, the bare name is left for the login
    // shell to find on its PATH.
    std::string command = "claude";
    for (const std::string& candidate : commandCandidates(environment.home)) {
        if (environment.isExecutable && environment.isExecutable(candidate)) {
            command = singleQuoted(candidate);
            break;
        }
    }
    std::string shell = environment.loginShell.empty() ? std::string("/bin/sh") : environment.loginShell;
    // "-l" makes it a login shell, so the user's profile sets up the environment first. With
    // /bin/bash and a hit in /home/u, the script starts "#!/bin/bash -l" and ends with
    // '/home/u/.local/bin/claude'.
    return "#!" + shell
        + " -l\n"
          "# tarnlight: Claude Code reports its quota through the status line of a terminal session.\n"
          "cd ~\n"
        + command + "\n";
}

std::string launcherPath()
{
    return SessionPaths::root() + "/run/open-claude.command";
}

// Each outcome goes to the log only; the caller gets no result and the terminal is not waited for.
void openInTerminal(const LauncherEnvironment& environment)
{
    const std::string path = launcherPath();
    const std::string folder = SessionPaths::root() + "/run";
    auto failed = [](int error) {
        log(QStringLiteral("claude terminal: could not write launcher (") + QString::fromLocal8Bit(std::strerror(error))
            + QStringLiteral(")"));
    };
    // Cleared so that an old error is not blamed on this write; if the helpers fail without
    // setting errno, EIO is reported instead.
    errno = 0;
    if (!makeFolders(folder) || !writeFileAtomically(path, launcherText(environment))) {
        failed(errno ? errno : EIO);
        return;
    }
    // The terminal is given the script itself as the command to run, so the file needs its execute
    // bits.
    if (::chmod(path.c_str(), 0755) != 0) {
        failed(errno);
        return;
    }

    const QString terminal = QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
    if (terminal.isEmpty()) {
        // Opening the script with its default application would show it in an editor, not run it.
        log(QStringLiteral("claude terminal open failed: x-terminal-emulator not found"));
        return;
    }
    // startDetached() leaves the terminal running on its own, so it outlives this local object and
    // our program too.
    QProcess process;
    process.setProgram(terminal);
    // The path is an argument of its own with no shell in between, so spaces in it need no quoting
    // here.
    process.setArguments({ QStringLiteral("-e"), QString::fromStdString(path) });
    process.setWorkingDirectory(QString::fromStdString(environment.home));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // Success means the terminal was started, not that the script ran in it.
    if (process.startDetached())
        log(QStringLiteral("claude terminal open ok"));
    else
        log(QStringLiteral("claude terminal open failed: ") + process.errorString());
}

}

// Calls `answer` once on whichever path is taken. The checks run from the earliest missing step to
// the latest, so the user is told what to do first: install, set up, wait for data.
void ClaudeReader::read(QuotaClient& client, QuotaAnswer answer)
{
    auto installs = client.installs();
    auto found = installs.find(ProviderID::claude);
    if (found == installs.end() || !found->second.installed) {
        answer(QuotaFailure::notInstalled());
        return;
    }
    if (!ClaudeBridge::installed()) {
        answer(QuotaFailure::needsSetup());
        return;
    }
    std::optional<records::Json> file;
    if (auto bytes = readWholeFile(ClaudeBridge::quotaFile(), ClaudeBridge::settingsFileCap))
        file = records::parseJson(*bytes);
    // A missing, unreadable or damaged file gets the same answer, since the next reply should
    // bring a new one.
    if (!file || !file->is_object()) {
        answer(QuotaFailure::message(L(QStringLiteral("已接入，等 Claude Code 下一次回复后就有数据"))));
        return;
    }
    std::optional<QuotaSnapshot> snapshot = ClaudeBridge::parse(*file);
    if (!snapshot) {
        answer(QuotaFailure::message(L(QStringLiteral("Claude Code 没给出额度（API Key 登录没有订阅额度）"))));
        return;
    }
    // Compared in milliseconds: a reset at 1000 s is 1000000, so at 1000.4 s (1000400) the period
    // is over. A snapshot with no reset date is passed on, as its end is unknown.
    if (snapshot->resetDate && snapshot->resetDate->toMSecsSinceEpoch() < std::llround(client.now() * 1000)) {
        answer(QuotaFailure::expired(L(QStringLiteral("Claude Code 上次记录的额度周期已经结束，等它下次回复后更新"))));
        return;
    }
    answer(std::move(*snapshot));
}
