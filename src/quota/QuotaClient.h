#pragma once

#include "foundation/QuotaRecords.h"
#include "quota/QuotaReader.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// The quota of one provider at a time: reads when its owners ask, keeps the last good numbers through
// temporary failures, and drops answers that belong to a provider it no longer reads (a generation
// counter, raised by every switch). It never schedules reads itself. Main thread only.
class QuotaClient : public QObject {
public:
    // A snapshot older than this when it is applied is shown as stale.
    static constexpr double staleAfterSeconds = 21600;
    static constexpr int requestTimeoutMs = 20000;
    static constexpr int resourceTimeoutMs = 25000;

    struct Environment {
        // Seconds since boot.
        std::function<double()> uptime;
        // Seconds since 1970.
        std::function<double()> wallClock;
        // Which providers are installed.
        ProviderDetection detection;
        std::shared_ptr<const QuotaReaders> readers;
        // The HTTP session's limits: without a byte for `requestTimeoutMs`, and for the whole exchange.
        int requestTimeoutMs = QuotaClient::requestTimeoutMs;
        int resourceTimeoutMs = QuotaClient::resourceTimeoutMs;

        // The monotonic and system clocks, the shared provider detector and the program's readers.
        static Environment standard();
    };

    // A snapshot older than this when it is applied is shown as stale.

    explicit QuotaClient(ProviderID provider, Environment environment = Environment::standard());
    ~QuotaClient() override;

    ProviderID provider() const { return m_provider; }
    const std::optional<QuotaSnapshot>& snapshot() const { return m_snapshot; }
    bool stale() const { return m_stale; }
    const QuotaState& state() const { return m_state; }
    // Wall-clock time at which the last read started.
    const std::optional<QDateTime>& lastAttempt() const { return m_lastAttempt; }
    int generation() const { return m_generation; }
    // A Codex read is running in the background.
    bool busy() const { return m_busy; }
    // Uptime at which the last read started; minus infinity before the first, so a new client is due.
    double lastRefresh() const { return m_lastRefresh; }

    // Called after every change of the snapshot, `stale` or the state. The owner may replace it at any time.
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

    // Switches to another provider and reads it; the current provider changes nothing.
    void setProvider(ProviderID provider);
    // Starts a read now.
    void refresh();
    // What a line without numbers shows, by state.
    QString noteForMissing() const;

    // The readers' view of the world: which providers are installed, and the wall clock (seconds since
    // 1970) their expiry tests compare with.
    std::map<ProviderID, ProviderInstall> installs() const;
    double now() const { return m_env.wallClock(); }
    const std::function<double()>& clock() const { return m_env.wallClock; }

    // Applies a reader's result; dropped when `generation` is not the current one.
    void finish(int generation, QuotaResult result);

    // The client's own HTTP session: in-memory cookies, no disk cache.
    QNetworkAccessManager& session();
    // A GET through the session, ended after 20 s without data and after 25 s in all.
    QNetworkReply* get(QNetworkRequest request);

private:
    void changed();
    void clearWithState(QuotaState state);

    Environment m_env;
    ProviderID m_provider;
    std::optional<QuotaSnapshot> m_snapshot;
    bool m_stale = false;
    QuotaState m_state;
    std::optional<QDateTime> m_lastAttempt;
    std::function<void()> m_onChange;
    QNetworkAccessManager* m_session = nullptr;
    int m_generation = 0;
    bool m_busy = false;
    double m_lastRefresh;

    struct NoteMemo {
        QuotaState::Kind kind;
        ProviderID provider;
        quint64 revision;
        QString text;
    };
    mutable std::optional<NoteMemo> m_note;
};
