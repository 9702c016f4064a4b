#include "foundation/WidgetCanvas.h"
#include "platform/QPainterSurface.h"
#include "platform/SysfsPowerSupplies.h"
#include "support/TempDir.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/battery/BatteryMonitor.h"
#include "widgets/battery/BatteryWidget.h"

#include <QGuiApplication>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdlib>

// The 30 s refresh reads the power-supply folder once: over four supplies (mains, a mouse, two
// batteries) it must stay under 100 µs. A tall card at scale 2 with warm caches must stay under
// 0.5 ms and read no file.

namespace {

void writeSupply(const testsupport::TempDir& dir, const std::string& name,
    std::initializer_list<std::pair<const char*, const char*>> files)
{
    // As the kernel lays a supply out: an attribute file each, and all of them again in "uevent".
    std::string uevent = "POWER_SUPPLY_NAME=" + name + "\n";
    for (const auto& [attribute, content] : files) {
        dir.write("ps/" + name + "/" + attribute, std::string(content) + "\n");
        std::string key = attribute;
        for (char& c : key)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        uevent += "POWER_SUPPLY_" + key + "=" + content + "\n";
    }
    dir.write("ps/" + name + "/uevent", uevent);
}

}

static void BM_ReadFourSupplies(benchmark::State& state)
{
    testsupport::TempDir dir;
    writeSupply(dir, "AC", { { "type", "Mains" }, { "online", "0" } });
    writeSupply(dir, "BAT0",
        { { "type", "Battery" }, { "present", "1" }, { "status", "Discharging" }, { "energy_now", "31000000" },
            { "energy_full", "52000000" }, { "power_now", "9000000" }, { "capacity", "59" } });
    writeSupply(
        dir, "BAT1", { { "type", "Battery" }, { "present", "1" }, { "status", "Discharging" }, { "capacity", "80" } });
    writeSupply(dir, "hidpp_battery_0", { { "type", "Battery" }, { "scope", "Device" }, { "capacity", "40" } });
    SysfsPowerSupplies supplies(dir.file("ps"));
    for (auto _ : state) {
        BatteryMonitor::Sample sample = BatteryMonitor::sample(supplies);
        benchmark::DoNotOptimize(sample);
    }
}
BENCHMARK(BM_ReadFourSupplies)->Unit(benchmark::kMicrosecond);

static void BM_TallCardAtScale2(benchmark::State& state)
{
    BatteryWidget widget(WidgetRegistry::fields(WidgetKind::battery));
    QImage frame(2 * 170, 2 * 190, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    WidgetContext ctx;
    ctx.battery = BatteryStatus { 0.62, false };
    ctx.batteryTimes = { std::nullopt, 125 };
    WidgetCanvas canvas { 5, 185, 1, 1, 1, 1, std::nullopt, 0 };
    frame.fill(Qt::black);
    for (auto _ : state) {
        QPainter painter(&frame);
        QPainterSurface surface(painter, 190);
        widget.draw(surface, canvas, Placement::body, { 160, 180 }, ctx);
    }
}
BENCHMARK(BM_TallCardAtScale2)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
