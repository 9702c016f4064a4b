// The closed island's readouts and the weather card's date column in the running program: the system
// sampler they start, the weather cache they read, and the lunar date of a Chinese interface.

#include "foundation/WidgetCanvas.h"
#include "island/CompactDisplay.h"
#include "island/CompactReadings.h"
#include "island/CompactStyle.h"
#include "platform/RecordingSurface.h"
#include "platform/UserDefaults.h"
#include "program/ProgramFixture.h"
#include "widgets/LayoutStore.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/clock/Lunar.h"
#include "widgets/system/SystemStats.h"
#include "widgets/weather/WeatherCenter.h"
#include "widgets/weather/WeatherRecords.h"

#include <QDateTime>
#include <QRegularExpression>
#include <cmath>
#include <functional>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// The file the weather centre keeps its last reading in, under the private home's data home.
std::string weatherCache()
{
    return ProgramFixture::home() + "/share/Brightmoor/widgets/" + WeatherCenter::fileName;
}

void writeWeatherCache(const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(weatherCache()).parent_path());
    std::ofstream(weatherCache(), std::ios::binary) << bytes;
}

// A full reading fetched `age` seconds ago; the file counts seconds since 2001.
std::string reading(double age)
{
    const double fetched = double(QDateTime::currentSecsSinceEpoch()) - age - 978307200;
    nlohmann::json json = {
        { "temperature", 21.4 },
        { "code", 61 },
        { "isDay", true },
        { "high", 24.0 },
        { "low", 13.0 },
        { "fetched", fetched },
        { "place", "Berlin" },
        { "humidity", 64.0 },
        { "windSpeed", 12.0 },
        { "windDirection", 240.0 },
        { "uv", 3.0 },
        { "sunrise", "05:12" },
        { "sunset", "21:03" },
        { "pressure", 1013.0 },
        { "visibility", 24000.0 },
        { "apparent", 20.0 },
        { "precipitation", 40.0 },
    };
    return json.dump();
}

// A chosen city in metric units, and one readout beside the notch.
void chooseWeather(UserDefaults& defaults, const char* style)
{
    defaults.setValue("weather.place",
        nlohmann::json { { "name", "Berlin" }, { "detail", "Germany" }, { "latitude", 52.52 }, { "longitude", 13.4 } });
    defaults.setBool("weather.fahrenheit", false);
    defaults.setBool("weather.windMph", false);
    defaults.setBool("weather.animateCloud", true);
    defaults.setBool("compact.enabled", true);
    defaults.setString("compact.style.left", style);
}

std::vector<CompactStyle> weatherStyles()
{
    std::vector<CompactStyle> styles;
    for (CompactStyle style : CompactStyles::allCases()) {
        if (CompactStyles::category(style) == CompactCategory::weather)
            styles.push_back(style);
    }
    return styles;
}

QString shown(CompactStyle style)
{
    return CompactReadings::reading(style, QDateTime::currentDateTime(), std::nullopt);
}

} // namespace

TEST(ProgramReadouts, CpuReadoutStartsTheSamplerWithoutASystemWidget)
{
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setBool("compact.enabled", true);
    defaults.setString("compact.style.left", "cpu");

    ProgramFixture program;
    ASSERT_FALSE(LayoutStore::load(defaults).isPlaced(WidgetKind::system)) << "no system widget holds the sampler";
    // Two sampling periods, and room for a busy machine.
    const int samplesIn = int(std::lround(2 * SystemStats::shared().interval() * 1000)) + 30000;
    EXPECT_TRUE(ProgramFixture::turnUntil(
        [] { return shown(CompactStyle::cpu).contains(QRegularExpression(QStringLiteral("[0-9]"))); }, samplesIn))
        << shown(CompactStyle::cpu).toStdString();
    EXPECT_TRUE(CompactDisplay::systemVisible());
    EXPECT_EQ(SystemStats::shared().viewers(), 1);
    EXPECT_TRUE(SystemStats::shared().sampling());

    // Every sample makes the readouts repaint.
    const std::int64_t samples = SystemStats::shared().revision();
    const std::int64_t before = CompactDisplay::revision();
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return SystemStats::shared().revision() != samples; }, samplesIn));
    EXPECT_NE(CompactDisplay::revision(), before);

    // Another readout lets the sampler go.
    defaults.setString("compact.style.left", "time");
    ASSERT_TRUE(ProgramFixture::turnUntil([] { return !SystemStats::shared().sampling(); }));
    EXPECT_EQ(SystemStats::shared().viewers(), 0);
}

TEST(ProgramReadouts, CachedWeatherFillsEveryWeatherReadout)
{
    writeWeatherCache(reading(600));
    chooseWeather(UserDefaults::standard(), "condition");

    ProgramFixture program;
    const std::vector<CompactStyle> styles = weatherStyles();
    ASSERT_EQ(styles.size(), 12u);
    for (CompactStyle style : styles) {
        SCOPED_TRACE(CompactStyles::rawValue(style).toStdString());
        EXPECT_NE(shown(style), QStringLiteral("--"));
    }
    EXPECT_EQ(shown(CompactStyle::temperature), QStringLiteral("21°"));
    EXPECT_EQ(shown(CompactStyle::range), QStringLiteral("13°") + QChar(0x2013) + QStringLiteral("24°"));
    EXPECT_EQ(shown(CompactStyle::condition), WeatherCode::text(61));
    EXPECT_EQ(CompactReadings::liveSymbol(CompactStyle::condition, QDateTime::currentDateTime()),
        WeatherCode::symbol(61, true));
    EXPECT_TRUE(shown(CompactStyle::wind).startsWith(QStringLiteral("12 km/h"))) << shown(CompactStyle::wind).toStdString();

    // The display holds the weather and slides the cloud in for the reading's condition.
    EXPECT_TRUE(ProgramFixture::turnUntil([] { return CompactDisplay::weatherVisible(); }));
    EXPECT_EQ(CompactDisplay::weatherMotion().condition, std::optional<int>(61));
    EXPECT_GE(CompactDisplay::weatherMinute(), 0);

    // The unit is the user's, read at every frame.
    UserDefaults::standard().setBool("weather.fahrenheit", true);
    EXPECT_EQ(shown(CompactStyle::temperature), QStringLiteral("71°"));
    UserDefaults::standard().setBool("weather.windMph", true);
    EXPECT_TRUE(shown(CompactStyle::wind).contains(QStringLiteral(" mph"))) << shown(CompactStyle::wind).toStdString();
}

// A cache that cannot be trusted gives the empty readouts, and the program runs on.
class ProgramReadoutsBadCache : public testing::TestWithParam<const char*> { };

TEST_P(ProgramReadoutsBadCache, ShowsEveryWeatherReadoutEmpty)
{
    const std::string which = GetParam();
    if (which == "corrupt")
        writeWeatherCache("{\"temperature\": 21.4, \"code\": ");
    else if (which == "wrongShape")
        writeWeatherCache("{\"temperature\": \"warm\", \"code\": 61, \"isDay\": true, \"fetched\": 0, \"place\": \"x\"}");
    else if (which == "stale")
        writeWeatherCache(reading(3 * 3600));
    chooseWeather(UserDefaults::standard(), "temperature");

    ProgramFixture program;
    ProgramFixture::turn(200);
    for (CompactStyle style : weatherStyles()) {
        SCOPED_TRACE(CompactStyles::rawValue(style).toStdString());
        EXPECT_EQ(shown(style), QStringLiteral("--"));
    }
    EXPECT_EQ(CompactReadings::liveSymbol(CompactStyle::condition, QDateTime::currentDateTime()),
        CompactStyles::symbol(CompactStyle::condition));
    EXPECT_FALSE(CompactDisplay::weatherMotion().condition);
}

INSTANTIATE_TEST_SUITE_P(Caches, ProgramReadoutsBadCache, testing::Values("corrupt", "wrongShape", "stale"));

TEST(ProgramReadouts, WeatherCardShowsTheLunarDateUnderTheDayInAChineseInterface)
{
    UserDefaults::standard().setString("language", "zh-Hans");
    writeWeatherCache(reading(600));
    chooseWeather(UserDefaults::standard(), "temperature");

    ProgramFixture program;
    WidgetContext ctx;
    ctx.now = QDateTime::currentDateTime();
    const std::optional<QString> lunar = Lunar::text(ctx.now);
    ASSERT_TRUE(lunar) << "a Chinese interface names the lunar date";

    // The card the program built for the weather kind, drawn in a body cell of the medium layout.
    const SizeF size { 300, 136 };
    WidgetCanvas canvas;
    canvas.topY = size.height;
    RecordingSurface surface;
    WidgetRegistry::widget(WidgetKind::weather).draw(surface, canvas, Placement::body, size, ctx);
    std::optional<RecordingSurface::Call> day, lunarLine;
    for (const RecordingSurface::Call& call : surface.callsOf(RecordingSurface::Kind::text)) {
        if (call.text == QString::number(ctx.now.date().day()))
            day = call;
        if (call.text == *lunar)
            lunarLine = call;
    }
    ASSERT_TRUE(day);
    ASSERT_TRUE(lunarLine) << "the card shows " << lunar->toStdString();
    // Origins with y up: the lunar line sits lower than the day number.
    EXPECT_LT(lunarLine->bounds.y, day->bounds.y);
}

// Each readout that needs the sampler gets its figures from it, with nothing else holding the sampler.
struct SamplerCase {
    const char* style;
    std::function<bool(const SystemFigures&)> read;
};

void PrintTo(const SamplerCase& c, std::ostream* os)
{
    *os << c.style;
}

class ProgramReadoutsSampler : public testing::TestWithParam<SamplerCase> { };

TEST_P(ProgramReadoutsSampler, ReadoutGetsItsFigures)
{
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setBool("compact.enabled", true);
    defaults.setString("compact.style.right", GetParam().style);

    ProgramFixture program;
    // Two sampling periods, and room for a busy machine.
    const int samplesIn = int(std::lround(2 * SystemStats::shared().interval() * 1000)) + 30000;
    EXPECT_TRUE(
        ProgramFixture::turnUntil([] { return GetParam().read(CompactSources::shared().systemStats()); }, samplesIn));
    EXPECT_EQ(SystemStats::shared().viewers(), 1);
    if (std::optional<CompactStyle> style = CompactStyles::fromRawValue(QString::fromUtf8(GetParam().style));
        style && *style != CompactStyle::network)
        EXPECT_TRUE(shown(*style).contains(QRegularExpression(QStringLiteral("[0-9]")))) << shown(*style).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Styles, ProgramReadoutsSampler,
    testing::Values(SamplerCase { "memory", [](const SystemFigures& f) { return f.memoryUsed && f.memoryTotal > 0; } },
        SamplerCase { "disk", [](const SystemFigures& f) { return f.diskUsed && f.diskTotal; } },
        SamplerCase { "cpuMemory", [](const SystemFigures& f) { return f.cpu && f.memoryUsed; } },
        // The rates need two samples; the loopback interface is always there.
        SamplerCase { "network", [](const SystemFigures& f) { return f.down && f.up; } }),
    [](const testing::TestParamInfo<SamplerCase>& info) { return std::string(info.param.style); });
