#pragma once

#include "foundation/QuotaRecords.h"
#include "quota/QuotaReader.h"

#include <QLocale>
#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <variant>

class QThreadPool;

// Codex's subscription quota: live from its app server (a child process spoken to in line-delimited
// JSON-RPC), else from the newest rate-limit record Codex wrote into its own session logs. Nothing is
// kept between reads.
namespace CodexReader {

struct ReadError {
    QString text;
};

// The user-visible texts of a read, looked up on the main thread before the read leaves it: the language
// tables are the main thread's.
struct Texts {
    QString noAnswer;
    QString readFailed;
    QString noWindow;
    QString liveSource;
    QString logSource;
    QString commandMissing;
    QString periodEnded;
    QString liveFailedPattern;
    QLocale locale;

    static Texts current();
    // The log source with the live failure appended.
    QString logSourceAfter(const QString& liveFailure) const;
};
using LiveResult = std::variant<QuotaSnapshot, ReadError>;

// A child process's environment, name to value.
using EnvironmentMap = std::map<std::string, std::string>;

// The bounds of one live read.
struct LiveLimits {
    // The whole exchange, from launch to answer.
    std::chrono::milliseconds watchdog { 25000 };
    // How long a child may take to end after SIGTERM before its group is killed.
    std::chrono::milliseconds termGrace { 2000 };
    // Output without a line feed beyond this is no answer.
    std::size_t lineCap = 4 * 1024 * 1024;
};

// Runs `binary app-server` and asks for the rate limits. Blocks until the exchange ends; never call it on
// the main thread. The child and everything it started are ended and reaped before it returns.
LiveResult live(const std::string& binary, const LiveLimits& limits, const Texts& texts);
LiveResult live(
    const std::string& binary, const LiveLimits& limits, const Texts& texts, const EnvironmentMap& environment);

// The newest usable rate-limit record of ~/.codex/sessions under `home`: the 12 newest logs, the last
// MiB of each.
std::optional<QuotaSnapshot> newestLogged(const std::string& home, const Texts& texts);

// A rate-limits object (camel-case from the app server, snake-case from the logs) to a snapshot whose main
// window is the weekly one when there is one.
std::optional<QuotaSnapshot> parse(
    const nlohmann::json& limits, bool camel, const QDateTime& asOf, const QString& source);

// The system's HTTPS proxy as the desktop states it.
struct SystemProxy {
    bool enabled = false;
    std::optional<std::string> host;
    std::optional<long long> port;
};
// Nothing when the settings cannot be read.
using ProxySource = std::function<std::optional<SystemProxy>()>;
// GNOME's org.gnome.system.proxy through the gsettings program (2 s at most).
std::optional<SystemProxy> gnomeProxy();

// Whether `host` can stand in a proxy address: a host name or an IP literal, nothing else.
bool isProxyHost(std::string_view host);

// The process environment, with the system's HTTPS proxy as HTTPS_PROXY and HTTP_PROXY when the environment
// names none.
EnvironmentMap proxyEnvironment();
EnvironmentMap proxyEnvironment(EnvironmentMap environment, const ProxySource& source);
EnvironmentMap processEnvironment();

}

// The Codex branch of a quota refresh: the live read and the log fallback run on a worker thread.
class CodexQuotaReader final : public QuotaReader {
public:
    struct Environment {
        // The Codex executable; nothing when none was found.
        std::function<std::optional<std::string>()> binary;
        std::function<std::string()> home;
        CodexReader::LiveLimits limits;

        // The provider detector's find and the user's home.
        static Environment standard();
    };

    explicit CodexQuotaReader(Environment environment = Environment::standard());

    // refreshCodex.
    void read(QuotaClient& client, QuotaAnswer answer) override;

    // The whole read behind the branch, for a found executable or none; blocks.
    static QuotaResult readBlocking(const std::optional<std::string>& binary, const std::string& home, double now,
        const CodexReader::LiveLimits& limits, const CodexReader::Texts& texts);

    // Where the reads run; shared by every Codex reader.
    static QThreadPool& pool();

private:
    Environment m_env;
};
