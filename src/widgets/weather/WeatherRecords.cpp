#include "widgets/weather/WeatherRecords.h"

#include "foundation/L10n.h"
#include "platform/UserDefaults.h"
#include "records/JsonCodec.h"
#include "widgets/WidgetStore.h"

#include <algorithm>
#include <cmath>

namespace {

const std::string fahrenheitKey = "weather.fahrenheit";
const std::string windMphKey = "weather.windMph";
const std::string migratedKey = "weather.unitsMigrated";
const std::string systemUnitKey = "AppleTemperatureUnit";
// Every earlier release wrote the file shelf's preferences, all of their keys, on its very first start
// (loading them writes each one back), so this key tells an installation that ran before from a fresh
// one whose defaults are still empty when the migration runs.
const std::string earlierRunMarker = "fileShelf.sensitivity";

// When a reading was fetched is held within the years 1 to 9999 (seconds since 1970): the readouts turn
// it into whole milliseconds, which a hand-edited 1e300 overflowed.
constexpr double earliestFetch = -62135596800.0;
constexpr double latestFetch = 253402300799.0;

bool readString(const records::Json& json, const char* key, QString& out)
{
    std::string value;
    if (!records::readRequired(json, key, value))
        return false;
    out = QString::fromStdString(value);
    return true;
}

bool readOptionalString(const records::Json& json, const char* key, std::optional<QString>& out)
{
    std::optional<std::string> value;
    if (!records::readOptional(json, key, value))
        return false;
    if (value)
        out = QString::fromStdString(*value);
    return true;
}

QLocale::MeasurementSystem systemMeasurement()
{
    return QLocale::system().measurementSystem();
}

bool inAny(int code, std::initializer_list<int> codes)
{
    for (int c : codes)
        if (c == code)
            return true;
    return false;
}

}

std::optional<WeatherPlace> WeatherPlace::fromJson(const nlohmann::json& json)
{
    if (!json.is_object())
        return std::nullopt;
    WeatherPlace place;
    if (!readString(json, "name", place.name) || !readString(json, "detail", place.detail)
        || !records::readRequired(json, "latitude", place.latitude)
        || !records::readRequired(json, "longitude", place.longitude))
        return std::nullopt;
    return place;
}

nlohmann::json WeatherPlace::toJson() const
{
    records::Json json = records::Json::object();
    json["name"] = name.toStdString();
    json["detail"] = detail.toStdString();
    json["latitude"] = latitude;
    json["longitude"] = longitude;
    return json;
}

std::optional<WeatherNow> WeatherNow::fromJson(const nlohmann::json& json)
{
    if (!json.is_object())
        return std::nullopt;
    WeatherNow now;
    std::int32_t code = 0;
    double fetched = 0;
    bool ok = records::readRequired(json, "temperature", now.temperature) && records::readRequired(json, "code", code)
        && records::readRequired(json, "isDay", now.isDay) && records::readOptional(json, "high", now.high)
        && records::readOptional(json, "low", now.low) && records::readRequired(json, "fetched", fetched)
        && readString(json, "place", now.place) && records::readOptional(json, "humidity", now.humidity)
        && records::readOptional(json, "windSpeed", now.windSpeed)
        && records::readOptional(json, "windDirection", now.windDirection) && records::readOptional(json, "uv", now.uv)
        && readOptionalString(json, "sunrise", now.sunrise) && readOptionalString(json, "sunset", now.sunset)
        && records::readOptional(json, "pressure", now.pressure)
        && records::readOptional(json, "visibility", now.visibility)
        && records::readOptional(json, "apparent", now.apparent)
        && records::readOptional(json, "precipitation", now.precipitation);
    if (!ok)
        return std::nullopt;
    now.code = code;
    now.fetched = std::clamp(WidgetStore::wallFromJson(fetched), earliestFetch, latestFetch);
    return now;
}

nlohmann::json WeatherNow::toJson() const
{
    records::Json json = records::Json::object();
    json["temperature"] = temperature;
    json["code"] = code;
    json["isDay"] = isDay;
    records::writeOptional(json, "high", high);
    records::writeOptional(json, "low", low);
    json["fetched"] = WidgetStore::wallToJson(fetched);
    json["place"] = place.toStdString();
    records::writeOptional(json, "humidity", humidity);
    records::writeOptional(json, "windSpeed", windSpeed);
    records::writeOptional(json, "windDirection", windDirection);
    records::writeOptional(json, "uv", uv);
    if (sunrise)
        json["sunrise"] = sunrise->toStdString();
    if (sunset)
        json["sunset"] = sunset->toStdString();
    records::writeOptional(json, "pressure", pressure);
    records::writeOptional(json, "visibility", visibility);
    records::writeOptional(json, "apparent", apparent);
    records::writeOptional(json, "precipitation", precipitation);
    return json;
}

namespace WeatherCode {

QString symbol(int code, bool day)
{
    if (code == 0)
        return day ? QStringLiteral("sun.max.fill") : QStringLiteral("moon.stars.fill");
    if (code == 1 || code == 2)
        return day ? QStringLiteral("cloud.sun.fill") : QStringLiteral("cloud.moon.fill");
    if (code == 45 || code == 48)
        return QStringLiteral("cloud.fog.fill");
    if (inAny(code, { 51, 53, 55 }))
        return QStringLiteral("cloud.drizzle.fill");
    if (inAny(code, { 56, 57, 66, 67 }))
        return QStringLiteral("cloud.sleet.fill");
    if (code == 61 || code == 63)
        return QStringLiteral("cloud.rain.fill");
    if (code == 65 || code == 82)
        return QStringLiteral("cloud.heavyrain.fill");
    if (inAny(code, { 71, 73, 75, 77, 85, 86 }))
        return QStringLiteral("cloud.snow.fill");
    if (code == 80 || code == 81)
        return day ? QStringLiteral("cloud.sun.rain.fill") : QStringLiteral("cloud.moon.rain.fill");
    if (inAny(code, { 95, 96, 99 }))
        return QStringLiteral("cloud.bolt.rain.fill");
    return QStringLiteral("cloud.fill");
}

QColor color(int code, bool day)
{
    if (code == 1 || code == 2)
        return day ? QColor(255, 214, 120) : QColor(200, 208, 240);
    if (code == 0)
        return day ? QColor(255, 204, 64) : QColor(196, 206, 255);
    if ((code >= 51 && code <= 67) || (code >= 80 && code <= 82))
        return QColor(110, 182, 255);
    if ((code >= 71 && code <= 77) || code == 85 || code == 86)
        return QColor(225, 238, 255);
    if (code >= 95 && code <= 99)
        return QColor(190, 160, 255);
    return QColor(198, 206, 220);
}

QString text(int code)
{
    const char* key = nullptr;
    if (code == 0)
        key = "晴";
    else if (code == 1)
        key = "大部晴朗";
    else if (code == 2)
        key = "多云";
    else if (code == 3)
        key = "阴";
    else if (code == 45 || code == 48)
        key = "雾";
    else if (inAny(code, { 51, 53, 55 }))
        key = "毛毛雨";
    else if (inAny(code, { 56, 57, 66, 67 }))
        key = "冻雨";
    else if (code == 61 || code == 63)
        key = "雨";
    else if (code == 65)
        key = "大雨";
    else if (inAny(code, { 71, 73, 75, 77 }))
        key = "雪";
    else if (inAny(code, { 80, 81, 82 }))
        key = "阵雨";
    else if (code == 85 || code == 86)
        key = "阵雪";
    else if (code == 95)
        key = "雷雨";
    else if (code == 96 || code == 99)
        key = "雷雨伴冰雹";
    if (!key)
        return QStringLiteral("--");
    return L(QString::fromUtf8(key));
}

}

namespace WeatherUnits {

bool fahrenheitByDefault(const UserDefaults& defaults, QLocale::MeasurementSystem system)
{
    if (std::optional<std::string> unit = defaults.string(systemUnitKey))
        return *unit == "Fahrenheit";
    return system == QLocale::ImperialUSSystem;
}

bool fahrenheitByDefault()
{
    return fahrenheitByDefault(UserDefaults::standard(), systemMeasurement());
}

bool fahrenheit(const UserDefaults& defaults, QLocale::MeasurementSystem system)
{
    if (std::optional<bool> stored = defaults.boolean(fahrenheitKey))
        return *stored;
    return fahrenheitByDefault(defaults, system);
}

bool fahrenheit()
{
    return fahrenheit(UserDefaults::standard(), systemMeasurement());
}

bool mph(const UserDefaults& defaults, QLocale::MeasurementSystem system)
{
    if (std::optional<bool> stored = defaults.boolean(windMphKey))
        return *stored;
    return system != QLocale::MetricSystem;
}

bool mph()
{
    return mph(UserDefaults::standard(), systemMeasurement());
}

QString degrees(std::optional<double> celsius, bool fahrenheit)
{
    if (!celsius || !std::isfinite(*celsius))
        return QStringLiteral("--");
    double value = fahrenheit ? *celsius * 9 / 5 + 32 : *celsius;
    double whole = std::round(value);
    if (!std::isfinite(whole))
        return QStringLiteral("--");
    if (whole == 0)
        whole = 0; // no "-0"
    return QString::number(whole, 'f', 0) + QChar(0x00B0);
}

void migrate(UserDefaults& defaults, QLocale::MeasurementSystem system)
{
    if (defaults.boolean(migratedKey).value_or(false))
        return;
    defaults.setBool(migratedKey, true);
    if (!defaults.contains(earlierRunMarker))
        return;
    if (!defaults.contains(fahrenheitKey) && fahrenheitByDefault(defaults, system))
        defaults.setBool(fahrenheitKey, false);
    if (!defaults.contains(windMphKey) && system != QLocale::MetricSystem)
        defaults.setBool(windMphKey, false);
}

void migrate()
{
    migrate(UserDefaults::standard(), systemMeasurement());
}

}
