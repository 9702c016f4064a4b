/*
 * Feeds the compact readouts from the shared weather centre and system sampler. The adapters keep
 * no copy of any reading: each call asks the shared object again, so the readouts follow its
 * current place, units and viewer count. Both weather adapters pass the centre's reading through
 * compactWeather(), which keeps the two views of it alike, and install() registers everything in
 * one go.
 */
#include "app/ProgramReadouts.h"

#include "island/CompactDisplay.h"
#include "island/CompactReadings.h"
#include "widgets/system/SystemStats.h"
#include "widgets/weather/WeatherCenter.h"
#include "widgets/weather/WeatherRecords.h"

#include <memory>

namespace {

// An empty reading stays empty, so a display can tell that there is no weather yet from a reading
// of zeros.
std::optional<CompactWeather> compactWeather(const std::optional<WeatherNow>& now)
{
    if (!now)
        return std::nullopt;
    CompactWeather w;
    // The time is in seconds and is scaled before the cast, which keeps the fraction: 1.5 becomes
    // 1500 ms, where casting first would give 1000.
    w.fetchedAt = QDateTime::fromMSecsSinceEpoch(qint64(now->fetched * 1000));
    w.code = now->code;
    w.isDay = now->isDay;
    w.temperature = now->temperature;
    w.apparent = now->apparent;
    w.low = now->low;
    w.high = now->high;
    w.humidity = now->humidity;
    w.windSpeed = now->windSpeed;
    w.windDirection = now->windDirection;
    w.uv = now->uv;
    w.pressure = now->pressure;
    w.visibility = now->visibility;
    w.precipitation = now->precipitation;
    w.sunrise = now->sunrise;
    w.sunset = now->sunset;
    return w;
}

// The readouts' weather is the weather centre's: its reading for compact displays, its units and its
// condition names.
class WeatherReadings final : public CompactSources {
public:
    std::optional<CompactWeather> weather() override { return compactWeather(WeatherCenter::shared().compactNow()); }
    bool mph() override { return WeatherUnits::mph(); }
    QString degrees(double celsius) override { return WeatherCenter::shared().degrees(celsius); }
    QString conditionText(int code) override { return WeatherCode::text(code); }
    QString conditionSymbol(int code, bool day) override { return WeatherCode::symbol(code, day); }
};

// The shared sampler, held by the display as one viewer among the system widget's. It starts at its
// first viewer and stops after its last by itself, so start and stop have nothing left to do.
class SharedSampler final : public CompactSampler {
public:
    int viewers() const override { return SystemStats::shared().viewers(); }
    // The number is the total for the whole sampler, not the display's own share, so a caller has
    // to start from viewers(). With two other viewers, passing 3 adds the display and passing 2
    // takes it away again; passing 0 would also drop the other two.
    void setViewers(int viewers) override
    {
        SystemStats& stats = SystemStats::shared();
        while (stats.viewers() < viewers)
            stats.addViewer();
        while (stats.viewers() > viewers)
            stats.removeViewer();
    }
    void start() override { }
    void stop() override { }
    std::int64_t revision() const override { return SystemStats::shared().revision(); }
};

class CentreWeather final : public CompactWeatherSource {
public:
    std::int64_t revision() const override { return WeatherCenter::shared().revision(); }
    bool hasPlace() const override { return WeatherCenter::shared().place().has_value(); }
    void refresh(bool force) override { WeatherCenter::shared().refresh(force); }
    std::optional<CompactWeather> compactNow() override { return compactWeather(WeatherCenter::shared().compactNow()); }
    bool mph() const override { return WeatherUnits::mph(); }
};

} // namespace

namespace ProgramReadouts {

void install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    CompactSources::setShared(std::make_shared<WeatherReadings>());
    // The services take plain pointers, so these two are static to outlive this call.
    static SharedSampler sampler;
    static CentreWeather weather;
    CompactDisplay::Services services;
    services.sampler = &sampler;
    services.weather = &weather;
    CompactDisplay::setServices(std::move(services));
}

}
