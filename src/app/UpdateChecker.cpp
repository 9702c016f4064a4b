#include "app/UpdateChecker.h"

#include "foundation/L10n.h"
#include "platform/UserDefaults.h"
#include "records/JsonCodec.h"
#include "widgets/WidgetHost.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <limits>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

constexpr const char* lastCheckKey = "tarnlight.update.lastCheck";
constexpr const char* skipKey = "tarnlight.update.skip";
constexpr const char* feedKey = "tarnlight.update.feed";
constexpr const char* apiKey = "tarnlight.update.api";
constexpr const char* pageKey = "tarnlight.update.page";

// No built-in addresses: whoever controls an address the check calls can put a notice with a link of
// their choosing on every island, and this project owns no web site or release repository to name.
// The user (or a distribution's defaults) sets the three override keys; without a feed nothing is asked.
constexpr const char* builtInFeed = "";
constexpr const char* builtInApi = "";
constexpr const char* builtInPage = "";

// Reply properties: a request cancelled by a newer check ends silently; one that ran past the size
// limit is a failed answer.
constexpr const char* cancelledProperty = "tarnlight.cancelled";
constexpr const char* oversizedProperty = "tarnlight.oversized";

// Qt ends a transfer that stayed silent past its time-out as if it had been cancelled; a request this
// checker cancels carries the cancelled property instead.
bool timedOut(const QNetworkReply* reply)
{
    return !reply->property(cancelledProperty).toBool() && !reply->property(oversizedProperty).toBool()
        && (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError);
}

std::optional<QUrl> validUrl(const QString& text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

// A link taken from the network is opened only over https; anything else falls back to our own page.
std::optional<QUrl> remoteLink(const json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    auto url = validUrl(QString::fromStdString(it->get<std::string>()));
    if (!url || url->scheme() != QStringLiteral("https") || url->host().isEmpty())
        return std::nullopt;
    return url;
}

QString stringField(const json& object, const char* key)
{
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

std::optional<json> jsonObject(const QByteArray& body)
{
    json value = records::parseJson(std::string_view(body.constData(), static_cast<std::size_t>(body.size())))
                     .value_or(json());
    if (!value.is_object())
        return std::nullopt;
    return value;
}

QString prefixCharacters(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (seen < count && finder.toNextBoundary() != -1)
        ++seen;
    int end = finder.position();
    return end < 0 || seen < count ? text : text.left(end);
}

std::optional<qint64> versionNumber(const QString& piece)
{
    QString digits;
    for (QChar c : piece) {
        if (c.isNumber())
            digits += c;
    }
    bool ok = false;
    qint64 value = digits.toLongLong(&ok, 10);
    for (QChar c : digits) {
        // Digits of other scripts are numbers but not decimal digits the version reader takes.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    if (!ok || digits.isEmpty())
        return std::nullopt;
    return value;
}

}

namespace UpdateFeed {

QUrl feedURL()
{
    return validUrl(QString::fromLatin1(builtInFeed)).value_or(QUrl());
}

QUrl primaryURL(const UserDefaults& defaults)
{
    if (auto text = defaults.string(feedKey)) {
        if (auto url = validUrl(QString::fromStdString(*text)))
            return *url;
    }
    return feedURL();
}

std::optional<QUrl> apiURL(const UserDefaults& defaults)
{
    QString text = QString::fromLatin1(builtInApi);
    if (defaults.contains(apiKey))
        text = QString::fromStdString(defaults.string(apiKey).value_or(std::string()));
    return validUrl(text);
}

QUrl pageURL(const UserDefaults& defaults)
{
    if (auto text = defaults.string(pageKey)) {
        if (auto url = validUrl(QString::fromStdString(*text)))
            return *url;
    }
    return validUrl(QString::fromLatin1(builtInPage)).value_or(QUrl());
}

bool hasSource(const UserDefaults& defaults)
{
    return !primaryURL(defaults).isEmpty();
}

}

UpdateChecker::UpdateChecker(QObject* parent)
    : UpdateChecker(Environment {}, parent)
{
}

UpdateChecker::UpdateChecker(Environment environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_defaults(m_env.defaults ? m_env.defaults : &UserDefaults::standard())
    , m_network(new QNetworkAccessManager(this))
{
    if (!m_env.wallNow)
        m_env.wallNow = [] { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
    if (!m_env.schedule) {
        m_env.schedule = [this](double seconds, std::function<void()> work) {
            QTimer::singleShot(static_cast<int>(seconds * 1000), this, std::move(work));
        };
    }
    if (!m_env.repeat) {
        m_env.repeat = [this](double seconds, std::function<void()> work) {
            auto* timer = new QTimer(this);
            timer->setTimerType(Qt::VeryCoarseTimer);
            timer->setInterval(static_cast<int>(seconds * 1000));
            connect(timer, &QTimer::timeout, this, std::move(work));
            timer->start();
        };
    }
    if (!m_env.chineseInterface) {
        m_env.chineseInterface = [] {
            auto language = L10n::resolved();
            return language == AppLanguage::zhHans || language == AppLanguage::zhHant;
        };
    }
    if (!m_env.openUrl)
        m_env.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    // Update lines go to the input log of the island the user last pressed, once an island has started.
    log = [](const QString& line) { WidgetHost::log(line); };
    if (auto skipped = m_defaults->string(skipKey))
        m_skipped = QString::fromStdString(*skipped);
    if (!hasSource())
        m_status = UpdateStatus::noSource();
}

UpdateChecker::~UpdateChecker()
{
    if (m_task) {
        m_task->setProperty(cancelledProperty, true);
        m_task->abort();
    }
}

UpdateChecker& UpdateChecker::shared()
{
    static UpdateChecker* instance = new UpdateChecker();
    return *instance;
}

QString UpdateChecker::localVersion()
{
    QString version = QStringLiteral(TARNLIGHT_VERSION);
    return version.isEmpty() ? QStringLiteral("0.0") : version;
}

QString UpdateChecker::normalise(const QString& version)
{
    QString v = version.trimmed();
    if (v.toLower().startsWith(QLatin1Char('v')))
        v.remove(0, 1);
    return v;
}

bool UpdateChecker::isNewer(const QString& version, const QString& than)
{
    QStringList a = version.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    QStringList b = than.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        qint64 x = i < a.size() ? versionNumber(a[i]).value_or(0) : 0;
        qint64 y = i < b.size() ? versionNumber(b[i]).value_or(0) : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

bool UpdateChecker::hasSource() const
{
    return UpdateFeed::hasSource(*m_defaults);
}

bool UpdateChecker::quiet() const
{
    return qgetenv("TARNLIGHT_QUIET") == "1";
}

void UpdateChecker::setStatus(UpdateStatus status)
{
    if (status == m_status)
        return;
    m_status = std::move(status);
    emit changed();
}

void UpdateChecker::scheduledCheck()
{
    check(false, !quiet());
}

void UpdateChecker::checkOnLaunchIfNeeded(bool loginLaunch)
{
    if (m_launchedCheck)
        return;
    m_launchedCheck = true;
    QPointer<UpdateChecker> self = this;
    m_env.repeat(86400, [self] {
        if (self)
            self->scheduledCheck();
    });
    double last = m_defaults->number(lastCheckKey).value_or(0);
    if (m_env.wallNow() - last > 85800) {
        m_env.schedule(loginLaunch ? 1800 : 4, [self] {
            if (self)
                self->scheduledCheck();
        });
    }
}

QNetworkReply* UpdateChecker::start(const QUrl& url, bool feed)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("tarnlight/") + localVersion());
    if (feed)
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    else
        request.setRawHeader("Accept", "application/vnd.github+json");
    // The limit is on silence, not on the whole answer: a slow link that keeps delivering is no failure.
    request.setTransferTimeout(m_env.timeoutMs);
    QNetworkReply* reply = m_network->get(request);
    m_task = reply;

    qint64 limit = m_env.bodyLimitBytes;
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit](qint64 received, qint64) {
        if (received > limit && !reply->property(oversizedProperty).toBool()) {
            reply->setProperty(oversizedProperty, true);
            reply->abort();
        }
    });
    return reply;
}

void UpdateChecker::check(bool userInitiated, bool announceIt)
{
    if (m_task) {
        m_task->setProperty(cancelledProperty, true);
        m_task->abort();
    }
    if (!hasSource()) {
        // Nothing to ask: no request, and the status says why rather than "checking".
        setStatus(UpdateStatus::noSource());
        return;
    }
    m_defaults->setNumber(lastCheckKey, m_env.wallNow());
    setStatus({ UpdateStatus::Kind::checking, {}, {}, {}, {} });
    QNetworkReply* reply = start(UpdateFeed::primaryURL(*m_defaults), true);
    QPointer<UpdateChecker> self = this;
    connect(reply, &QNetworkReply::finished, this, [self, reply, userInitiated, announceIt] {
        reply->deleteLater();
        if (self)
            self->feedAnswered(reply, userInitiated, announceIt);
    });
}

void UpdateChecker::feedAnswered(QNetworkReply* reply, bool userInitiated, bool announceIt)
{
    if (reply->property(cancelledProperty).toBool())
        return;
    QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    bool usable = reply->error() == QNetworkReply::NoError && !reply->property(oversizedProperty).toBool()
        && (status.isValid() ? status.toInt() >= 200 && status.toInt() <= 299 : reply->url().isLocalFile());
    QByteArray body = usable ? reply->readAll() : QByteArray();
    if (body.size() > m_env.bodyLimitBytes)
        usable = false;
    std::optional<json> object = usable && !body.isEmpty() ? jsonObject(body) : std::nullopt;
    QString version;
    if (object) {
        auto it = object->find("version");
        if (it != object->end() && it->is_string())
            version = normalise(QString::fromStdString(it->get<std::string>()));
    }
    if (version.isEmpty()) {
        checkGitHub(userInitiated, announceIt);
        return;
    }
    QString notes;
    if (m_env.chineseInterface())
        notes = stringField(*object, "notes");
    else
        notes = object->contains("notes_en") ? stringField(*object, "notes_en") : stringField(*object, "notes");
    QUrl link
        = remoteLink(*object, "url").value_or(remoteLink(*object, "page").value_or(UpdateFeed::pageURL(*m_defaults)));
    apply(version, notes, link, announceIt, userInitiated);
}

void UpdateChecker::checkGitHub(bool userInitiated, bool announceIt)
{
    auto api = UpdateFeed::apiURL(*m_defaults);
    if (!api) {
        setStatus(UpdateStatus::failed(L(QStringLiteral("查不到更新"))));
        return;
    }
    QNetworkReply* reply = start(*api, false);
    QPointer<UpdateChecker> self = this;
    connect(reply, &QNetworkReply::finished, this, [self, reply, userInitiated, announceIt] {
        reply->deleteLater();
        if (self)
            self->finish(reply, userInitiated, announceIt);
    });
}

void UpdateChecker::finish(QNetworkReply* reply, bool userInitiated, bool announceIt)
{
    if (reply->property(cancelledProperty).toBool())
        return;
    QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    bool silent = timedOut(reply);
    bool oversized = reply->property(oversizedProperty).toBool();
    if (silent || (!oversized && reply->error() != QNetworkReply::NoError && !status.isValid())) {
        QString description = silent ? L(QStringLiteral("请求超时了。")) : reply->errorString();
        setStatus(UpdateStatus::failed(L10n::format(QStringLiteral("查不到更新：%@"), { description })));
        return;
    }
    if (status.isValid() && status.toInt() == 404) {
        setStatus(UpdateStatus::failed(L(QStringLiteral("还没有公开的更新源"))));
        return;
    }
    QByteArray body = oversized ? QByteArray() : reply->readAll();
    std::optional<json> object;
    if (status.isValid() && status.toInt() >= 200 && status.toInt() <= 299 && !body.isEmpty()
        && body.size() <= m_env.bodyLimitBytes)
        object = jsonObject(body);
    QString version = object ? normalise(stringField(*object, "tag_name")) : QString();
    if (version.isEmpty()) {
        setStatus(UpdateStatus::failed(L(QStringLiteral("查不到更新"))));
        return;
    }
    QUrl link = remoteLink(*object, "html_url").value_or(UpdateFeed::pageURL(*m_defaults));
    apply(version, stringField(*object, "body"), link, announceIt, userInitiated);
}

void UpdateChecker::apply(
    const QString& remote, const QString& notes, const QUrl& link, bool announceIt, bool userInitiated)
{
    QString trimmed = notes.trimmed();
    if (!isNewer(remote, normalise(localVersion()))) {
        setStatus(UpdateStatus::upToDate(localVersion()));
        return;
    }
    setStatus(UpdateStatus::available(remote, prefixCharacters(trimmed, 280), link));
    bool show = announceIt && (userInitiated || m_skipped != remote);
    if (log) {
        log(QStringLiteral("update ") + remote + QStringLiteral(" available announce=")
            + (show ? QStringLiteral("1") : QStringLiteral("0")) + QStringLiteral(" skipped=")
            + m_skipped.value_or(QStringLiteral("-")));
    }
    if (show && announce)
        announce(remote);
}

void UpdateChecker::openDownload()
{
    QUrl page = m_status.kind == UpdateStatus::Kind::available ? m_status.url : UpdateFeed::pageURL(*m_defaults);
    // No download page set: there is nothing to open.
    if (!page.isEmpty())
        m_env.openUrl(page);
}

void UpdateChecker::skip(const QString& version)
{
    m_defaults->setString(skipKey, version.toStdString());
    m_skipped = version;
    emit changed();
}
