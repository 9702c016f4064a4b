#include "quota/QuotaClient.h"

#include "foundation/L10n.h"
#include "quota/ProviderDetector.h"
#include "records/MonotonicClock.h"
#include "records/WallClock.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <cmath>
#include <limits>

QuotaClient::Environment QuotaClient::Environment::standard()
{
    Environment env;
    env.uptime = monotonicNow;
    env.wallClock = wallNow;
    env.detection = [] { return ProviderDetector::shared().all(); };
    env.readers = QuotaReaders::standard();
    return env;
}

QuotaClient::QuotaClient(ProviderID provider, Environment environment)
    : m_env(std::move(environment))
    , m_provider(provider)
    , m_lastRefresh(-std::numeric_limits<double>::infinity())
{
    if (!m_env.uptime)
        m_env.uptime = monotonicNow;
    if (!m_env.wallClock)
        m_env.wallClock = wallNow;
    if (!m_env.readers)
        m_env.readers = std::make_shared<QuotaReaders>();
    // A manager of its own keeps cookies in memory only and has no disk cache unless one is set.
    m_session = new QNetworkAccessManager(this);
}

QuotaClient::~QuotaClient() = default;

QNetworkAccessManager& QuotaClient::session()
{
    return *m_session;
}

QNetworkReply* QuotaClient::get(QNetworkRequest request)
{
    request.setTransferTimeout(m_env.requestTimeoutMs);
    QNetworkReply* reply = m_session->get(request);
    // The transfer time-out restarts with every byte; this bounds the whole exchange.
    QTimer::singleShot(m_env.resourceTimeoutMs, reply, [reply] {
        if (reply->isRunning())
            reply->abort();
    });
    return reply;
}

void QuotaClient::changed()
{
    if (m_onChange)
        m_onChange();
}

void QuotaClient::clearWithState(QuotaState state)
{
    m_snapshot.reset();
    m_stale = false;
    m_state = std::move(state);
}

void QuotaClient::setProvider(ProviderID provider)
{
    if (provider == m_provider)
        return;
    m_provider = provider;
    m_snapshot.reset();
    m_stale = false;
    m_state = QuotaState::Kind::loading;
    ++m_generation;
    m_busy = false;
    changed();
    refresh();
}

void QuotaClient::refresh()
{
    m_lastRefresh = m_env.uptime();
    m_lastAttempt = QDateTime::fromMSecsSinceEpoch(std::llround(m_env.wallClock() * 1000));

    QuotaReader* reader = m_env.readers->forProvider(m_provider);
    if (!reader) {
        std::map<ProviderID, ProviderInstall> found = installs();
        auto it = found.find(m_provider);
        bool installed = it != found.end() && it->second.installed;
        clearWithState(installed ? QuotaState::Kind::unsupported : QuotaState::Kind::notInstalled);
        changed();
        return;
    }
    // Codex reads run a child process in the background: never two at once for one client.
    if (m_provider == ProviderID::codex) {
        if (m_busy)
            return;
        m_busy = true;
    }
    reader->read(*this, QuotaAnswer(this, m_generation));
}

std::map<ProviderID, ProviderInstall> QuotaClient::installs() const
{
    return m_env.detection ? m_env.detection() : std::map<ProviderID, ProviderInstall> {};
}

void QuotaClient::finish(int generation, QuotaResult result)
{
    if (generation != m_generation)
        return;
    m_busy = false;
    if (QuotaSnapshot* snapshot = std::get_if<QuotaSnapshot>(&result)) {
        double age = m_env.wallClock() - snapshot->asOf.toMSecsSinceEpoch() / 1000.0;
        m_stale = age > staleAfterSeconds;
        m_snapshot = std::move(*snapshot);
        m_state = QuotaState::Kind::ok;
    } else {
        const QuotaFailure& failure = std::get<QuotaFailure>(result);
        switch (failure.kind()) {
        case QuotaFailure::Kind::message:
            // A passing failure: the last good numbers stay on screen, marked as old.
            if (m_snapshot)
                m_stale = true;
            m_state = QuotaState::failed(failure.text());
            break;
        case QuotaFailure::Kind::expired:
            clearWithState(QuotaState::failed(failure.text()));
            break;
        case QuotaFailure::Kind::notInstalled:
            clearWithState(QuotaState::Kind::notInstalled);
            break;
        case QuotaFailure::Kind::needsSetup:
            clearWithState(QuotaState::Kind::needsSetup);
            break;
        }
    }
    changed();
}

QString QuotaClient::noteForMissing() const
{
    // Every frame's widget context asks for the note; it is built again only when the state's kind, the
    // provider or the language changed.
    const QuotaState::Kind kind = m_state.kind();
    const quint64 revision = L10n::revision();
    if (m_note && m_note->kind == kind && m_note->provider == m_provider && m_note->revision == revision)
        return m_note->text;
    QString text;
    switch (kind) {
    case QuotaState::Kind::needsSetup:
        text = L10n::format(QStringLiteral("%@ 还没接入"), { ProviderIDs::displayName(m_provider) });
        break;
    case QuotaState::Kind::notInstalled:
        text = L10n::format(QStringLiteral("没装 %@"), { ProviderIDs::displayName(m_provider) });
        break;
    case QuotaState::Kind::unsupported:
        text = L(QStringLiteral("暂不支持读取额度"));
        break;
    default:
        text = L(QStringLiteral("还没看成这周的额度。"));
        break;
    }
    m_note = NoteMemo { kind, m_provider, revision, text };
    return text;
}
