#include "quota/GrokReader.h"

#include "foundation/L10n.h"
#include "quota/ClaudeBridge.h"
#include "quota/QuotaClient.h"
#include "records/InternetTime.h"
#include "records/JsonCodec.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimeZone>
#include <cmath>
#include <memory>

namespace {

std::optional<double> timeAt(const records::Json& object, const char* key)
{
    auto text = records::textAt(object, key);
    if (!text)
        return std::nullopt;
    return InternetTime::read(*text);
}

QDateTime fromSeconds(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000), Qt::UTC);
}

// What is left of one request once it is under way: the answer so far, and whether it outgrew any
// billing answer.
struct Exchange {
    QByteArray body;
    bool tooLarge = false;
};

}

QUrl GrokReader::defaultBase()
{
    return QUrl(QStringLiteral("https://api.x.ai"));
}

GrokReader::GrokReader(QUrl base)
    : m_base(std::move(base))
{
}

std::optional<std::string> GrokReader::loadGrokKey(const std::string& home)
{
    auto bytes = readWholeFile(home + "/.grok/auth.json", ClaudeBridge::settingsFileCap);
    if (!bytes)
        return std::nullopt;
    auto json = records::parseJson(*bytes);
    if (!json || !json->is_object())
        return std::nullopt;
    for (const records::Json& entry : *json) {
        auto key = records::textAt(entry, "key");
        if (key && !key->empty())
            return std::string(*key);
    }
    return std::nullopt;
}

std::optional<QDateTime> GrokReader::independentExpiry(const nlohmann::json& config, const QDateTime& windowEnd)
{
    static const char* const keys[] = { "subscriptionEnd", "subscriptionExpiresAt", "expiresAt", "renewalDate",
        "renewsAt", "subscriptionRenewalDate" };
    double end = windowEnd.toMSecsSinceEpoch() / 1000.0;
    for (const char* key : keys) {
        auto at = timeAt(config, key);
        // Within an hour of the period's end it is the period's end, not the subscription's.
        if (at && std::fabs(*at - end) > 3600)
            return fromSeconds(*at);
    }
    return std::nullopt;
}

std::optional<QuotaSnapshot> GrokReader::parseGrok(const QByteArray& bytes, double now)
{
    if (bytes.size() > maxAnswerBytes)
        return std::nullopt;
    auto json = records::parseJson(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (!json || !json->is_object())
        return std::nullopt;
    auto config = json->find("config");
    if (config == json->end() || !config->is_object())
        return std::nullopt;

    auto usage = config->find("productUsage");
    if (usage == config->end() || !usage->is_array())
        return std::nullopt;
    const records::Json* entry = nullptr;
    for (const records::Json& candidate : *usage) {
        if (records::textAt(candidate, "product") == std::optional<std::string_view>("GrokBuild")) {
            entry = &candidate;
            break;
        }
    }
    if (!entry)
        return std::nullopt;
    auto used = entry->find("usagePercent");
    if (used == entry->end() || !used->is_number() || !std::isfinite(used->get<double>()))
        return std::nullopt;
    double percent = used->get<double>();

    auto period = config->find("currentPeriod");
    if (period == config->end() || !period->is_object())
        return std::nullopt;
    auto end = timeAt(*period, "end");
    if (!end)
        return std::nullopt;
    if (auto credit = config->find("creditUsagePercent");
        credit != config->end() && credit->is_number() && std::isfinite(credit->get<double>()))
        percent = credit->get<double>();
    std::optional<int> rounded = roundedQuotaPercent(percent);
    if (!rounded)
        return std::nullopt;

    QuotaSnapshot s;
    s.provider = ProviderID::grok;
    s.percent = *rounded;
    s.percentExact = percent;
    s.planName = QStringLiteral("GrokBuild");
    s.resetDate = fromSeconds(*end);
    if (auto start = timeAt(*period, "start")) {
        double minutes = std::round((*end - *start) / 60);
        if (std::fabs(minutes) < 1e9)
            s.windowMinutes = int(minutes);
    }
    s.asOf = fromSeconds(now);
    s.source = L(QStringLiteral("xAI 官方接口（用 Grok CLI 自己的登录）"));
    s.subscriptionEnds = independentExpiry(*config, *s.resetDate);
    return s;
}

void GrokReader::read(QuotaClient& client, QuotaAnswer answer)
{
    std::optional<std::string> key = loadGrokKey(SessionPaths::home());
    if (!key) {
        auto installs = client.installs();
        auto found = installs.find(ProviderID::grok);
        if (found != installs.end() && found->second.installed)
            answer(QuotaFailure::message(L(QStringLiteral("没找到 Grok CLI 的登录信息（~/.grok/auth.json）"))));
        else
            answer(QuotaFailure::notInstalled());
        return;
    }

    QNetworkRequest request(
        QUrl(m_base.toString(QUrl::StripTrailingSlash) + QStringLiteral("/v1/billing?format=credits")));
    request.setRawHeader("Authorization", QByteArray("Bearer ") + QByteArray::fromStdString(*key));
    request.setRawHeader("X-XAI-Token-Auth", "xai-grok-cli");
    // The key must never reach another host: a redirect elsewhere ends the read.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);

    QNetworkReply* reply = client.get(request);
    auto exchange = std::make_shared<Exchange>();
    std::function<double()> clock = client.clock();
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, exchange] {
        if (exchange->tooLarge)
            return;
        exchange->body += reply->read(maxAnswerBytes + 1 - exchange->body.size());
        if (exchange->body.size() > maxAnswerBytes) {
            exchange->tooLarge = true;
            exchange->body.clear();
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, exchange, clock, answer] {
        reply->deleteLater();
        if (!exchange->tooLarge && reply->isOpen())
            exchange->body += reply->read(maxAnswerBytes + 1 - exchange->body.size());
        QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        QString failure = L(QStringLiteral("读取失败"));
        std::optional<QuotaSnapshot> snapshot;
        if (exchange->tooLarge || exchange->body.size() > maxAnswerBytes) {
            failure = L(QStringLiteral("返回的数据看不懂"));
        } else if (status.isValid() && status.toInt() != 200) {
            // Qt reports a status it has no use for (401, 500, a redirect it refused) as an error too;
            // the answer's status is what the user should see.
            failure = QStringLiteral("HTTP ") + QString::number(status.toInt());
        } else if (reply->error() != QNetworkReply::NoError) {
            failure = reply->errorString();
        } else if (!exchange->body.isEmpty()) {
            snapshot = parseGrok(exchange->body, clock());
            if (!snapshot)
                failure = L(QStringLiteral("返回的数据看不懂"));
        }
        if (snapshot)
            answer(std::move(*snapshot));
        else
            answer(QuotaFailure::message(failure));
    });
}
