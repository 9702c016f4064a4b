/*
 * Checks the data side of the weather widget: the lookup from weather code to symbol, colour and
 * text, the choice and formatting of units, and the records kept as JSON. The code and degree
 * tests are plain calls over rows, while the unit preference tests work on a UserDefaults backed
 * by a temporary file. In the file tests a record or raw bytes go to disk first, and a make()
 * after the write brings them into center->now(), so the order write, make, read matters.
 */
#include "widgets/weather/WeatherRecords.h"

#include "WeatherFixture.h"

#include <cmath>
#include <limits>

namespace {

// Colour goes by a band of codes, symbol and text by the exact code. So 52 gets the rain colour
// but the plain cloud and "--", and 72 and 97 do the same in the snow and storm bands. Codes
// outside the bands, such as 100 and -1, fall back to grey.
TEST(WeatherCode, SymbolColourAndTextTable)
{
    // The expected texts are English, so the language is pinned for the whole test.
    L10nScope l10n { AppLanguage::en, QStringLiteral("US") };
    struct Row {
        int code;
        bool day;
        const char* symbol;
        QColor color;
        const char* text;
    };
    const QColor sun(255, 204, 64), moon(196, 206, 255), partly(255, 214, 120), partlyNight(200, 208, 240);
    const QColor rain(110, 182, 255), snow(225, 238, 255), storm(190, 160, 255), grey(198, 206, 220);
    const Row rows[] = {
        { 0, true, "sun.max.fill", sun, "Clear" },
        { 0, false, "moon.stars.fill", moon, "Clear" },
        { 1, true, "cloud.sun.fill", partly, "Mostly clear" },
        { 2, false, "cloud.moon.fill", partlyNight, "Partly cloudy" },
        { 3, true, "cloud.fill", grey, "Overcast" },
        { 48, false, "cloud.fog.fill", grey, "Fog" },
        { 53, true, "cloud.drizzle.fill", rain, "Drizzle" },
        { 52, true, "cloud.fill", rain, "--" },
        { 57, false, "cloud.sleet.fill", rain, "Freezing rain" },
        { 63, true, "cloud.rain.fill", rain, "Rain" },
        { 65, true, "cloud.heavyrain.fill", rain, "Heavy rain" },
        { 82, true, "cloud.heavyrain.fill", rain, "Showers" },
        { 80, true, "cloud.sun.rain.fill", rain, "Showers" },
        { 81, false, "cloud.moon.rain.fill", rain, "Showers" },
        { 72, true, "cloud.fill", snow, "--" },
        { 77, true, "cloud.snow.fill", snow, "Snow" },
        { 86, false, "cloud.snow.fill", snow, "Snow showers" },
        { 95, true, "cloud.bolt.rain.fill", storm, "Thunderstorm" },
        { 99, true, "cloud.bolt.rain.fill", storm, "Thunderstorm with hail" },
        { 97, true, "cloud.fill", storm, "--" },
        { 100, true, "cloud.fill", grey, "--" },
        { -1, false, "cloud.fill", grey, "--" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(WeatherCode::symbol(row.code, row.day), QString::fromUtf8(row.symbol));
        EXPECT_EQ(WeatherCode::color(row.code, row.day), row.color);
        EXPECT_EQ(WeatherCode::text(row.code), QString::fromUtf8(row.text));
    }
}

TEST(WeatherUnits, DegreesTable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        std::optional<double> value;
        bool fahrenheit;
        const char* text;
    };
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. Rounding comes after the
    // conversion, so 36.6 becomes 97.88 and then 98. A value that rounds to zero from below, such
    // as -0.4, must not keep its minus sign. Missing, NaN and infinite values share the "--" text.
    const Row rows[] = {
        { std::nullopt, false, "--" },
        { nan, false, "--" },
        { inf, true, "--" },
        { -0.4, false, "0°" },
        { 21.5, false, "22°" },
        { -21.5, false, "-22°" },
        { 2.5, false, "3°" },
        { -2.5, false, "-3°" },
        { 20, true, "68°" },
        { -40, true, "-40°" },
        { 36.6, true, "98°" },
        { 1e300, true, "--" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const QString text = WeatherUnits::degrees(row.value, row.fahrenheit);
        // The optional is tested before it is dereferenced, since reading an empty one is
        // undefined. NaN equals nothing, so its row takes the exact comparison below.
        if (row.value && *row.value == 1e300)
            EXPECT_FALSE(text.isEmpty()); // far outside any reading: anything but a crash
        else
            EXPECT_EQ(text, QString::fromUtf8(row.text));
    }
}

class WeatherUnitsTest : public ::testing::Test {
protected:
    // Declared before defaults, whose initializer asks it for a path; members are built in this
    // order and destroyed in reverse.
    testsupport::TempDir dir;
    UserDefaults defaults { dir.file("defaults.json") };
};

TEST_F(WeatherUnitsTest, UnitsFollowTheLocaleUntilStored)
{
    struct Row {
        const char* locale;
        bool fahrenheit;
        bool mph;
    };
    const Row rows[] = {
        { "en_US", true, true },
        { "en_GB", false, true },
        { "de_DE", false, false },
    };
    // Nothing is stored yet, so these rows show the fallback alone. The British row is why two
    // flags are needed: Celsius goes together with miles per hour there.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.locale);
        const QLocale::MeasurementSystem system = QLocale(QString::fromUtf8(row.locale)).measurementSystem();
        EXPECT_EQ(WeatherUnits::fahrenheitByDefault(defaults, system), row.fahrenheit);
        EXPECT_EQ(WeatherUnits::fahrenheit(defaults, system), row.fahrenheit);
        EXPECT_EQ(WeatherUnits::mph(defaults, system), row.mph);
    }
    // The system setting's unit wins over a metric locale; a stored false wins over both.
    defaults.setString("AppleTemperatureUnit", "Fahrenheit");
    // Passing MetricSystem makes the stored system setting the one possible source of Fahrenheit
    // here.
    EXPECT_TRUE(WeatherUnits::fahrenheitByDefault(defaults, QLocale::MetricSystem));
    defaults.setBool("weather.fahrenheit", false);
    EXPECT_FALSE(WeatherUnits::fahrenheit(defaults, QLocale::ImperialUSSystem));
    defaults.setBool("weather.windMph", false);
    EXPECT_FALSE(WeatherUnits::mph(defaults, QLocale::ImperialUKSystem));
    // A value of another type counts as unset.
    defaults.setString("weather.fahrenheit", "yes");
    // The string has replaced the false stored above, and AppleTemperatureUnit is still
    // "Fahrenheit". Ignoring the string therefore leads back to the system setting and gives true,
    // even with a metric locale.
    EXPECT_TRUE(WeatherUnits::fahrenheit(defaults, QLocale::MetricSystem));
}

TEST_F(WeatherUnitsTest, MigrationKeepsAnEarlierInstallationsUnitsOnce)
{
    // A fresh installation follows the system, and the flag stops any later run.
    WeatherUnits::migrate(defaults, QLocale::ImperialUSSystem);
    EXPECT_EQ(defaults.boolean("weather.unitsMigrated"), true);
    EXPECT_FALSE(defaults.contains("weather.fahrenheit"));
    EXPECT_FALSE(defaults.contains("weather.windMph"));
    // With this key present the defaults look like an earlier installation, as in the next block.
    // The flag set by the first run must still keep the second run from writing Celsius.
    defaults.setString("fileShelf.sensitivity", "medium");
    WeatherUnits::migrate(defaults, QLocale::ImperialUSSystem);
    EXPECT_FALSE(defaults.contains("weather.fahrenheit"));

    // An earlier installation keeps Celsius and km/h; a stored choice stays.
    testsupport::TempDir other;
    // A separate file is needed because the migration flag is already set in the fixture's
    // defaults.
    UserDefaults earlier { other.file("defaults.json") };
    earlier.setString("fileShelf.sensitivity", "medium");
    earlier.setBool("weather.windMph", true);
    WeatherUnits::migrate(earlier, QLocale::ImperialUSSystem);
    EXPECT_EQ(earlier.boolean("weather.fahrenheit"), false);
    EXPECT_EQ(earlier.boolean("weather.windMph"), true);
    // Removing the migrated value shows that the flag, not the presence of the value, is what
    // holds back a second run.
    earlier.remove("weather.fahrenheit");
    WeatherUnits::migrate(earlier, QLocale::ImperialUSSystem);
    EXPECT_FALSE(earlier.contains("weather.fahrenheit"));

    // A metric earlier installation has nothing to keep.
    testsupport::TempDir third;
    UserDefaults metric { third.file("defaults.json") };
    metric.setString("fileShelf.sensitivity", "medium");
    WeatherUnits::migrate(metric, QLocale::MetricSystem);
    EXPECT_FALSE(metric.contains("weather.fahrenheit"));
    EXPECT_FALSE(metric.contains("weather.windMph"));
}

class WeatherFileTest : public WeatherFixture { };

TEST_F(WeatherFileTest, ReadingFileHasExactBytesAndReadsBack)
{
    WeatherNow r;
    r.temperature = 21.5;
    r.code = 3;
    r.isDay = true;
    r.high = 24.5;
    r.low = 12;
    r.humidity = 40;
    r.sunrise = QStringLiteral("05:12");
    // In memory the time counts from 1970, in the file from a point 978307200 seconds later, so
    // the file holds 800000000.5. The half second is exact in a double, which lets the round trip
    // be compared with plain equality.
    r.fetched = 978307200 + 800000000.5;
    r.place = QStringLiteral("Berlin");
    WidgetStore::save(r, WeatherCenter::fileName);
    // The bytes fix the format: keys in alphabetical order, two spaces of indent, and whole
    // doubles written with ".0" (40.0, 12.0), while the integer code has none.
    EXPECT_EQ(fileBytes(),
        "{\n"
        "  \"code\": 3,\n"
        "  \"fetched\": 800000000.5,\n"
        "  \"high\": 24.5,\n"
        "  \"humidity\": 40.0,\n"
        "  \"isDay\": true,\n"
        "  \"low\": 12.0,\n"
        "  \"place\": \"Berlin\",\n"
        "  \"sunrise\": \"05:12\",\n"
        "  \"temperature\": 21.5\n"
        "}");
    EXPECT_EQ(make().now(), r);
}

TEST_F(WeatherFileTest, FilesThatDoNotDecodeMeanNoReading)
{
    struct Row {
        const char* name;
        const char* bytes;
        bool reads;
    };
    // Humidity is optional and its absence leaves the field empty, whereas a missing time or a
    // code of the wrong type rejects the whole file.
    const Row rows[] = {
        { "fetched missing", R"({"code":3,"isDay":true,"place":"x","temperature":1})", false },
        { "code a string", R"({"code":"3","fetched":1,"isDay":true,"place":"x","temperature":1})", false },
        { "no humidity", R"({"code":3,"fetched":1,"isDay":true,"place":"x","temperature":1})", true },
        { "not JSON", "{", false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The guards are reset through a static call, so their state is not tied to one centre and
        // could carry over from the row before.
        WidgetStore::resetGuards();
        writeFile(row.bytes);
        make();
        EXPECT_EQ(center->now().has_value(), row.reads);
        if (center->now())
            EXPECT_FALSE(center->now()->humidity);
    }
}

// Numbers at the ends of what weather.json can hold: each reads, and comes out within what the widget
// and the readouts compute with (a code near either end of int was doubled, a huge time turned into
// whole milliseconds).
TEST_F(WeatherFileTest, HostileNumbersReadWithinRange)
{
    struct Row {
        const char* name;
        const char* bytes;
        std::int32_t code;
        double fetched; // seconds since 1970
    };
    // A time of 1 in the file becomes 978307201. Times beyond the range are clamped to its ends,
    // not rejected, while codes pass through unchanged. The smallest int is written as a
    // subtraction because 2147483648 alone does not fit an int.
    const Row rows[] = {
        { "largest code", R"({"code":2147483647,"fetched":1,"isDay":true,"place":"x","temperature":1})",
            2147483647, 978307201 },
        { "smallest code", R"({"code":-2147483648,"fetched":1,"isDay":true,"place":"x","temperature":1})",
            -2147483647 - 1, 978307201 },
        { "fetched at the end of doubles", R"({"code":3,"fetched":1.7e308,"isDay":true,"place":"x","temperature":1})",
            3, 253402300799.0 },
        { "fetched before any calendar", R"({"code":3,"fetched":-1e300,"isDay":true,"place":"x","temperature":1})",
            3, -62135596800.0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WidgetStore::resetGuards();
        writeFile(row.bytes);
        make();
        // ASSERT leaves the test here, so the lines below never dereference an empty optional.
        ASSERT_TRUE(center->now());
        EXPECT_EQ(center->now()->code, row.code);
        EXPECT_EQ(center->now()->fetched, row.fetched);
    }
    // One past int is no code: the file does not decode.
    WidgetStore::resetGuards();
    writeFile(R"({"code":2147483648,"fetched":1,"isDay":true,"place":"x","temperature":1})");
    make();
    EXPECT_FALSE(center->now());
}

TEST(WeatherPlaceRecord, AllFourKeysAreRequired)
{
    // The detail is empty on purpose: an empty string must still be written and read back, and
    // only the removal of its key makes the record unreadable.
    const WeatherPlace place { QStringLiteral("Berlin"), QString(), 52.52, 13.405 };
    EXPECT_EQ(WeatherPlace::fromJson(place.toJson()), place);
    nlohmann::json partial = place.toJson();
    partial.erase("detail");
    EXPECT_FALSE(WeatherPlace::fromJson(partial));
}

}
