/*
 * Drives a WeatherWidget through its public calls and checks what it draws, when it asks to be
 * redrawn and what a click does. The widget gets its surroundings from callbacks into the fixture,
 * so a test changes a member such as now, uptime or skin and the next call sees it. Readings take
 * the real route: hold() saves one to the file and make() loads it into a new centre. Most drawing
 * checks look at recorded calls, whose y axis points up, and turn them into distances from the top
 * of the card. The slide-in starts from isAnimating(), so that call has to come before a drawing
 * that should show it.
 */
#include "widgets/weather/WeatherWidget.h"

#include "WeatherFixture.h"
#include "foundation/Palette.h"
#include "foundation/SystemFont.h"
#include "foundation/TextMeasure.h"
#include "foundation/WidgetCanvas.h"
#include "platform/QPainterSurface.h"
#include "platform/RecordingSurface.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetRegistry.h"

#include <QImage>
#include <QPainter>
#include <QTimeZone>
#include <cmath>
#include <filesystem>
#include <limits>

namespace {

using Kind = RecordingSurface::Kind;
using Call = RecordingSurface::Call;

// Two clocks are kept apart: uptime drives the slide-in, while now is wall time in seconds since
// 1970 and decides the age of a reading and the revision. The date printed on the card comes from
// ctx.now, which does not follow either of them.
class WeatherWidgetTest : public WeatherFixture {
protected:
    WeatherWidgetTest()
    {
        // The centre has to exist before the widget may ask for it through the callbacks below.
        make();
        WeatherWidget::Sources sources;
        // Looks the centre up at each call instead of binding it once. make() replaces the centre,
        // and the one widget must then read from the new one.
        sources.center = [this]() -> WeatherCenter& { return *center; };
        sources.skin = [this] { return skin; };
        sources.skinRevision = [this] { return skinRevision; };
        sources.uptime = [this] { return uptime; };
        sources.wallNow = [this] { return now; };
        sources.zoneOffset = [this](double wall) {
            return zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(wall)));
        };
        sources.reduceMotion = [this] { return reduced; };
        sources.lunar = [this](const QDateTime&) { return lunar; };
        widget = std::make_unique<WeatherWidget>(WidgetRegistry::fields(WidgetKind::weather), sources);
        // This hook is set through a static call and captures this, so it could outlive the
        // fixture; the destructor resets the host for that reason.
        WidgetHost::setOpenSettings([this](SettingsPane pane) { opened.push_back(pane); });
        ctx.menuBar = 24;
        ctx.now = QDateTime(QDate(2026, 5, 28), QTime(14, 0)); // a Thursday
    }
    ~WeatherWidgetTest() override { WidgetHost::reset(); }

    // A reading in the centre: written to the file and loaded, as a launch would.
    void hold(const WeatherNow& r)
    {
        WidgetStore::save(r, WeatherCenter::fileName);
        make();
    }

    // The origin is at the bottom left with y pointing up, so the top of the card lies at its full
    // height times the scale.
    static WidgetCanvas canvasFor(SizeF size, double scale = 1)
    {
        WidgetCanvas canvas;
        canvas.topY = size.height * scale;
        canvas.scaleX = scale;
        canvas.scaleY = scale;
        return canvas;
    }

    RecordingSurface record(SizeF size, Placement placement = Placement::body)
    {
        RecordingSurface surface;
        widget->draw(surface, canvasFor(size), placement, size, ctx);
        return surface;
    }

    // Returns the first call whose whole text matches, so a piece of a longer line is not found.
    // The result is empty when the text was not drawn.
    static std::optional<Call> textCall(const RecordingSurface& s, const QString& text)
    {
        for (const Call& call : s.callsOf(Kind::text))
            if (call.text == text)
                return call;
        return std::nullopt;
    }
    static QStringList texts(const RecordingSurface& s)
    {
        QStringList all;
        for (const Call& call : s.callsOf(Kind::text))
            all << call.text;
        return all;
    }
    // The widget-local middle y of a text drawn on canvasFor(size).
    static double midY(const Call& call, SizeF size) { return size.height - call.bounds.y - lineBox(call.font) / 2; }

    // Ten minutes old, so it is well short of the old data mark, and 21.4 is shown as 21°.
    WeatherNow berlinReading() const
    {
        WeatherNow r = reading(now - 600);
        r.temperature = 21.4;
        return r;
    }

    std::unique_ptr<WeatherWidget> widget;
    WidgetContext ctx;
    QString skin = QStringLiteral("classic");
    std::int64_t skinRevision = 0;
    double uptime = 0;
    bool reduced = false;
    // Empty means that no lunar date is available, and the card then leaves that line out.
    std::optional<QString> lunar;
    QTimeZone zone { "Europe/Berlin" };
    std::vector<SettingsPane> opened;
};

TEST_F(WeatherWidgetTest, SlideInMotion)
{
    WeatherCloudMotion motion;
    WeatherNow day = reading(now);
    motion.update(&day, true, 0, false);
    // The condition packs code and daylight into one number, twice the code plus one by day. Code
    // 3 gives 7 by day and 6 by night, so either change alone makes a new condition.
    EXPECT_EQ(motion.condition, 3 * 2 + 1);
    EXPECT_EQ(motion.startedAt, 0);
    struct Row {
        double at;
        double offset;
        double opacity;
        bool animating;
    };
    // The slide lasts 0.28 s and slows down towards its end, with the cube of the remaining share
    // as the factor. At 0.14 s half remains and 0.5 cubed is 0.125, so the offset is 7 * 0.125 =
    // 0.875 and the opacity 1 - 0.125 = 0.875. The end itself no longer counts as animating.
    const Row rows[] = {
        { 0, 7, 0, true },
        { 0.14, 0.875, 0.875, true },
        { 0.2799, 7 * std::pow(1 - 0.2799 / 0.28, 3), 1 - std::pow(1 - 0.2799 / 0.28, 3), true },
        { 0.28, 0, 1, false },
        { 1, 0, 1, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.at);
        const WeatherCloudMotion::Presentation p = motion.presentation(row.at, false);
        EXPECT_NEAR(p.offset, row.offset, 1e-9);
        EXPECT_NEAR(p.opacity, row.opacity, 1e-9);
        EXPECT_EQ(motion.isAnimating(row.at, false), row.animating);
    }
    // Same condition: no restart. Day to night: a restart.
    motion.update(&day, true, 12, false);
    EXPECT_EQ(motion.startedAt, 0);
    WeatherNow night = day;
    night.isDay = false;
    motion.update(&night, true, 13, false);
    EXPECT_EQ(motion.startedAt, 13);
    // Reduced motion: drawn in place, not animating.
    const WeatherCloudMotion::Presentation still = motion.presentation(13.1, true);
    EXPECT_EQ(still.offset, 0);
    EXPECT_EQ(still.opacity, 1);
    EXPECT_FALSE(motion.isAnimating(13.1, true));
    motion.update(&night, true, 14, true);
    // An update under reduced motion also forgets the condition and the start time, leaving the
    // same state as a new object.
    EXPECT_EQ(motion, WeatherCloudMotion {});
}

TEST_F(WeatherWidgetTest, WidgetStartsSlideInOnlyWhenShownAndSwitchedOn)
{
    hold(berlinReading());
    widget->setVisible(true);
    // isAnimating() is more than a query: it also updates the motion, so the start time is checked
    // after it. With the preference unset nothing may have been started.
    EXPECT_FALSE(widget->isAnimating(Placement::body, ctx)); // "weather.animateCloud" unset
    EXPECT_FALSE(widget->cloud().startedAt);
    defaults.setBool("weather.animateCloud", true);
    // No new setVisible() is needed; the preference is read again at this call and the slide
    // starts at the current uptime, 0.
    EXPECT_TRUE(widget->isAnimating(Placement::body, ctx));
    uptime += 0.28;
    EXPECT_FALSE(widget->isAnimating(Placement::body, ctx));
    reduced = true;
    EXPECT_FALSE(widget->isAnimating(Placement::body, ctx));
    reduced = false;
    widget->setVisible(false);
    // Hiding the widget clears the remembered condition, which would otherwise count as unchanged.
    EXPECT_EQ(widget->cloud(), WeatherCloudMotion {});
    EXPECT_FALSE(widget->isAnimating(Placement::body, ctx));
}

// weather.json or the service may carry any int as the code; doubling one near either end of int
// overflowed when the island opened with the cloud motion on.
TEST_F(WeatherWidgetTest, CodesAtTheEndsOfIntSlideInWithoutOverflow)
{
    struct Row {
        const char* name;
        std::int32_t code;
    };
    const Row rows[] = {
        { "Largest", std::numeric_limits<std::int32_t>::max() },
        { "OneBelowLargest", std::numeric_limits<std::int32_t>::max() - 1 },
        { "Smallest", std::numeric_limits<std::int32_t>::min() },
        { "MinusOne", -1 },
    };
    defaults.setBool("weather.animateCloud", true);
    widget->setVisible(true);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WeatherNow r = berlinReading();
        r.code = row.code;
        hold(r);
        // Ten seconds is far longer than a slide, so a true from isAnimating() below has to come
        // from a new start and not from the last one.
        uptime += 10;
        EXPECT_TRUE(widget->isAnimating(Placement::body, ctx));
        // The product needs 64 bits: the largest code gives 4294967295 by day. Code -1 gives -1,
        // which must count as a condition like any other.
        EXPECT_EQ(widget->cloud().condition, std::int64_t(row.code) * 2 + 1);
        EXPECT_FALSE(texts(record({ 300, 200 })).isEmpty());

        // The same code at night is another condition: a new slide-in.
        r.isDay = false;
        hold(r);
        uptime += 10;
        EXPECT_TRUE(widget->isAnimating(Placement::body, ctx));
        EXPECT_EQ(widget->cloud().condition, std::int64_t(row.code) * 2);
        EXPECT_EQ(widget->cloud().startedAt, uptime);
    }
}

TEST_F(WeatherWidgetTest, Clicks)
{
    // No place, no location: the settings page, whatever is cached.
    defaults.remove("weather.place");
    hold(berlinReading());
    // A cached reading alone is not enough to make the click refresh; without a place there is
    // nothing to ask the service for.
    EXPECT_TRUE(widget->click({ 5, 5 }, Placement::leftEar, { 100, 24 }, ctx));
    EXPECT_EQ(opened, std::vector<SettingsPane> { SettingsPane::weather });
    EXPECT_TRUE(server.requests.isEmpty());

    choose(berlin());
    server.routes[QStringLiteral("/v1/forecast")] = { 200, R"({"current":{"temperature_2m":1,"weather_code":0}})" };
    struct Row {
        const char* name;
        std::optional<double> age;
        bool fetches;
    };
    // The rows lie on both sides of the point where a click becomes forced, without fixing where
    // between 30 and 90 seconds it is. A missing reading counts as old enough.
    const Row rows[] = {
        { "30 s after a fetch: unforced, turned away", 30, false },
        { "90 s after a fetch: forced", 90, true },
        { "no reading: forced", std::nullopt, true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Requests are counted per row, so those of earlier rows have to go first.
        server.requests.clear();
        if (row.age) {
            hold(reading(now - *row.age));
        } else {
            // The file must go before make(), or the new centre would load the reading of the row
            // before.
            std::filesystem::remove(filePath());
            make();
        }
        EXPECT_TRUE(widget->click({ 50, 50 }, Placement::body, { 300, 136 }, ctx));
        // Waiting comes before the count in the unforced row too; otherwise a request still on its
        // way would go unnoticed.
        ASSERT_TRUE(settle());
        EXPECT_EQ(server.requests.size(), row.fetches ? 1 : 0);
    }
    // The one entry is from the click without a place, so the clicks that refresh did not open the
    // settings as well.
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(WeatherWidgetTest, RepaintKeyFollowsLocalHoursAndSkins)
{
    // This zone is 5:30 ahead of UTC, so its hours turn in the middle of UTC hours. A revision
    // counted in UTC hours would not move at local midnight, which is 18:30 UTC.
    zone = QTimeZone("Asia/Kolkata");
    const QDateTime midnight(QDate(2026, 5, 29), QTime(0, 0), zone);
    now = static_cast<double>(midnight.toSecsSinceEpoch()) - 1;
    const std::int64_t before = widget->revision();
    now += 1;
    const std::int64_t after = widget->revision();
    EXPECT_EQ(after, before + 1);
    now += 1799; // 00:30 local, a full UTC hour: no change
    EXPECT_EQ(widget->revision(), after);
    skinRevision = 5;
    // The skin's revision is added to the hour count, so a changed skin gives a new key within the
    // same hour.
    EXPECT_EQ(widget->revision(), after + 5);
}

// The revision's next local hour is the frame the widget asks for: the revision stands until it and
// moves at it, in a zone half an hour off UTC's hours too.
TEST_F(WeatherWidgetTest, TheNextChangeIsTheRevisionsNextLocalHour)
{
    zone = QTimeZone("Asia/Kolkata");
    const double midnight = double(QDateTime(QDate(2026, 5, 29), QTime(0, 0), zone).toSecsSinceEpoch());
    struct Row {
        const char* name;
        double at;
        double next;
    };
    // The wait is the rest of the local hour in seconds. At 13:15 that is 45 minutes, or 2700, and
    // exactly on the hour it is a full 3600 and not zero, which would ask for a frame at once.
    const Row rows[] = {
        { "a second before midnight", midnight - 1, 1 },
        { "at midnight", midnight, 3600 },
        { "at 00:30, a UTC hour", midnight + 1800, 1800 },
        { "at 13:15", midnight + 13 * 3600 + 900, 2700 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        now = row.at;
        const std::int64_t revision = widget->revision();
        const std::optional<double> next = widget->nextChange(ctx);
        ASSERT_TRUE(next);
        EXPECT_NEAR(*next, row.next, 1e-6);
        now = row.at + *next - 0.01;
        EXPECT_EQ(widget->revision(), revision) << "stands until then";
        now = row.at + *next;
        EXPECT_NE(widget->revision(), revision) << "moves then";
    }
}

TEST_F(WeatherWidgetTest, EarWithoutAReading)
{
    choose(berlin());
    // The states build on each other: nothing tried, a request under way, then that same request
    // failed. The ear has to look the same in all three, so the order of the passes matters.
    for (int state = 0; state < 3; ++state) {
        SCOPED_TRACE(state);
        if (state == 1) {
            LocalHttpServer::Response held;
            held.hold = true;
            server.routes[QStringLiteral("/v1/forecast")] = held;
            center->refresh(true); // loading
            ASSERT_TRUE(center->loading());
        }
        if (state == 2) {
            // loading() can be true before the request has reached the server, so the test waits
            // until there is a held request to answer.
            ASSERT_TRUE(QTest::qWaitFor([this] { return server.heldCount() == 1; }, 30000));
            server.release({ 502, "<html></html>" });
            ASSERT_TRUE(settle()); // an error
            ASSERT_TRUE(center->error());
        }
        const RecordingSurface s = record({ 120, 24 }, Placement::leftEar);
        const std::vector<Call> images = s.callsOf(Kind::image);
        ASSERT_EQ(images.size(), 1u);
        // The 16 point glyph is centred in the 24 point ear, which puts its lower edge at 24 - 12
        // - 8 = 4. The text then starts at 28, four points after the glyph's right edge at 24.
        EXPECT_EQ(images[0].bounds, (RectF { 8, 24 - 12 - 8, 16, 16 }));
        EXPECT_EQ(texts(s), QStringList { QStringLiteral("\u2014") });
        EXPECT_EQ(textCall(s, QStringLiteral("\u2014"))->color, Ink::title());
        EXPECT_EQ(textCall(s, QStringLiteral("\u2014"))->bounds.x, 28);
    }
}

TEST_F(WeatherWidgetTest, EarSecondaryTextOnlyWithRoom)
{
    hold(berlinReading());
    const QFont& font = WeatherWidget::earFont();
    const QString temperature = QStringLiteral("21°");
    const QString secondary = QStringLiteral("Overcast  ↑25° ↓12°");
    const double w1 = std::ceil(measureText(temperature, font).width);
    const double w2 = std::ceil(measureText(secondary, font).width);
    // The second text starts 44 points after the width of the temperature and needs 8 points free
    // behind it. One point less drops it as a whole instead of cutting it short.
    const double fits = w1 + 44 + w2 + 8;
    RecordingSurface s = record({ fits, 24 }, Placement::rightEar);
    ASSERT_TRUE(textCall(s, secondary));
    EXPECT_EQ(textCall(s, secondary)->bounds.x, w1 + 44);
    EXPECT_EQ(textCall(s, secondary)->color, Ink::title());
    EXPECT_EQ(textCall(s, temperature)->color, Ink::percent());
    s = record({ fits - 1, 24 }, Placement::rightEar);
    EXPECT_EQ(texts(s), QStringList { temperature });

    // The slide-in moves the glyph, not the temperature.
    defaults.setBool("weather.animateCloud", true);
    widget->setVisible(true);
    // Called for its effect: it starts the slide at uptime 0, and the drawing after 0.14 s then
    // shows it half way through.
    widget->isAnimating(Placement::leftEar, ctx);
    uptime += 0.14;
    s = record({ fits, 24 }, Placement::leftEar);
    const std::vector<Call> images = s.callsOf(Kind::image);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_NEAR(images[0].bounds.x, 8 + 0.875, 1e-9);
    EXPECT_NEAR(images[0].opacity, 0.875, 1e-9);
    EXPECT_EQ(textCall(s, temperature)->bounds.x, 28);
}

TEST_F(WeatherWidgetTest, CardLayouts)
{
    hold(berlinReading());
    struct Row {
        SizeF size;
        double markerX;
        double temperatureX;
        double glyphSide;
        double fontSize;
        bool date;
    };
    const QFont medium32 = systemFont(32, FontWeight::medium);
    // The sizes sit on both sides of the limits. From 119 to 120 the small card moves its marker
    // from 12 to 14; a width above 136 brings the date and the 32 point font; a height above 136
    // brings the large layout, even at a width of only 100.
    const Row rows[] = {
        { { 119, 119 }, 12, 11, 22, 30, false },
        { { 120, 120 }, 14, 13, 22, 30, false },
        { { 136, 136 }, 14, 13, 22, 30, false },
        { { 137, 136 }, 12, 13, 22, 32, true },
        { { 180, 136 }, 12, 13, 22, 32, true },
        { { 100, 137 }, 12, 10, 40, 44, true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size.width * 1000 + row.size.height);
        const RecordingSurface s = record(row.size);
        const std::vector<Call> images = s.callsOf(Kind::image);
        // Both checks below go by drawing order: the marker comes first and the weather glyph
        // second.
        ASSERT_EQ(images.size(), 2u);
        EXPECT_EQ(images[0].bounds.x, row.markerX);
        EXPECT_EQ(images[1].bounds.width, row.glyphSide);
        const std::optional<Call> t = textCall(s, QStringLiteral("21°"));
        ASSERT_TRUE(t);
        EXPECT_EQ(t->bounds.x, row.temperatureX);
        EXPECT_EQ(t->font.pointSizeF(), row.fontSize);
        EXPECT_EQ(textCall(s, QStringLiteral("Thu")).has_value(), row.date);
    }
    // The medium glyph follows the temperature.
    const RecordingSurface s = record({ 180, 136 });
    const double pad = 14;
    // The glyph is placed from the padding of 14, although the temperature itself is drawn at 13.
    EXPECT_EQ(s.callsOf(Kind::image)[1].bounds.x, pad + std::ceil(measureText(QStringLiteral("21°"), medium32).width) + 6);
}

TEST_F(WeatherWidgetTest, OldDataMarkAfterTwoHours)
{
    // Exactly two hours still counts as current; the mark appears one second later.
    for (double age : { 7200.0, 7201.0 }) {
        SCOPED_TRACE(age);
        hold(reading(now - age));
        const RecordingSurface s = record({ 300, 200 });
        const bool old = textCall(s, QStringLiteral("Overcast  Old data · ↑25°  ↓12°")).has_value();
        EXPECT_EQ(old, age > 7200);
        EXPECT_EQ(textCall(s, QStringLiteral("Overcast  ↑25°  ↓12°")).has_value(), age <= 7200);
    }
}

TEST_F(WeatherWidgetTest, EmptyCards)
{
    struct Row {
        const char* name;
        bool place;
        bool loading;
        bool error;
        const char* title;
        const char* hint;
    };
    // Title and hint are chosen separately. Loading wins over an earlier error in the title, while
    // the hint goes on offering the retry. Without a place the card asks for a city.
    const Row rows[] = {
        { "no source", false, false, false, "Choose a city", "Click to set up" },
        { "loading after an error", true, true, true, "Loading weather…", "Click to retry" },
        { "failed", true, false, true, "No weather", "Click to retry" },
        { "nothing yet", true, false, false, "No weather", "Open-Meteo" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.place)
            choose(berlin());
        else
            defaults.remove("weather.place");
        // A new centre for each row keeps the error or the pending request of the last one out of
        // this one.
        make();
        if (row.error) {
            server.routes[QStringLiteral("/v1/forecast")] = { 502, "<html></html>" };
            center->refresh(true);
            ASSERT_TRUE(settle());
        }
        if (row.loading) {
            LocalHttpServer::Response stall;
            stall.stall = true;
            server.routes[QStringLiteral("/v1/forecast")] = stall;
            // There is no settle() here, because the stalled request has to be still pending when
            // the card is drawn.
            center->refresh(true);
        }
        const QStringList shown = texts(record({ 300, 136 }));
        EXPECT_TRUE(shown.contains(QString::fromUtf8(row.title))) << shown.join('|').toStdString();
        EXPECT_TRUE(shown.contains(QString::fromUtf8(row.hint))) << shown.join('|').toStdString();
    }
}

TEST_F(WeatherWidgetTest, LargeCardRuleAndDateBlock)
{
    const SizeF size { 300, 200 };
    // Finds the rule by its colour and gives the distance of its upper edge from the top of the
    // card. The -1 for a missing rule cannot match either expected position.
    auto rule = [&](const RecordingSurface& s) {
        for (const Call& call : s.callsOf(Kind::fill))
            if (call.color == DS::track())
                return size.height - call.bounds.maxY();
        return -1.0;
    };
    // Empty: rule at 100, date block at 112; with a reading: 104 and 114.
    for (bool withReading : { false, true }) {
        SCOPED_TRACE(withReading);
        if (withReading)
            hold(berlinReading());
        const RecordingSurface s = record(size);
        const double top = withReading ? 114 : 112;
        EXPECT_NEAR(rule(s), withReading ? 104 : 100, 1e-9);
        const std::optional<Call> weekday = textCall(s, QStringLiteral("Thu"));
        ASSERT_TRUE(weekday);
        EXPECT_NEAR(midY(*weekday, size), top + 6, 1e-9);
        EXPECT_EQ(weekday->bounds.x, 14);
        EXPECT_EQ(weekday->color, QColor::fromRgbF(1.0f, 0.27f, 0.23f));
        const std::optional<Call> day = textCall(s, QStringLiteral("28"));
        ASSERT_TRUE(day);
        EXPECT_NEAR(midY(*day, size), top + 32, 1e-9);
        const std::optional<Call> month = textCall(s, QStringLiteral("May"));
        ASSERT_TRUE(month);
        // The month follows the day number, so its position depends on the measured width: margin
        // 14, the width of "28" rounded up, then a gap of 8.
        EXPECT_EQ(month->bounds.x, 14 + std::ceil(measureText(QStringLiteral("28"), systemFont(38, FontWeight::semibold)).width) + 8);
    }
}

TEST_F(WeatherWidgetTest, DateColumnRightAlignedWithLunarOnlyWhenGiven)
{
    hold(berlinReading());
    const SizeF size { 300, 136 };
    RecordingSurface s = record(size);
    const std::optional<Call> day = textCall(s, QStringLiteral("28"));
    ASSERT_TRUE(day);
    // The right edge is checked rather than x: start plus rounded width must end at the margin,
    // 300 - 14 = 286.
    EXPECT_EQ(day->bounds.x + std::ceil(measureText(QStringLiteral("28"), day->font).width), 300 - 14);
    EXPECT_NEAR(midY(*day, size), 14 + 32, 1e-9);
    EXPECT_FALSE(textCall(s, QStringLiteral("May"))); // no month in the column
    const qsizetype count = s.callsOf(Kind::text).size();
    lunar = QStringLiteral("四月十三");
    s = record(size);
    ASSERT_TRUE(textCall(s, *lunar));
    EXPECT_NEAR(midY(*textCall(s, *lunar), size), 14 + 56, 1e-9);
    // Exactly one text more means that the lunar line is added and replaces nothing.
    EXPECT_EQ(static_cast<qsizetype>(s.callsOf(Kind::text).size()), count + 1);
}

TEST_F(WeatherWidgetTest, BadInputs)
{
    // A reading without a place name; a temperature that is no number cannot come from JSON, and its
    // "--" is the degrees table's.
    WeatherNow r = berlinReading();
    r.place.clear();
    hold(r);
    const RecordingSurface s = record({ 300, 200 });
    EXPECT_TRUE(textCall(s, QStringLiteral("Weather & Calendar")));
    skin = QStringLiteral("neon");
    // The first recording was made with the classic skin, so equal texts mean that an unknown skin
    // id falls back to it.
    EXPECT_EQ(texts(record({ 300, 200 })), texts(s));
}

TEST_F(WeatherWidgetTest, BigTemperatureSkin)
{
    hold(berlinReading());
    skin = QStringLiteral("bigtemp");
    struct Row {
        double height;
        double font;
        bool place;
        const char* bottom;
    };
    // The font does not grow in step with the card: 48 at height 96 would make 100 at height 200,
    // but it stops at 64. Without a place name the bottom line shows the day's high and low
    // instead.
    const Row rows[] = {
        { 96, 48, true, "Overcast · Berlin" },
        { 200, 64, true, "Overcast · Berlin" },
        { 96, 48, false, "Overcast · ↑25°  ↓12°" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bottom);
        WeatherNow r = berlinReading();
        if (!row.place)
            r.place.clear();
        hold(r);
        const SizeF size { 200, row.height };
        const RecordingSurface s = record(size);
        const std::optional<Call> t = textCall(s, QStringLiteral("21°"));
        ASSERT_TRUE(t);
        EXPECT_EQ(t->font.pointSizeF(), row.font);
        EXPECT_NEAR(midY(*t, size), 0.44 * row.height, 1e-9);
        // Centred on the 200 point card: half of the rounded width to the left of 100.
        EXPECT_NEAR(t->bounds.x, 100 - std::ceil(measureText(t->text, t->font).width) / 2, 1e-9);
        EXPECT_TRUE(textCall(s, QString::fromUtf8(row.bottom)));
        EXPECT_TRUE(s.callsOf(Kind::image).empty());
        EXPECT_FALSE(textCall(s, QStringLiteral("Thu")));
    }
}

TEST_F(WeatherWidgetTest, SkyAtNightByPixels)
{
    WeatherNow r = berlinReading();
    r.isDay = false;
    r.code = 0;
    hold(r);
    skin = QStringLiteral("sky");
    const SizeF size { 200, 100 };
    RecordingSurface recorded = record(size);
    const std::vector<Call> images = recorded.callsOf(Kind::image);
    ASSERT_EQ(images.size(), 1u);
    // The glyph is drawn white whatever the weather colour: its opaque pixels are white.
    const QImage& glyph = images[0].image;
    bool sawWhite = false;
    for (int y = 0; y < glyph.height(); ++y)
        for (int x = 0; x < glyph.width(); ++x) {
            const QColor c = glyph.pixelColor(x, y);
            // Edge pixels are partly transparent and left out. The flag makes sure that a glyph
            // without any opaque pixel does not pass unnoticed.
            if (c.alpha() > 250) {
                EXPECT_GT(c.redF(), 0.98);
                EXPECT_GT(c.blueF(), 0.98);
                sawWhite = true;
            }
        }
    EXPECT_TRUE(sawWhite);

    QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
    // Black shows up a missing sky: unpainted pixels would read 0, outside the tolerance of every
    // value checked below.
    image.fill(Qt::black);
    {
        // The inner scope ends the painter before the pixels are read. Its scale of 2 maps the 200
        // by 100 card onto the 400 by 200 image, so the canvas keeps scale 1.
        QPainter painter(&image);
        painter.scale(2, 2);
        QPainterSurface surface(painter, size.height);
        widget->draw(surface, canvasFor(size), Placement::body, size, ctx);
    }
    // Rows 3 and 196 lie just inside the two edges, so the colours are close to the ends of the
    // gradient but not equal to them; the tolerance of 0.03 allows for that.
    const QColor top = image.pixelColor(200, 3);
    const QColor bottom = image.pixelColor(200, 196);
    EXPECT_NEAR(top.redF(), 0.10, 0.03);
    EXPECT_NEAR(top.blueF(), 0.32, 0.03);
    EXPECT_NEAR(bottom.redF(), 0.27, 0.03);
    EXPECT_NEAR(bottom.blueF(), 0.50, 0.03);
}

TEST_F(WeatherWidgetTest, PaperSkinAndNoOldMarkInSkins)
{
    // At 9000 seconds the reading is past the two hour limit, so the classic card would carry the
    // mark that these skins must not show.
    hold(reading(now - 9000));
    skin = QStringLiteral("paper");
    const SizeF size { 200, 60 };
    const RecordingSurface s = record(size);
    const std::optional<Call> t = textCall(s, QStringLiteral("21°"));
    ASSERT_TRUE(t);
    // The sizes follow the height of 60: 20.4 is 0.34 of it, and the middle at 33 is 0.55 of it.
    EXPECT_NEAR(t->font.pointSizeF(), 20.4, 1e-9);
    EXPECT_NEAR(midY(*t, size), 33, 1e-9);
    EXPECT_EQ(t->color, SkinPaint::paperInk());
    for (const char* id : { "paper", "sky", "bigtemp" }) {
        skin = QString::fromUtf8(id);
        for (const QString& text : texts(record(size)))
            EXPECT_FALSE(text.contains(QStringLiteral("Old data"))) << id;
    }
    // Without a reading every skin shows the classic empty card.
    std::filesystem::remove(filePath());
    // The skin is still "bigtemp" from the last pass of the loop, so the empty card below is drawn
    // with a skin other than classic selected.
    make();
    EXPECT_TRUE(texts(record({ 300, 136 })).contains(QStringLiteral("Choose a city")));
}

}
