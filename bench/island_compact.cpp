#include "island/CompactArt.h"
#include "island/CompactDisplay.h"
#include "island/CompactReadings.h"
#include "platform/QPainterSurface.h"
#include "platform/ScreenState.h"
#include "platform/UserDefaults.h"
#include "widgets/WidgetContext.h"

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

// Readings for every style, so no readout takes its short "--" path.
class Busy final : public CompactSources {
public:
    SystemFigures systemStats() override
    {
        SystemFigures s;
        s.cpu = 0.42;
        s.memoryUsed = 6e9;
        s.memoryTotal = 16e9;
        s.diskUsed = 2e11;
        s.diskTotal = 5e11;
        s.down = 1.5e6;
        s.up = 2.4e4;
        return s;
    }
    std::optional<CompactWeather> weather() override
    {
        return CompactWeather { .fetchedAt = QDateTime::currentDateTime(),
            .temperature = 21,
            .low = 12,
            .high = 24,
            .humidity = 60,
            .windSpeed = 12,
            .windDirection = 200,
            .uv = 3,
            .pressure = 1012,
            .visibility = 10000,
            .precipitation = 20,
            .sunrise = QStringLiteral("06:12"),
            .sunset = QStringLiteral("18:40") };
    }
};

// Every style in every variant it offers, once, into one 2× image.
void BM_EveryStyleAndVariant(benchmark::State& state)
{
    Busy sources;
    QImage image(120, 76, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterSurface surface(painter, 38);
    const QDateTime now = QDateTime::currentDateTime();
    const BatteryStatus battery { 0.64, true };
    int readouts = 0;
    for (auto _ : state) {
        readouts = 0;
        for (CompactStyle style : CompactStyles::allCases()) {
            for (CompactVariant variant : CompactStyles::variants(style)) {
                CompactArt::draw(surface, style, variant, { 0, 0, 60, 38 }, now, battery, 1, { 0, 1 }, sources);
                ++readouts;
            }
        }
    }
    state.counters["readouts"] = readouts;
    state.counters["perReadout"] = benchmark::Counter(
        double(readouts) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EveryStyleAndVariant)->Unit(benchmark::kMillisecond);

struct Display {
    QTemporaryDir dir;
    UserDefaults defaults { dir.filePath(QStringLiteral("defaults.json")).toStdString() };
    ScreenState screen;
    Display()
    {
        CompactDisplay::setServices({ &defaults, &screen, nullptr, nullptr, {}, [] { return 2; }, {} });
        defaults.setBool("compact.enabled", true);
        defaults.setString("compact.style.left", "time");
        defaults.setString("compact.style.right", "battery");
    }
    ~Display() { CompactDisplay::reset(); }
};

void BM_DisplayDrawTwoReadouts(benchmark::State& state)
{
    Display d;
    QImage image(600, 76, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterSurface surface(painter, 38);
    WidgetContext ctx;
    ctx.now = QDateTime::currentDateTime();
    ctx.battery = BatteryStatus { 0.5, false };
    for (auto _ : state)
        CompactDisplay::draw(surface, { 0, 0, 300, 38 }, { 90, 0, 120, 38 }, 0, 0, ctx, false);
}
BENCHMARK(BM_DisplayDrawTwoReadouts)->Unit(benchmark::kMicrosecond);

void BM_Revision(benchmark::State& state)
{
    Display d;
    for (auto _ : state)
        benchmark::DoNotOptimize(CompactDisplay::revision());
}
BENCHMARK(BM_Revision)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
