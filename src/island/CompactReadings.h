#pragma once

#include "island/CompactStyle.h"
#include "widgets/WidgetContext.h"

#include <QDateTime>
#include <QString>
#include <optional>

// The system sampler's latest figures (SystemStats), as one value; absent where it has none.
struct SystemFigures {
    std::optional<double> cpu; // 0 to 1
    std::optional<double> memoryUsed;
    std::optional<double> memoryTotal;
    std::optional<double> diskUsed;
    std::optional<double> diskTotal;
    // Bytes per second.
    std::optional<double> down;
    std::optional<double> up;
};

// The latest weather reading, as the weather centre keeps it.
struct CompactWeather {
    QDateTime fetchedAt;
    int code = 0;
    bool isDay = true;
    std::optional<double> temperature;
    std::optional<double> apparent;
    std::optional<double> low;
    std::optional<double> high;
    std::optional<double> humidity; // percent
    std::optional<double> windSpeed; // km/h
    std::optional<double> windDirection; // degrees
    std::optional<double> uv;
    std::optional<double> pressure; // hPa
    std::optional<double> visibility; // metres
    std::optional<double> precipitation; // percent chance
    std::optional<QString> sunrise;
    std::optional<QString> sunset;
};

// Where the readouts' data come from: the lunar calendar, the system sampler, the file shelf and the
// weather centre. The defaults find nothing, so every reading shows "--" until the owners join.
class CompactSources {
public:
    virtual ~CompactSources() = default;
    // The lunar date in a Chinese interface (Lunar::text).
    virtual std::optional<QString> lunarText(const QDateTime& at);
    // The shared sampler's figures; it samples only while some viewer has it running.
    virtual SystemFigures systemStats();
    // The shared file shelf's item count.
    virtual int shelfCount();
    virtual std::optional<CompactWeather> weather() { return std::nullopt; }
    virtual bool mph() { return false; }
    // A temperature as the weather centre writes it.
    virtual QString degrees(double celsius);
    virtual QString conditionText(int /*code*/) { return QStringLiteral("--"); }
    virtual QString conditionSymbol(int /*code*/, bool /*day*/) { return QStringLiteral("cloud.sun"); }

    // The weather reading when there is one younger than two hours at `now`.
    std::optional<CompactWeather> compactNow(const QDateTime& now);

    static CompactSources& shared();
    static void setShared(std::shared_ptr<CompactSources> sources);
};

namespace CompactReadings {

// The text a readout shows at `at`; "--" for a missing datum.
QString reading(CompactStyle style, const QDateTime& at, const std::optional<BatteryStatus>& battery,
    CompactSources& sources = CompactSources::shared());
// The level rings, bars and segments fill, not clamped; nothing where the style has none.
std::optional<double> fraction(CompactStyle style, const QDateTime& at, const std::optional<BatteryStatus>& battery,
    CompactSources& sources = CompactSources::shared());
// The symbol beside a weather value: the current weather's for the conditions readout.
QString liveSymbol(CompactStyle style, const QDateTime& now, CompactSources& sources = CompactSources::shared());

// The percent and number formats of the readouts in the formatting locale.
QString percentText(std::optional<double> fraction);
QString numberText(std::optional<double> value, const QString& unit);

}
