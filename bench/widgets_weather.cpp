#include "platform/FakeLocationSource.h"
#include "platform/UserDefaults.h"
#include "widgets/WidgetStore.h"
#include "widgets/weather/WeatherCenter.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>

// Readers call an unforced refresh as often as they draw: while the reading is fresh it must return at
// once, with no allocation and no file or network work. Parsing a whole forecast answer stays under 1 ms.

static std::atomic<long long> g_allocations { 0 };

void* operator new(std::size_t size)
{
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

const QByteArray fullAnswer = R"({"latitude":52.52,"longitude":13.419998,"generationtime_ms":0.1,"utc_offset_seconds":7200,
"timezone":"Europe/Berlin","timezone_abbreviation":"GMT+2","elevation":38.0,
"current_units":{"time":"iso8601","interval":"seconds","temperature_2m":"°C","weather_code":"wmo code"},
"current":{"time":"2026-05-28T14:00","interval":900,"temperature_2m":21.0,"weather_code":3,"is_day":1,
"relative_humidity_2m":48,"wind_speed_10m":11.5,"wind_direction_10m":250,"surface_pressure":1012.4,
"apparent_temperature":20.1,"visibility":24140.0,"uv_index":5.35,"precipitation_probability":10},
"daily_units":{"time":"iso8601","temperature_2m_max":"°C"},
"daily":{"time":["2026-05-28"],"temperature_2m_max":[24.5],"temperature_2m_min":[12.1],
"sunrise":["2026-05-28T04:51"],"sunset":["2026-05-28T21:15"]}})";

void BM_UnforcedRefreshSkips(benchmark::State& state)
{
    QTemporaryDir dir;
    ::setenv("XDG_DATA_HOME", dir.path().toLocal8Bit().constData(), 1);
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")).toStdString());
    defaults.setValue("weather.place", WeatherPlace { QStringLiteral("Berlin"), QString(), 52.52, 13.405 }.toJson());
    const double clock = 1780000000;
    WeatherCenter::Environment env;
    env.defaults = &defaults;
    env.now = [clock] { return clock; };
    env.location = std::make_shared<FakeLocationSource>();
    env.post = [] {};
    env.log = [](const QString&) {};
    std::optional<WeatherNow> reading = WeatherCenter::parseForecast(fullAnswer, clock - 60, QStringLiteral("Berlin"));
    WidgetStore::save(*reading, WeatherCenter::fileName);
    WeatherCenter center(env);
    const long long before = g_allocations.load();
    for (auto _ : state)
        center.refresh(false);
    state.counters["allocations"] = static_cast<double>(g_allocations.load() - before);
    state.counters["revision"] = static_cast<double>(center.revision());
}
BENCHMARK(BM_UnforcedRefreshSkips);

void BM_ParseFullAnswer(benchmark::State& state)
{
    for (auto _ : state) {
        std::optional<WeatherNow> reading = WeatherCenter::parseForecast(fullAnswer, 1, QStringLiteral("Berlin"));
        benchmark::DoNotOptimize(reading);
    }
}
BENCHMARK(BM_ParseFullAnswer)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
