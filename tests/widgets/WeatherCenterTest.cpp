/*
 * Runs a weather centre against a local HTTP server, a clock the test moves and a location source
 * the test answers by hand, then checks readings, error texts, request lines, log lines and the
 * stored file. A forecast test sets a route, builds the centre with make(), calls refresh() and
 * waits in settle() until loading() is false. A stored reading has to be written before make(),
 * because the new centre takes it from the file. The forecast tests start with Berlin chosen, the
 * location tests switch the location on as well, and the search tests start with no source.
 */
#include "widgets/weather/WeatherCenter.h"

#include "WeatherFixture.h"
#include "widgets/WidgetStore.h"

#include <QNetworkReply>
#include <filesystem>

namespace {

using Response = LocalHttpServer::Response;

// A forecast answer as the service gives it, with every field the centre reads.
const QByteArray fullAnswer = R"({"latitude":52.52,"longitude":13.419998,"generationtime_ms":0.1,"utc_offset_seconds":7200,
"timezone":"Europe/Berlin","timezone_abbreviation":"GMT+2","elevation":38.0,
"current_units":{"time":"iso8601","interval":"seconds","temperature_2m":"°C"},
"current":{"time":"2026-05-28T14:00","interval":900,"temperature_2m":21.0,"weather_code":3,"is_day":1,
"relative_humidity_2m":48,"wind_speed_10m":11.5,"wind_direction_10m":250,"surface_pressure":1012.4,
"apparent_temperature":20.1,"visibility":24140.0,"uv_index":5.35,"precipitation_probability":10},
"daily_units":{"time":"iso8601"},
"daily":{"time":["2026-05-28"],"temperature_2m_max":[24.5],"temperature_2m_min":[12.1],
"sunrise":["2026-05-28T04:51"],"sunset":["2026-05-28T21:15"]}})";

// The argument current is spliced in right after the weather code, so it must be empty or begin
// with a comma: answerWith(R"(,"is_day":0)") gives
// {"current":{"temperature_2m":-3.5,"weather_code":61,"is_day":0}}. The argument daily is a whole
// JSON object instead, and when it is empty the "daily" key is left out altogether.
QByteArray answerWith(const QByteArray& current, const QByteArray& daily = QByteArray())
{
    QByteArray body = R"({"current":{"temperature_2m":-3.5,"weather_code":61)" + current + "}";
    if (!daily.isEmpty())
        body += R"(,"daily":)" + daily;
    return body + "}";
}

class WeatherCenterTest : public WeatherFixture {
protected:
    // Runs after the base fixture has built its defaults and before a test body calls make(), so
    // each centre here starts with a chosen city unless the test removes it.
    WeatherCenterTest() { choose(berlin()); }

    // Fetches Berlin with the answer given and waits for it.
    void fetchWith(const Response& response)
    {
        server.routes[QStringLiteral("/v1/forecast")] = response;
        make().refresh(true);
        // The request must be under way at this point. Without this check settle() would return at
        // once for a centre that never started, and the caller would examine the wrong state.
        ASSERT_TRUE(center->loading());
        ASSERT_TRUE(settle());
    }
};

TEST_F(WeatherCenterTest, FullAnswerBecomesTheReadingAndTheFile)
{
    fetchWith({ 200, fullAnswer });
    ASSERT_TRUE(center->now());
    WeatherNow expected;
    expected.temperature = 21;
    expected.code = 3;
    expected.isDay = true;
    expected.high = 24.5;
    expected.low = 12.1;
    // The stamp is the test clock at the time of the fetch, not the "time" given in the answer.
    expected.fetched = now;
    expected.place = QStringLiteral("Berlin");
    expected.humidity = 48;
    expected.windSpeed = 11.5;
    expected.windDirection = 250;
    expected.uv = 5.35;
    // Only the clock part is kept: "2026-05-28T04:51" becomes "04:51".
    expected.sunrise = QStringLiteral("04:51");
    expected.sunset = QStringLiteral("21:15");
    expected.pressure = 1012.4;
    expected.visibility = 24140;
    expected.apparent = 20.1;
    expected.precipitation = 10;
    EXPECT_EQ(*center->now(), expected);
    EXPECT_FALSE(center->error());
    EXPECT_EQ(center->lastTry(), now);
    // The temperature is logged with one decimal, 21.0, although the answer's number is whole.
    EXPECT_EQ(logs, QStringList({ "weather fetch Berlin", "weather ok Berlin 21.0° code=3" }));
    EXPECT_EQ(center->revision(), 2); // loading, then the reading
    EXPECT_EQ(posts, 2);
    // The file reads back as the same reading.
    make();
    // The second centre has sent nothing, so this reading can only come from the file the first
    // one wrote. Comparing whole structures also covers the optional fields, which would otherwise
    // be lost unnoticed.
    EXPECT_EQ(center->now(), expected);
}

TEST_F(WeatherCenterTest, ExactRequestLineUnderAGermanLocale)
{
    // German writes decimals with a comma. The coordinates must still go out with a point and
    // exactly four decimals, 50.45 as 50.4500, because commas separate the field names in the same
    // query.
    L10nScope german { AppLanguage::de, QStringLiteral("DE") };
    choose({ QStringLiteral("Kyiv"), QString(), 50.45, 30.5234 });
    fetchWith({ 200, fullAnswer });
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests.first(),
        "/v1/forecast?latitude=50.4500&longitude=30.5234&current=temperature_2m,weather_code,is_day,"
        "relative_humidity_2m,wind_speed_10m,wind_direction_10m,surface_pressure,apparent_temperature,visibility,"
        "uv_index,precipitation_probability&daily=temperature_2m_max,temperature_2m_min,sunrise,sunset"
        "&timezone=auto&forecast_days=1");
}

TEST_F(WeatherCenterTest, OptionalPartsOfTheAnswer)
{
    // Each row gives an answer that is valid but incomplete, together with what parseForecast()
    // must make of it. A missing or odd optional field costs only that field, never the reading.
    struct Row {
        const char* name;
        QByteArray body;
        bool isDay;
        std::optional<double> high;
        std::optional<QString> sunrise;
    };
    // A missing is_day counts as day, while a present one must be 1, so 2 gives night. The daily
    // values are judged one by one: a null high still lets the sunrise through as "05:12", and a
    // sunrise without a "T" is dropped while the high of 3 stays.
    const Row rows[] = {
        { "is_day missing", answerWith(""), true, std::nullopt, std::nullopt },
        { "is_day 0", answerWith(R"(,"is_day":0)"), false, std::nullopt, std::nullopt },
        { "is_day 2", answerWith(R"(,"is_day":2)"), false, std::nullopt, std::nullopt },
        { "no daily", answerWith(R"(,"is_day":1)"), true, std::nullopt, std::nullopt },
        { "null high", answerWith("", R"({"temperature_2m_max":[null],"sunrise":["2025-06-01T05:12"]})"), true,
            std::nullopt, QStringLiteral("05:12") },
        { "sunrise without T", answerWith("", R"({"temperature_2m_max":[3],"sunrise":["05:12"]})"), true, 3.0,
            std::nullopt },
        { "empty arrays", answerWith("", R"({"temperature_2m_max":[],"sunrise":[]})"), true, std::nullopt,
            std::nullopt },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Parsing needs no centre and no server; the time and the place name are handed in because
        // the answer supplies neither to the reading.
        std::optional<WeatherNow> r = WeatherCenter::parseForecast(row.body, now, QStringLiteral("x"));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->temperature, -3.5);
        EXPECT_EQ(r->code, 61);
        EXPECT_EQ(r->isDay, row.isDay);
        EXPECT_EQ(r->high, row.high);
        EXPECT_EQ(r->sunrise, row.sunrise);
        // No row supplies a low or a humidity, so both must stay empty rather than turn into 0.
        EXPECT_FALSE(r->low);
        EXPECT_FALSE(r->humidity);
    }
}

TEST_F(WeatherCenterTest, FailuresKeepReadingFileAndLastTry)
{
    struct Row {
        const char* name;
        Response response;
        const char* error; // the part after "Couldn’t load weather: "; empty for a transport text
        const char* logged;
    };
    // 300 opening and 300 closing brackets are well-formed JSON, and the row that uses them also
    // has a valid temperature and code. Only the depth can therefore be the reason for refusing
    // it.
    QByteArray deep(300, '[');
    deep += QByteArray(300, ']');
    // The rows up to the last one reach the parser and share one text and one log line, whatever
    // the HTTP status. The code must be a whole number: "61" in quotes and 61.5 both fail. The
    // padded row is otherwise valid, but its filler alone is 1 << 20 = 1,048,576 bytes. The last
    // row breaks the connection, so its text comes from the transport and is checked only by its
    // beginning.
    const Row rows[] = {
        { "error form with 400", { 400, R"({"error":true,"reason":"Parameter 'latitude' is out of range"})" },
            "Unrecognized response", "weather fetch failed parse" },
        { "HTML 502", { 502, "<html><body>Bad Gateway</body></html>", false, 0, false, false, "text/html" },
            "Unrecognized response", "weather fetch failed parse" },
        { "empty body", { 200, "" }, "Unrecognized response", "weather fetch failed parse" },
        { "code a string", { 200, answerWith("").replace("61", "\"61\"") }, "Unrecognized response",
            "weather fetch failed parse" },
        { "code with a fraction", { 200, answerWith("").replace("61", "61.5") }, "Unrecognized response",
            "weather fetch failed parse" },
        { "nested too deep", { 200, R"({"current":{"temperature_2m":1,"weather_code":1},"x":)" + deep + "}" },
            "Unrecognized response", "weather fetch failed parse" },
        { "over a megabyte", { 200, answerWith(R"(,"pad":")" + QByteArray(1 << 20, 'a') + "\"") },
            "Unrecognized response", "weather fetch failed parse" },
        { "closed connection", { 200, "", false, 0, true }, "", nullptr },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A good reading first, then the failing attempt a day later.
        WidgetStore::save(reading(now - 86400), WeatherCenter::fileName);
        // Taken before the attempt, so that the later comparison shows the file was left byte for
        // byte as it was, not merely rewritten with an equal reading.
        const std::optional<std::string> before = fileBytes();
        logs.clear();
        server.routes[QStringLiteral("/v1/forecast")] = row.response;
        make();
        // Unforced on purpose: the stored reading is 86400 seconds old, so the centre has to
        // decide for itself that a fetch is due.
        center->refresh(false);
        ASSERT_TRUE(settle());
        EXPECT_EQ(center->now(), reading(now - 86400));
        EXPECT_EQ(fileBytes(), before);
        EXPECT_EQ(center->lastTry(), now);
        ASSERT_TRUE(center->error());
        // Tests the first character, so an empty text selects the transport branch. The field
        // logged is null in that row and must not be used there.
        if (*row.error) {
            EXPECT_EQ(*center->error(), QStringLiteral("Couldn’t load weather: ") + QString::fromUtf8(row.error));
            EXPECT_EQ(logs.last(), QString::fromUtf8(row.logged));
        } else {
            EXPECT_TRUE(center->error()->startsWith(QStringLiteral("Couldn’t load weather: ")));
            EXPECT_NE(*center->error(), QStringLiteral("Couldn’t load weather: Unrecognized response"));
            EXPECT_TRUE(logs.last().startsWith(QStringLiteral("weather fetch failed ")));
            EXPECT_NE(logs.last(), QStringLiteral("weather fetch failed parse"));
        }
        // A failure keeps lastTry: an unforced refresh a minute later sends nothing.
        const qsizetype sent = server.requests.size();
        // The reading is still a day old, so its age would allow a fetch; only the attempt made 60
        // seconds ago holds this one back.
        now += 60;
        center->refresh(false);
        EXPECT_FALSE(center->loading());
        EXPECT_EQ(server.requests.size(), sent);
        // Puts the clock back, so that the next row again starts exactly a day after its stored
        // reading.
        now -= 60;
    }
}

TEST_F(WeatherCenterTest, StallEndsAtTheTransferTimeOut)
{
    // Must come before make(), which copies the value into the environment. With the fixture's
    // 60000 ms the transfer would outlast the 30000 ms that settle() waits, and the test would
    // fail there.
    timeoutMs = 200;
    Response stall;
    stall.stall = true;
    server.routes[QStringLiteral("/v1/forecast")] = stall;
    make().refresh(true);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(center->error());
    EXPECT_TRUE(center->error()->startsWith(QStringLiteral("Couldn’t load weather: ")));
    EXPECT_FALSE(center->now());
}

TEST_F(WeatherCenterTest, LateAnswerForAnEarlierCityIsDropped)
{
    Response held;
    held.hold = true;
    server.routes[QStringLiteral("/v1/forecast")] = held;
    make().refresh(true);
    // Berlin's request has to be at the server before the route changes. Otherwise it could be
    // given the answer meant for Oslo and nothing would be held back.
    ASSERT_TRUE(QTest::qWaitFor([this] { return server.heldCount() == 1; }, 30000));
    // B is chosen while A's answer is held back; B answers first, then A.
    server.routes[QStringLiteral("/v1/forecast")] = { 200, answerWith(R"(,"is_day":0)") };
    // Choosing a place starts its own fetch; no refresh() is needed, even with Berlin's request
    // still open.
    center->setPlace(WeatherPlace { QStringLiteral("Oslo"), QString(), 59.91, 10.75 });
    ASSERT_TRUE(settle());
    ASSERT_TRUE(center->now());
    EXPECT_EQ(center->now()->place, "Oslo");
    const std::optional<std::string> file = fileBytes();
    // Berlin's late answer says 21.0 where Oslo's said -3.5, so a reading replaced by mistake
    // would show in the temperature as well as in the place.
    server.release({ 200, fullAnswer });
    // A dropped answer gives no signal to wait for, and loading() is already false, so settle()
    // would return at once. The fixed pause gives the answer time to arrive and be ignored.
    QTest::qWait(200);
    EXPECT_EQ(center->now()->place, "Oslo");
    EXPECT_EQ(center->now()->temperature, -3.5);
    EXPECT_EQ(fileBytes(), file);
    EXPECT_FALSE(center->loading());
}

TEST_F(WeatherCenterTest, RefreshPolicy)
{
    server.routes[QStringLiteral("/v1/forecast")] = { 200, fullAnswer };
    make();

    // No source: only an announcement.
    defaults.remove("weather.place");
    // The place is removed after the centre was built, and the centre notices, so the source is
    // looked up at the time of the refresh. Even a forced refresh does nothing without one, and
    // lastTry stays empty, so the next unforced refresh is not delayed.
    center->refresh(true);
    EXPECT_EQ(center->revision(), 1);
    EXPECT_FALSE(center->loading());
    EXPECT_FALSE(center->lastTry());
    choose(berlin());

    center->refresh(false);
    ASSERT_TRUE(settle());
    const qsizetype sent = server.requests.size();
    ASSERT_EQ(sent, 1);
    struct Step {
        const char* name;
        double after; // seconds after the good reading
        bool force;
        bool fetches;
    };
    // At 25 minutes, 1500 seconds, the wait after an attempt is long over, so it is the reading's
    // age that prevents the fetch. The forced step comes last because it stamps a reading 1560
    // seconds ahead of the restored clock; an unforced step placed after it would meet a reading
    // from the future.
    const Step steps[] = {
        { "25 min", 25 * 60, false, false },
        { "forced", 26 * 60, true, true },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const qsizetype before = server.requests.size();
        now += step.after;
        center->refresh(step.force);
        EXPECT_EQ(center->loading(), step.fetches);
        ASSERT_TRUE(settle());
        EXPECT_EQ(server.requests.size(), before + (step.fetches ? 1 : 0));
        now -= step.after;
    }
    // 31 minutes after a reading: a fetch.
    WidgetStore::save(reading(now - 31 * 60), WeatherCenter::fileName);
    // A new centre has no earlier attempt to its name, so only the age of the stored reading, 1860
    // seconds, decides the next refresh.
    make();
    center->refresh(false);
    EXPECT_TRUE(center->loading());
    ASSERT_TRUE(settle());
    EXPECT_EQ(center->lastTry(), now);
    const qsizetype afterFetch = server.requests.size();
    // A reading from the future (the clock was set back) counts as fresh.
    WidgetStore::save(reading(now + 3600), WeatherCenter::fileName);
    make();
    center->refresh(false);
    EXPECT_FALSE(center->loading());
    // Still empty, which shows that the refresh was turned down before it counted as an attempt.
    EXPECT_FALSE(center->lastTry());
    EXPECT_EQ(server.requests.size(), afterFetch);
}

TEST_F(WeatherCenterTest, RetryWaitsTwoMinutesAfterAnAttempt)
{
    server.routes[QStringLiteral("/v1/forecast")] = { 502, "<html></html>" };
    make().refresh(false);
    ASSERT_TRUE(settle());
    // There is no reading at all, so only the failed attempt can stop this refresh.
    now += 60;
    center->refresh(false);
    EXPECT_EQ(server.requests.size(), 1);
    // Now 121 seconds after the attempt but only 61 after the refused refresh. The request goes
    // out because a refused refresh does not restart the wait.
    now += 61;
    center->refresh(false);
    ASSERT_TRUE(settle());
    EXPECT_EQ(server.requests.size(), 2);
    // Zero seconds after the last attempt: force skips the wait entirely.
    center->refresh(true);
    ASSERT_TRUE(settle());
    EXPECT_EQ(server.requests.size(), 3);
}

TEST_F(WeatherCenterTest, CompactReadingNeedsASourceAndUnderTwoHours)
{
    WidgetStore::save(reading(now - 7199), WeatherCenter::fileName);
    make();
    EXPECT_TRUE(center->compactNow());
    // The age goes from 7199 to 7200 seconds, and exactly two hours is already too old. The same
    // centre answers differently, so the age is worked out at each call.
    now += 1;
    EXPECT_FALSE(center->compactNow());
    // Makes the reading young enough again, so that the missing source is the only possible reason
    // for the next refusal.
    now -= 1;
    defaults.remove("weather.place");
    EXPECT_FALSE(center->compactNow());
    // The full reading is still there; only the compact one depends on age and source.
    EXPECT_TRUE(center->now());
}

TEST_F(WeatherCenterTest, SettingsWrites)
{
    make();
    center->setFahrenheit(false); // the metric system's own choice: removed
    EXPECT_FALSE(defaults.contains("weather.fahrenheit"));
    center->setFahrenheit(true);
    EXPECT_EQ(defaults.boolean("weather.fahrenheit"), true);
    center->setAnimateCloud(false);
    EXPECT_EQ(defaults.boolean("weather.animateCloud"), false);
    defaults.remove("weather.place");
    WidgetStore::save(reading(now), WeatherCenter::fileName);
    make();
    // With neither a city nor the location in use there is nothing to fetch for, so no request and
    // no location query may follow. The centre also ends without a reading, although the file
    // saved just before was dated now.
    center->setUseLocation(false);
    EXPECT_FALSE(defaults.contains("weather.useLocation"));
    EXPECT_FALSE(center->now());
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_TRUE(location->pending.empty());
}

// Berlin stays chosen underneath, so both sources are set. The location wins, and the city serves
// as a fallback in some cases.
class WeatherLocationTest : public WeatherCenterTest {
protected:
    WeatherLocationTest() { defaults.setBool("weather.useLocation", true); }
};

TEST_F(WeatherLocationTest, FixFetchesCurrentLocation)
{
    server.routes[QStringLiteral("/v1/forecast")] = { 200, fullAnswer };
    make().refresh(true);
    // Loading already covers the wait for the position, before any forecast request exists. That
    // is why a single settle() after the answer is enough for both stages.
    EXPECT_TRUE(center->loading());
    ASSERT_EQ(location->pending.size(), 1u);
    location->answer(FakeLocationSource::fix(48.1374, 11.5755));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(center->now());
    EXPECT_EQ(center->now()->place, "Current location");
    // The closing "&" matters: it shows that the longitude ends after four decimals.
    EXPECT_TRUE(server.requests.first().startsWith("/v1/forecast?latitude=48.1374&longitude=11.5755&"));
}

TEST_F(WeatherLocationTest, AnswersWithoutAFix)
{
    using Kind = LocationSource::Answer::Kind;
    struct Row {
        const char* name;
        Kind kind;
        bool place;
        const char* error; // nothing when the place is fetched instead
    };
    // Only an unavailable service falls back to the chosen city. A refusal and a position that did
    // not come in time are reported even with Berlin set. The source's own text is appended to
    // "Location failed: ", but a refusal has a fixed text and ignores it.
    const Row rows[] = {
        { "denied", Kind::denied, true,
            "No location permission: allow tarnlight in your desktop's Privacy › Location Services settings, or use "
            "a city instead." },
        { "no service, a place", Kind::unavailable, true, nullptr },
        { "no service, no place", Kind::unavailable, false, "Location failed: no GeoClue" },
        { "no fix in time", Kind::failed, true, "Location failed: no GeoClue" },
    };
    server.routes[QStringLiteral("/v1/forecast")] = { 200, fullAnswer };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server.requests.clear();
        // The row that falls back to Berlin leaves a stored reading behind. Unless it is deleted
        // before make(), the following rows would find a reading where they expect none.
        std::filesystem::remove(filePath());
        if (row.place)
            choose(berlin());
        else
            defaults.remove("weather.place");
        make().refresh(true);
        location->answer({ row.kind, 0, 0, QStringLiteral("no GeoClue") });
        ASSERT_TRUE(settle());
        if (row.error) {
            EXPECT_EQ(center->error(), QString::fromUtf8(row.error));
            EXPECT_TRUE(server.requests.isEmpty());
            EXPECT_FALSE(center->now());
        } else {
            ASSERT_TRUE(center->now());
            EXPECT_EQ(center->now()->place, "Berlin");
        }
    }
}

TEST_F(WeatherLocationTest, FixAfterSwitchingToACityIsDropped)
{
    server.routes[QStringLiteral("/v1/forecast")] = { 200, fullAnswer };
    make().refresh(true);
    ASSERT_EQ(location->pending.size(), 1u);
    center->setUseLocation(false); // Berlin is fetched
    ASSERT_TRUE(settle());
    // The position belongs to a query that the switch has made obsolete. Acting on it would send a
    // second request and replace Berlin's reading, so the count must stay at 1.
    location->answer(FakeLocationSource::fix(1, 2));
    QTest::qWait(100);
    EXPECT_EQ(server.requests.size(), 1);
    ASSERT_TRUE(center->now());
    EXPECT_EQ(center->now()->place, "Berlin");
}

// Built on the plain fixture: searching works with no place chosen and the location off.
class WeatherSearchTest : public WeatherFixture { };

TEST_F(WeatherSearchTest, BlankQueryAnswersAtOnce)
{
    make();
    bool called = false;
    center->search(QStringLiteral(" \t "), [&](WeatherCenter::SearchAnswer answer) {
        called = true;
        EXPECT_TRUE(answer.places.empty());
        EXPECT_FALSE(answer.failed);
    });
    // Checked before any event loop runs, so the callback must have been called inside search()
    // itself.
    EXPECT_TRUE(called);
    QTest::qWait(50);
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(WeatherSearchTest, RequestCarriesTheQueryAsTypedAndTheLanguage)
{
    struct Row {
        AppLanguage language;
        const char* query;
        const char* target;
    };
    // Blanks at both ends are trimmed, inner ones become %20. The characters &, =, + and # are
    // escaped, so they stay part of the name instead of splitting the query. Both Chinese variants
    // send "zh".
    const Row rows[] = {
        { AppLanguage::zhHant, "  New York\t", "/v1/search?name=New%20York&count=6&language=zh" },
        { AppLanguage::de, "a&b=c+d #e", "/v1/search?name=a%26b%3Dc%2Bd%20%23e&count=6&language=de" },
        { AppLanguage::zhHans, "北京", "/v1/search?name=%E5%8C%97%E4%BA%AC&count=6&language=zh" },
    };
    server.routes[QStringLiteral("/v1/search")] = { 200, R"({"generationtime_ms":0.5})" };
    make();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.target);
        L10nScope scope { row.language, QStringLiteral("DE") };
        server.requests.clear();
        bool called = false;
        center->search(QString::fromUtf8(row.query), [&](WeatherCenter::SearchAnswer answer) {
            called = true;
            EXPECT_TRUE(answer.places.empty());
            EXPECT_FALSE(answer.failed);
        });
        // Unlike a blank query, a real one never answers before search() returns.
        EXPECT_FALSE(called);
        ASSERT_TRUE(QTest::qWaitFor([&] { return called; }, 30000));
        ASSERT_EQ(server.requests.size(), 1);
        EXPECT_EQ(server.requests.first(), QString::fromUtf8(row.target));
    }
}

TEST_F(WeatherSearchTest, ResultsBecomePlaces)
{
    const WeatherPlace berlinDE { QStringLiteral("Berlin"), QStringLiteral("Land Berlin · Germany"), 52.52437, 13.41053 };
    struct Row {
        const char* name;
        Response response;
        std::vector<WeatherPlace> places;
        bool failed = false; // the service could not be asked, rather than found nothing
    };
    // Region and country are joined with " · ", and a missing, empty or non-text part is left out:
    // admin1 of 7 gives an empty detail. The entry without a latitude is skipped, so five results
    // become four places in the same order. An element that is no object discards the whole list,
    // including the valid "A", yet still counts as nothing found rather than as a failure.
    const Row rows[] = {
        { "the service's form",
            { 200,
                R"({"results":[{"id":2950159,"name":"Berlin","latitude":52.52437,"longitude":13.41053,"elevation":74.0,
"feature_code":"PPLC","country_code":"DE","admin1_id":2950157,"timezone":"Europe/Berlin","population":3426354,
"country_id":2921044,"country":"Germany","admin1":"Land Berlin"},
{"id":1,"name":"Berlin","latitude":44.46,"longitude":-71.18,"admin1":"New Hampshire"},
{"id":2,"name":"Berlin","latitude":1,"longitude":2,"country":""},
{"id":3,"name":"Berlin","longitude":2,"country":"Germany"},
{"id":4,"name":"Berlin","latitude":3,"longitude":4,"admin1":7}],"generationtime_ms":1.2})" },
            { berlinDE, { QStringLiteral("Berlin"), QStringLiteral("New Hampshire"), 44.46, -71.18 },
                { QStringLiteral("Berlin"), QString(), 1, 2 }, { QStringLiteral("Berlin"), QString(), 3, 4 } } },
        { "no results", { 200, R"({"generationtime_ms":0.5})" }, {} },
        { "an element that is no object", { 200, R"({"results":[{"name":"A","latitude":1,"longitude":2},3]})" }, {} },
        { "error page", { 502, "<html></html>" }, {}, true },
        { "error answer in JSON", { 400, R"({"error":true,"reason":"Parameter count must be between 1 and 100."})" }, {},
            true },
        { "not JSON", { 200, "<html>captive portal</html>" }, {}, true },
        { "closed connection", { 200, "", false, 0, true }, {}, true },
    };
    make();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server.routes[QStringLiteral("/v1/search")] = row.response;
        // Being optional, it tells "not answered yet" from an answer with no places, which several
        // rows expect.
        std::optional<WeatherCenter::SearchAnswer> got;
        center->search(QStringLiteral("Berlin"), [&](WeatherCenter::SearchAnswer answer) { got = std::move(answer); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 30000));
        EXPECT_EQ(got->places, row.places);
        EXPECT_EQ(got->failed, row.failed);
    }
}

}
