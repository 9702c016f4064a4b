#pragma once

#include <QColor>
#include <QLocale>
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

class UserDefaults;

// A city the user chose for the weather, as the geocoding service named it. Stored under
// "weather.place" as a JSON object; all four keys are required.
struct WeatherPlace {
    QString name;
    QString detail; // region and country joined by " · "; may be empty
    double latitude = 0;
    double longitude = 0;

    static std::optional<WeatherPlace> fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;

    bool operator==(const WeatherPlace&) const = default;
};

// One weather reading, as "weather.json" keeps the last good one. Temperatures in °C, wind in km/h,
// pressure in hPa, visibility in metres; sunrise and sunset are the place's local "HH:mm".
struct WeatherNow {
    double temperature = 0;
    int code = 0; // WMO code as the forecast service reports it
    bool isDay = true;
    std::optional<double> high;
    std::optional<double> low;
    double fetched = 0; // wall seconds since 1970; the file keeps seconds since 2001
    QString place;
    std::optional<double> humidity;
    std::optional<double> windSpeed;
    std::optional<double> windDirection;
    std::optional<double> uv;
    std::optional<QString> sunrise;
    std::optional<QString> sunset;
    std::optional<double> pressure;
    std::optional<double> visibility;
    std::optional<double> apparent;
    std::optional<double> precipitation;

    static std::optional<WeatherNow> fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;

    bool operator==(const WeatherNow&) const = default;
};

// How a WMO weather code is shown: symbol, tint and short text.
namespace WeatherCode {
QString symbol(int code, bool day);
QColor color(int code, bool day);
// The short description in the interface language, or "--" for a code the table does not know.
QString text(int code);
}

// The units readings are shown in. Each reader has a form over given defaults and a measurement system
// (for tests) and one over the standard defaults and the system locale's LC_MEASUREMENT.
namespace WeatherUnits {

// The system's own choice of Fahrenheit: "AppleTemperatureUnit" when it holds a string, else the US
// measurement system.
bool fahrenheitByDefault(const UserDefaults& defaults, QLocale::MeasurementSystem system);
bool fahrenheitByDefault();
// "weather.fahrenheit" when it holds a Boolean, else the system's choice.
bool fahrenheit(const UserDefaults& defaults, QLocale::MeasurementSystem system);
bool fahrenheit();
// "weather.windMph" when it holds a Boolean, else any system but the metric one.
bool mph(const UserDefaults& defaults, QLocale::MeasurementSystem system);
bool mph();

// A °C value as a whole number of degrees in the unit, halves away from zero, followed by "°"; "--"
// for nothing, NaN or an infinity.
QString degrees(std::optional<double> celsius, bool fahrenheit);

// Once per user: an installation that was in use before keeps Celsius and km/h where it never chose a
// unit; a fresh one follows the system. Called once at launch before any island shows weather.
void migrate(UserDefaults& defaults, QLocale::MeasurementSystem system);
void migrate();

}
