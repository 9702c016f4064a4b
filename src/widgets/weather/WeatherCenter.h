#pragma once

#include "platform/LocationSource.h"
#include "widgets/weather/WeatherRecords.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class UserDefaults;

// The one source of weather: the user's weather settings, the last reading (kept in "weather.json"),
// and fetching from the Open-Meteo forecast service when a reader asks. Unforced refreshes are cheap
// and turned away while the reading is younger than 30 minutes or the last attempt younger than 2;
// readers may call them as often as they draw. Every change raises `revision` and posts
// "WeatherDidChange". Main thread only.
class WeatherCenter : public QObject {
    Q_OBJECT
public:
    struct Environment {
        UserDefaults* defaults = nullptr; // the standard defaults when null
        std::function<double()> now; // wall seconds since 1970; the system clock when empty
        // The device's position; GeoClue on the system bus, made at the first request, when null.
        std::shared_ptr<LocationSource> location;
        QUrl forecastBase = QUrl(QStringLiteral("https://api.open-meteo.com"));
        QUrl geocodingBase = QUrl(QStringLiteral("https://geocoding-api.open-meteo.com"));
        // Qt's client has no transfer limit of its own; without one `loading` could stay true for ever.
        int transferTimeoutMs = 60000;
        std::function<void(const QString&)> log; // the widget log when empty
        std::function<void()> post; // posts "WeatherDidChange" on the default centre when empty
        // The system's measurement unit; the system locale's when empty.
        std::function<QLocale::MeasurementSystem()> measurement;
    };

    static constexpr const char* fileName = "weather.json";
    static constexpr double freshFor = 1800; // an unforced refresh waits this long after a good reading
    static constexpr double retryAfter = 120; // and this long after any attempt
    static constexpr double compactFor = 7200; // the compact readouts drop older readings
    static constexpr qint64 bodyCap = 1 << 20;

    WeatherCenter();
    explicit WeatherCenter(Environment environment, QObject* parent = nullptr);
    ~WeatherCenter() override;

    static WeatherCenter& shared();
    // The environment the shared centre is made with; only before its first use (false after). The
    // program points both services elsewhere this way when its surroundings ask it to.
    static bool configureShared(Environment environment);
    static const QString didChange; // "WeatherDidChange"

    std::int64_t revision() const { return m_revision; }
    const std::optional<WeatherNow>& now() const { return m_now; }
    bool loading() const { return m_loading; }
    const std::optional<QString>& error() const { return m_error; }
    // When the last refresh that was not skipped began, wall seconds.
    std::optional<double> lastTry() const { return m_lastTry; }

    std::optional<WeatherPlace> place() const;
    void setPlace(const std::optional<WeatherPlace>& place);
    bool useLocation() const;
    void setUseLocation(bool on);
    bool fahrenheit() const;
    void setFahrenheit(bool on);
    bool animateCloud() const;
    void setAnimateCloud(bool on);
    // The wind unit: "weather.windMph", else the system's. The setter stores the choice as made, also
    // where it is the system's own, and announces nothing: the views read it when they next draw.
    bool mph() const;
    void storeMph(bool on);
    // The reading for the compact readouts: only with a configured source and while under two hours old.
    std::optional<WeatherNow> compactNow() const;

    // The system's unit, over the standard defaults.
    static bool fahrenheitByDefault();
    // A temperature's text in the effective unit of this centre's defaults.
    QString degrees(std::optional<double> celsius) const;

    void refresh(bool force);

    // What a place search found. `failed` tells a search that could not ask the service (no network,
    // no answer, an error page, a body that is not the service's) from one that found nothing.
    struct SearchAnswer {
        std::vector<WeatherPlace> places;
        bool failed = false;
    };

    // Up to six places matching `query` in the interface language. `done` runs exactly once: inside the
    // call for a blank query, later on the main thread otherwise; no places when anything fails.
    void search(const QString& query, std::function<void(SearchAnswer)> done);

    // The reading an answer body holds, or nothing when it is not the service's answer; `fetched` and
    // `place` as given. Public for the benchmark.
    static std::optional<WeatherNow> parseForecast(const QByteArray& body, double fetched, const QString& place);
    static std::vector<WeatherPlace> parseSearch(const QByteArray& body);

signals:
    void changed();

private:
    void announce();
    void requestLocation();
    void fetch(double latitude, double longitude, const QString& name);
    void forecastAnswered(QNetworkReply* reply, std::uint64_t generation, const QString& name);
    void locationAnswered(const LocationSource::Answer& answer, std::uint64_t generation);
    QNetworkReply* get(const QUrl& url);
    double wallNow() const;
    void log(const QString& line) const;
    QLocale::MeasurementSystem measurement() const;

    Environment m_env;
    UserDefaults* m_defaults;
    QNetworkAccessManager* m_network;
    std::int64_t m_revision = 0;
    std::optional<WeatherNow> m_now;
    bool m_loading = false;
    std::optional<QString> m_error;
    std::optional<double> m_lastTry;
    // Raised by every request and by every change of source; an answer applies only while its own
    // generation is still the newest, so a late answer for an earlier city never overwrites a newer one.
    std::uint64_t m_generation = 0;
};
