/*
 * Keeps the latest weather reading: loads the saved one, decides when a new one is due, requests
 * and parses it, and tells listeners. A refresh goes either through a location request or straight
 * to the forecast request for the chosen place. Both steps raise a shared generation number, and
 * an answer that carries an older number is dropped, so a late reply cannot overwrite a newer
 * source. The loading flag and the error text follow the current request. The city search runs
 * beside this: it shares the size-capped download but leaves reading, flag and generation alone.
 */
#include "widgets/weather/WeatherCenter.h"

#include "foundation/AppLanguage.h"
#include "foundation/L10n.h"
#include "platform/GeoClueLocation.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "records/JsonCodec.h"
#include "records/WallClock.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetStore.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <cmath>
#include <limits>

namespace {

const std::string placeKey = "weather.place";
const std::string useLocationKey = "weather.useLocation";
const std::string fahrenheitKey = "weather.fahrenheit";
const std::string animateCloudKey = "weather.animateCloud";
const std::string windMphKey = "weather.windMph";
// Marks a reply that get() aborted for its size, so that the finished handlers can tell it from a
// broken connection.
const char* const oversizedProperty = "weatherOversized";

// The proxy of the environment (https_proxy, http_proxy, no_proxy), which Qt's system lookup reads
// on Linux, asked afresh for every request.
class SystemProxy final : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        return QNetworkProxyFactory::systemProxyForQuery(query);
    }
};

// A null or a value of another type counts as missing, so an odd optional field costs just that
// field and not the reading.
std::optional<double> number(const records::Json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

// A whole JSON number that fits an int: an integer, or a number without fraction.
std::optional<int> integer(const records::Json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    if (it->is_number_integer()) {
        // Unsigned values are checked in their own type: 18446744073709551615 read as a signed
        // 64-bit number would become -1 and pass the range check.
        if (it->is_number_unsigned()) {
            auto v = it->get<std::uint64_t>();
            if (v > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
                return std::nullopt;
            return static_cast<int>(v);
        }
        auto v = it->get<std::int64_t>();
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int>(v);
    }
    double v = it->get<double>();
    // 3.0 is accepted as 3, while 3.5 is refused. The range is tested before the cast, because
    // converting a double outside int's range is undefined.
    if (!std::isfinite(v) || std::floor(v) != v || v < std::numeric_limits<int>::min()
        || v > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(v);
}

// Accepts a null object, so callers can pass on a missing "daily" block without a test. The
// pointer returned points into that object and must not outlive it.
const records::Json* array(const records::Json* object, const char* key)
{
    if (!object)
        return nullptr;
    auto it = object->find(key);
    if (it == object->end() || !it->is_array())
        return nullptr;
    return &*it;
}

// The request asks for a single forecast day, so the first entry of a daily list is the one
// wanted.
std::optional<double> firstNumber(const records::Json* object, const char* key)
{
    const records::Json* list = array(object, key);
    if (!list || list->empty() || !list->front().is_number())
        return std::nullopt;
    return list->front().get<double>();
}

// "2025-06-01T05:12" gives "05:12": what follows the first "T", at most five characters.
std::optional<QString> firstTime(const records::Json* object, const char* key)
{
    const records::Json* list = array(object, key);
    if (!list || list->empty() || !list->front().is_string())
        return std::nullopt;
    const std::string& text = list->front().get_ref<const std::string&>();
    std::size_t t = text.find('T');
    if (t == std::string::npos)
        return std::nullopt;
    return QString::fromStdString(text.substr(t + 1)).left(5);
}

std::optional<records::Json> parseCapped(const QByteArray& body)
{
    // Exactly bodyCap bytes still pass, the same limit as in get(). The parsers apply it
    // themselves, wherever their bytes come from.
    if (body.size() > WeatherCenter::bodyCap)
        return std::nullopt;
    return records::parseJson(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
}

// The temperature as the log writes it: the shortest text that reads back exactly, with a decimal.
QString logNumber(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // 21 becomes "21.0", while "21.5", "1e+20" and "nan" stay as they are.
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

// Qt numbers its connection and proxy errors below ContentAccessDenied and the HTTP status errors
// from there on. A 404 is therefore not a transport error: its body goes to the parser and fails
// there.
bool isTransportError(QNetworkReply::NetworkError error)
{
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

QString failureText(const QString& reason)
{
    return L10n::format(QStringLiteral("读不到天气：%@"), { reason });
}

}

const QString WeatherCenter::didChange = QStringLiteral("WeatherDidChange");

WeatherCenter::WeatherCenter(Environment environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_defaults(m_env.defaults ? m_env.defaults : &UserDefaults::standard())
    , m_network(new QNetworkAccessManager(this))
{
    // The network manager takes ownership of the factory.
    m_network->setProxyFactory(new SystemProxy);
    // The saved reading may be of any age; refresh() and compactNow() judge it by its fetched
    // time. No request is made here.
    m_now = WidgetStore::load<WeatherNow>(fileName);
}

WeatherCenter::WeatherCenter()
    : WeatherCenter(Environment {})
{
}

WeatherCenter::~WeatherCenter() = default;

namespace {

std::optional<WeatherCenter::Environment>& sharedEnvironment()
{
    static std::optional<WeatherCenter::Environment> environment;
    return environment;
}

bool sharedMade = false;

}

// Has to run before the first shared(). Afterwards the environment is already used up, so the call
// changes nothing and returns false.
bool WeatherCenter::configureShared(Environment environment)
{
    if (sharedMade)
        return false;
    sharedEnvironment() = std::move(environment);
    return true;
}

WeatherCenter& WeatherCenter::shared()
{
    // Never deleted, so no destructor runs at exit, when Qt's application object may already be
    // gone.
    static WeatherCenter* center = [] {
        // Set before the construction, so a configureShared() call made while the centre is being
        // built is refused too.
        sharedMade = true;
        return new WeatherCenter(sharedEnvironment().value_or(Environment {}));
    }();
    return *center;
}

double WeatherCenter::wallNow() const
{
    // The leading colons pick the free function; without them the member would call itself without
    // end.
    return m_env.now ? m_env.now() : ::wallNow();
}

void WeatherCenter::log(const QString& line) const
{
    if (m_env.log)
        m_env.log(line);
    else
        WidgetHost::log(line);
}

QLocale::MeasurementSystem WeatherCenter::measurement() const
{
    return m_env.measurement ? m_env.measurement() : QLocale::system().measurementSystem();
}

void WeatherCenter::announce()
{
    // Raised before the notices go out, so a listener that compares revisions in its handler sees
    // the new number.
    ++m_revision;
    if (m_env.post)
        m_env.post();
    else
        NotificationCenter::defaultCenter().post(didChange);
    emit changed();
}

std::optional<WeatherPlace> WeatherCenter::place() const
{
    std::optional<records::Json> stored = m_defaults->value(placeKey);
    if (!stored)
        return std::nullopt;
    return WeatherPlace::fromJson(*stored);
}

void WeatherCenter::setPlace(const std::optional<WeatherPlace>& value)
{
    if (value)
        m_defaults->setValue(placeKey, value->toJson());
    else
        m_defaults->remove(placeKey);
    // The old reading belongs to another place and must not appear under the new one while the
    // request runs.
    m_now.reset();
    // Whatever is in flight belongs to the old source.
    ++m_generation;
    // A dropped answer returns before it clears the flag, so it is cleared here; otherwise it
    // would stay on when refresh() finds no place and sends nothing.
    m_loading = false;
    // Forced, because the retry delay left by the previous source must not hold up the new one.
    refresh(true);
}

bool WeatherCenter::useLocation() const
{
    return m_defaults->boolean(useLocationKey).value_or(false);
}

void WeatherCenter::setUseLocation(bool on)
{
    // Off is stored as a missing key, which useLocation() reads as false.
    if (on)
        m_defaults->setBool(useLocationKey, true);
    else
        m_defaults->remove(useLocationKey);
    // The same steps as in setPlace(): drop the reading, void the requests under way, clear the
    // flag, then start anew.
    m_now.reset();
    ++m_generation;
    m_loading = false;
    refresh(true);
}

bool WeatherCenter::fahrenheit() const
{
    return WeatherUnits::fahrenheit(*m_defaults, measurement());
}

void WeatherCenter::setFahrenheit(bool on)
{
    // A choice equal to the default is not stored but removes the key, so no override stays behind
    // if the default later changes.
    if (on != WeatherUnits::fahrenheitByDefault(*m_defaults, measurement()))
        m_defaults->setBool(fahrenheitKey, on);
    else
        m_defaults->remove(fahrenheitKey);
    announce();
}

bool WeatherCenter::animateCloud() const
{
    return m_defaults->boolean(animateCloudKey).value_or(false);
}

void WeatherCenter::setAnimateCloud(bool on)
{
    m_defaults->setBool(animateCloudKey, on);
    announce();
}

std::optional<WeatherNow> WeatherCenter::compactNow() const
{
    // Without a source nothing is shown, even if a saved reading from an earlier one was loaded.
    if (!useLocation() && !place())
        return std::nullopt;
    // A reading aged exactly compactFor is already too old.
    if (!m_now || wallNow() - m_now->fetched >= compactFor)
        return std::nullopt;
    return m_now;
}

bool WeatherCenter::mph() const
{
    return WeatherUnits::mph(*m_defaults, measurement());
}

void WeatherCenter::storeMph(bool on)
{
    m_defaults->setBool(windMphKey, on);
}

bool WeatherCenter::fahrenheitByDefault()
{
    return WeatherUnits::fahrenheitByDefault();
}

QString WeatherCenter::degrees(std::optional<double> celsius) const
{
    return WeatherUnits::degrees(celsius, fahrenheit());
}

void WeatherCenter::refresh(bool force)
{
    const bool located = useLocation();
    // A key that is not there needs no decoding; the place is decoded only on the way to a request.
    if (!located && !m_defaults->contains(placeKey)) {
        // No request follows, but listeners must still learn that the reading may just have been
        // dropped.
        announce();
        return;
    }
    const double t = wallNow();
    if (!force) {
        if (m_now && t - m_now->fetched < freshFor)
            return;
        // m_lastTry counts attempts, not successes, so repeated calls after a failure do not hit
        // the service each time. A forced refresh skips both waits.
        if (m_lastTry && t - *m_lastTry < retryAfter)
            return;
    }
    std::optional<WeatherPlace> chosen;
    if (!located) {
        chosen = place();
        // The key exists but yields no usable place, which is treated like no place at all.
        if (!chosen) {
            announce();
            return;
        }
    }
    // Set once a request is certain; the early returns above do not start the retry delay.
    m_lastTry = t;
    if (located)
        requestLocation();
    else
        fetch(chosen->latitude, chosen->longitude, chosen->name);
}

void WeatherCenter::requestLocation()
{
    // Made on the first request and kept: reading a saved reading needs no system bus.
    if (!m_env.location)
        m_env.location = std::make_shared<GeoClueLocation>();
    // Raising the number here also voids a forecast still under way from an earlier refresh.
    const std::uint64_t generation = ++m_generation;
    m_loading = true;
    announce();
    // The location source may answer after this object is gone; the guarded pointer is null by
    // then and the answer is ignored.
    QPointer<WeatherCenter> self = this;
    m_env.location->requestFix([self, generation](const LocationSource::Answer& answer) {
        if (self)
            self->locationAnswered(answer, generation);
    });
}

void WeatherCenter::locationAnswered(const LocationSource::Answer& answer, std::uint64_t generation)
{
    // A fix for a request that a newer one replaced, or that arrives after the switch went off, is not
    // the current source's: it would put the device's weather under a chosen city.
    if (generation != m_generation || !useLocation())
        return;
    using Kind = LocationSource::Answer::Kind;
    switch (answer.kind) {
    case Kind::fix:
        // The loading flag stays on, since the forecast follows at once. fetch() raises the
        // generation, so a second answer to the same location request is dropped.
        fetch(answer.latitude, answer.longitude, L(QStringLiteral("当前位置")));
        return;
    case Kind::denied:
        m_error = L(QStringLiteral("没有定位权限：到「系统设置 › 隐私与安全性 › 定位服务」里允许 tarnlight，或改用手动城市。"));
        break;
    case Kind::unavailable:
        // Without a location service the chosen city stands in, under its own name.
        if (std::optional<WeatherPlace> chosen = place()) {
            fetch(chosen->latitude, chosen->longitude, chosen->name);
            return;
        }
        m_error = L10n::format(QStringLiteral("定位失败：%@"), { answer.description });
        break;
    case Kind::failed:
        m_error = L10n::format(QStringLiteral("定位失败：%@"), { answer.description });
        break;
    }
    // Reached on failure alone. The last reading is kept, so it can still be shown beside the
    // error.
    m_loading = false;
    announce();
}

QNetworkReply* WeatherCenter::get(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(m_env.transferTimeoutMs);
    QNetworkReply* reply = m_network->get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        // The mark is set before abort(), because abort() emits finished and the handler reads the
        // mark. Testing it keeps further progress signals from aborting again.
        if (received > bodyCap && !reply->property(oversizedProperty).toBool()) {
            reply->setProperty(oversizedProperty, true);
            reply->abort();
        }
    });
    return reply;
}

void WeatherCenter::fetch(double latitude, double longitude, const QString& name)
{
    QUrl url = m_env.forecastBase;
    url.setPath(QStringLiteral("/v1/forecast"));
    // Fixed notation with four decimals, about 11 metres of latitude, keeps exponents out of the
    // query: 52.52 is sent as 52.5200.
    url.setQuery(QStringLiteral("latitude=") + QString::number(latitude, 'f', 4) + QStringLiteral("&longitude=")
        + QString::number(longitude, 'f', 4)
        + QStringLiteral("&current=temperature_2m,weather_code,is_day,relative_humidity_2m,wind_speed_10m,"
                         "wind_direction_10m,surface_pressure,apparent_temperature,visibility,uv_index,"
                         "precipitation_probability"
                         "&daily=temperature_2m_max,temperature_2m_min,sunrise,sunset&timezone=auto&forecast_days=1"));
    const std::uint64_t generation = ++m_generation;
    m_loading = true;
    announce();
    log(QStringLiteral("weather fetch ") + name);
    QNetworkReply* reply = get(url);
    // With this object as context the handler is dropped when the centre is destroyed. The name is
    // captured by value, so the reading carries the name the request was made for.
    connect(reply, &QNetworkReply::finished, this,
        [this, reply, generation, name] { forecastAnswered(reply, generation, name); });
}

void WeatherCenter::forecastAnswered(QNetworkReply* reply, std::uint64_t generation, const QString& name)
{
    // Scheduled before the generation test, so that replies of replaced requests are freed as
    // well.
    reply->deleteLater();
    // The loading flag is left alone here, since it now belongs to the newer request.
    if (generation != m_generation)
        return;
    m_loading = false;
    const bool oversized = reply->property(oversizedProperty).toBool();
    // The centre's own abort would look like a transport error, so an oversized answer is sorted
    // out first and reported as unreadable data.
    const bool transport = !oversized && isTransportError(reply->error());
    std::optional<WeatherNow> reading;
    if (!transport && !oversized) {
        const QByteArray body = reply->readAll();
        if (!body.isEmpty())
            reading = parseForecast(body, wallNow(), name);
    }
    // A failure sets the error but keeps the previous reading, whose fetched time goes on ageing.
    if (!reading) {
        const QString reason = transport ? reply->errorString() : QString();
        m_error = failureText(transport ? reason : L(QStringLiteral("返回的数据看不懂")));
        log(QStringLiteral("weather fetch failed ") + (transport ? reason : QStringLiteral("parse")));
        announce();
        return;
    }
    m_now = std::move(reading);
    m_error.reset();
    // Written to disk for the constructor of the next run.
    WidgetStore::save(*m_now, fileName);
    log(QStringLiteral("weather ok ") + name + QLatin1Char(' ') + logNumber(m_now->temperature)
        + QStringLiteral("\u00B0 code=") + QString::number(m_now->code));
    announce();
}

std::optional<WeatherNow> WeatherCenter::parseForecast(const QByteArray& body, double fetched, const QString& place)
{
    std::optional<records::Json> json = parseCapped(body);
    if (!json || !json->is_object())
        return std::nullopt;
    auto currentIt = json->find("current");
    if (currentIt == json->end() || !currentIt->is_object())
        return std::nullopt;
    const records::Json& current = *currentIt;
    std::optional<double> temperature = number(current, "temperature_2m");
    std::optional<int> code = integer(current, "weather_code");
    // Temperature and weather code are the two values a reading cannot do without; the fields
    // below may be missing.
    if (!temperature || !code)
        return std::nullopt;
    const records::Json* daily = nullptr;
    if (auto dailyIt = json->find("daily"); dailyIt != json->end() && dailyIt->is_object())
        daily = &*dailyIt;

    WeatherNow now;
    now.temperature = *temperature;
    now.code = *code;
    std::optional<int> isDay = integer(current, "is_day");
    // A missing or unreadable is_day counts as day; a present value other than 1 counts as night.
    now.isDay = !isDay || *isDay == 1;
    now.high = firstNumber(daily, "temperature_2m_max");
    now.low = firstNumber(daily, "temperature_2m_min");
    now.fetched = fetched;
    now.place = place;
    now.humidity = number(current, "relative_humidity_2m");
    now.windSpeed = number(current, "wind_speed_10m");
    now.windDirection = number(current, "wind_direction_10m");
    now.uv = number(current, "uv_index");
    now.sunrise = firstTime(daily, "sunrise");
    now.sunset = firstTime(daily, "sunset");
    now.pressure = number(current, "surface_pressure");
    now.visibility = number(current, "visibility");
    now.apparent = number(current, "apparent_temperature");
    now.precipitation = number(current, "precipitation_probability");
    return now;
}

void WeatherCenter::search(const QString& query, std::function<void(SearchAnswer)> done)
{
    qsizetype begin = 0;
    qsizetype end = query.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    // Only spaces and tabs are trimmed, by hand, from both ends.
    while (begin < end && blank(query[begin]))
        ++begin;
    while (end > begin && blank(query[end - 1]))
        --end;
    if (begin == end) {
        // Here the callback runs before search() returns; in the other cases it runs later, when
        // the reply has finished.
        done({});
        return;
    }
    const QString trimmed = query.mid(begin, end - begin);
    const AppLanguage language = L10n::resolved();
    // Both Chinese variants ask for "zh"; other languages send the first two letters of their raw
    // value.
    const QString code = language == AppLanguage::zhHans || language == AppLanguage::zhHant
        ? QStringLiteral("zh")
        : AppLanguages::rawValue(language).left(2);

    QUrl url = m_env.geocodingBase;
    url.setPath(QStringLiteral("/v1/search"));
    // Encoded whole: a "+" or "&" typed by the user must reach the service as typed, not as a space or
    // a further parameter.
    const QByteArray encoded = QByteArrayLiteral("name=") + QUrl::toPercentEncoding(trimmed)
        + QByteArrayLiteral("&count=6&language=") + code.toLatin1();
    // "A&B" arrives here as name=A%26B. Percent-encoding has left plain ASCII, so the Latin-1
    // conversion loses nothing.
    url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    QNetworkReply* reply = get(url);
    // Searches do not cancel one another. Each calls its own callback, possibly out of order, so a
    // caller that searches while typing must sort out late answers itself.
    connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
        reply->deleteLater();
        const QByteArray body = reply->readAll();
        // Qt reports an HTTP error status as an error too. An answer without "results" is the
        // service's way of saying that nothing matched.
        std::optional<records::Json> json = reply->error() == QNetworkReply::NoError
                && !reply->property(oversizedProperty).toBool()
            ? parseCapped(body)
            : std::nullopt;
        // parseSearch() returns an empty list for a broken body as well as for no match, so the
        // body is checked here first to report the failure.
        if (!json || !json->is_object()) {
            done({ {}, true });
            return;
        }
        done({ parseSearch(body), false });
    });
}

std::vector<WeatherPlace> WeatherCenter::parseSearch(const QByteArray& body)
{
    std::vector<WeatherPlace> places;
    if (body.isEmpty())
        return places;
    std::optional<records::Json> json = parseCapped(body);
    if (!json || !json->is_object())
        return places;
    auto results = json->find("results");
    if (results == json->end() || !results->is_array())
        return places;
    // One element that is not an object voids the whole list, so this pass runs before any place
    // is added. An object that merely lacks its name or a coordinate is skipped on its own below.
    for (const records::Json& element : *results)
        if (!element.is_object())
            return places;
    for (const records::Json& element : *results) {
        std::optional<std::string_view> name = records::textAt(element, "name");
        std::optional<double> latitude = number(element, "latitude");
        std::optional<double> longitude = number(element, "longitude");
        if (!name || !latitude || !longitude)
            continue;
        QStringList parts;
        if (std::optional<std::string_view> region = records::textAt(element, "admin1"))
            parts << QString::fromUtf8(region->data(), static_cast<qsizetype>(region->size()));
        if (std::optional<std::string_view> country = records::textAt(element, "country"))
            parts << QString::fromUtf8(country->data(), static_cast<qsizetype>(country->size()));
        // The second field reads like "Bavaria · Germany"; with one part missing it is the other
        // alone, with both missing it is empty. The text views point into the parsed JSON, so they
        // are copied into strings here.
        places.push_back({ QString::fromUtf8(name->data(), static_cast<qsizetype>(name->size())),
            parts.join(QStringLiteral(" \u00B7 ")), *latitude, *longitude });
    }
    return places;
}
