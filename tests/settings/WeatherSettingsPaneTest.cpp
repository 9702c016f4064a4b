/*
 * Drives the weather settings page through its real widgets and checks what reaches the view
 * model, the centre, the stored defaults and the screen. A test prepares routes, stored values or
 * the measurement system, then opens the page over a centre, made on the way if the test has none.
 * Queries are typed as key events, sent to a local HTTP server and answered through the event
 * loop, so tests wait for a condition before they look. Held responses freeze a search or forecast
 * in flight, so loading states and late answers can be checked.
 */
#include "settings/WeatherSettingsPane.h"

#include "PageLook.h"
#include "WidgetPaneFixture.h"
#include "platform/FakeLocationSource.h"
#include "platform/UserDefaults.h"
#include "settings/StatusDotLine.h"
#include "settings/kit/BrandSwitch.h"
#include "settings/kit/CatTip.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/PillPicker.h"
#include "settings/kit/Rows.h"
#include "settings/kit/Spinner.h"
#include "support/LocalHttpServer.h"
#include "widgets/weather/WeatherCenter.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QSignalSpy>

namespace {

using Response = LocalHttpServer::Response;

// Builds a geocoding answer with one match per name. Every match gets the same coordinates, region
// and country, so a row for Bern also reads "Land Berlin · Germany". Names go in unescaped and
// must hold no quote or backslash; an empty list gives an empty results array.
QByteArray searchAnswer(const QStringList& names)
{
    QByteArray body = R"({"results":[)";
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i > 0)
            body += ',';
        body += R"({"name":")" + names[i].toUtf8()
            + R"(","latitude":52.5,"longitude":13.4,"admin1":"Land Berlin","country":"Germany"})";
    }
    return body + "]}";
}

// The weather page over a centre of its own: private defaults, a local server for both services, a
// location the test answers, and announcements on the default notification centre as the program's.
// English texts; Fahrenheit is the system's unit unless a row says otherwise.
class WeatherSettingsPaneTest : public WidgetPaneFixture {
protected:
    // The base fixture starts in simplified Chinese; this body runs after the base is built, so
    // English wins.
    WeatherSettingsPaneTest() { L10n::set(AppLanguage::en); }
    ~WeatherSettingsPaneTest() override
    {
        // The window belongs to the base class and would outlive the centre if left to member
        // destruction, yet the page it owns refers to the centre. So the window goes first, then
        // the centre, while the server and defaults still exist.
        window.reset();
        center.reset();
    }

    // Replaces any earlier centre. A page still open over the old one would keep a reference to
    // it, so a test that makes a second centre must reset the window first.
    WeatherCenter& makeCenter()
    {
        WeatherCenter::Environment env;
        env.defaults = &defaults;
        // Fixed at the second the stored readings carry as their fetch time, so such a reading has
        // an age of zero.
        env.now = [] { return 1'780'000'000.0; };
        env.location = location;
        env.forecastBase = QUrl(server.url(QString()));
        env.geocodingBase = QUrl(server.url(QString()));
        env.log = [](const QString&) {};
        // Asked through the fixture at the moment of the call, so a test can change the
        // measurement system after the centre is made.
        env.measurement = [this] { return measurement; };
        center = std::make_unique<WeatherCenter>(env);
        return *center;
    }

    // Opening again replaces the window and deletes the page in it, so a reference from an earlier
    // call is no longer valid. The centre stays the same unless the test makes another.
    WeatherSettingsPane& open()
    {
        if (!center)
            makeCenter();
        // Made under the embedded context the widgets tab gives, as the page table makes it.
        QWidget staging;
        setSettingsContext(&staging, SettingsContext { ColorScheme::light, true, model.get() });
        // host() moves the page from the staging widget to the window; otherwise the staging
        // widget would delete it as a child on return.
        page = host(new WeatherSettingsPane(*model, *center, &staging));
        return *page;
    }

    // isVisibleTo answers for the page's own hierarchy, so it works in tests that do not show the
    // window, where isVisible would be false.
    bool shown(QWidget* widget) const { return widget->isVisibleTo(page); }
    void choose(const WeatherPlace& place) { defaults.setValue("weather.place", place.toJson()); }
    static WeatherPlace berlin()
    {
        return { QStringLiteral("Berlin"), QStringLiteral("Land Berlin · Germany"), 52.52, 13.405 };
    }

    // Types the query and presses Return in the field.
    void submit(const QString& text)
    {
        QLineEdit* field = page->searchField();
        field->selectAll();
        // keyClicks with an empty string sends no key and would leave the old query in place, so
        // the selection is deleted instead.
        if (text.isEmpty())
            field->del();
        else
            QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    // The cheer is seen as one more entry in `delayed`; tests compare the count before and after.
    std::size_t cheers() const { return delayed.size(); }

    testsupport::TempDir weatherHome;
    UserDefaults defaults { weatherHome.file("defaults.json") };
    std::shared_ptr<FakeLocationSource> location = std::make_shared<FakeLocationSource>();
    testsupport::EnvGuard noProxy { "http_proxy", std::nullopt };
    testsupport::EnvGuard noProxyS { "https_proxy", std::nullopt };
    LocalHttpServer server;
    // Metric unless a test says otherwise; tests that need mph and °F as the system's units set
    // ImperialUSSystem.
    QLocale::MeasurementSystem measurement = QLocale::MetricSystem;
    std::unique_ptr<WeatherCenter> center;
    // Not owned: the window deletes the page, and the pointer is stale from then until the next
    // open().
    WeatherSettingsPane* page = nullptr;
};

TEST_F(WeatherSettingsPaneTest, ReturnInABlankFieldClearsTheMatchesAtOnceAndTheButtonStaysOff)
{
    server.routes[QStringLiteral("/v1/search")] = { 200, searchAnswer({ QStringLiteral("Berlin") }) };
    WeatherSettingsPane& p = open();
    submit(QStringLiteral("Berlin"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.resultRows().size() == 1; }, 30000));
    // One search so far gives 1; the two rounds below add one each, so the last check expects 3
    // and a request sent by a blank Return would make it more.
    qsizetype requests = server.requests.size();

    for (const QString blank : { QString(), QStringLiteral("  \t ") }) {
        SCOPED_TRACE(blank.toStdString());
        submit(QStringLiteral("Berlin"));
        ++requests;
        // Searching while the answer is on its way, then a blank Return: answered inside the call.
        p.searchField()->setText(blank);
        QTest::keyClick(p.searchField(), Qt::Key_Return);
        EXPECT_TRUE(p.vm()->results().empty());
        EXPECT_FALSE(p.vm()->searching());
        EXPECT_FALSE(shown(p.spinner()));
        EXPECT_TRUE(p.resultRows().empty());
        EXPECT_FALSE(p.searchButton()->isEnabled());
        // The answer to the search before the blank one comes later and must not bring its matches
        // back: once the server has the request, a while for the answer to arrive.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests.size() >= requests; }, 30000));
        QTest::qWait(200);
        EXPECT_TRUE(p.vm()->results().empty());
    }
    EXPECT_EQ(server.requests.size(), requests) << "a blank query sends nothing";
}

TEST_F(WeatherSettingsPaneTest, PickingAMatchStoresItEmptiesListAndFieldCheersOnceAndShowsLoading)
{
    server.routes[QStringLiteral("/v1/search")] = { 200, searchAnswer({ QStringLiteral("Berlin"), QStringLiteral("Bern") }) };
    Response held;
    held.hold = true;
    // Held so that no reading arrives and the page stays in its loading state after the pick.
    server.routes[QStringLiteral("/v1/forecast")] = held;
    WeatherSettingsPane& p = open();
    EXPECT_TRUE(shown(p.noCityTip()));
    EXPECT_EQ(p.noCityTip()->state(), CatState::sleeping);

    submit(QStringLiteral("Ber"));
    EXPECT_TRUE(p.vm()->searching());
    EXPECT_TRUE(shown(p.spinner()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.resultRows().size() == 2; }, 30000));
    EXPECT_FALSE(shown(p.spinner()));
    EXPECT_EQ(p.resultRows()[1]->nameLabel()->text(), QStringLiteral("Bern"));
    EXPECT_EQ(p.resultRows()[1]->detailLabel()->text(), QStringLiteral("Land Berlin · Germany"));

    std::size_t before = cheers();
    QTest::mouseClick(p.resultRows()[1], Qt::LeftButton);

    ASSERT_TRUE(center->place());
    EXPECT_EQ(center->place()->name, QStringLiteral("Bern"));
    ASSERT_TRUE(defaults.value("weather.place"));
    EXPECT_EQ(defaults.value("weather.place")->value("name", ""), "Bern");
    EXPECT_TRUE(p.vm()->results().empty());
    EXPECT_TRUE(p.resultRows().empty());
    EXPECT_EQ(p.searchField()->text(), QString());
    EXPECT_EQ(p.vm()->query(), QString());
    EXPECT_EQ(cheers(), before + 1);
    EXPECT_FALSE(shown(p.noCityTip()));
    ASSERT_TRUE(shown(p.statusLine()));
    EXPECT_EQ(p.statusLine()->label()->text(), QStringLiteral("Loading weather…"));
    EXPECT_TRUE(p.statusLine()->ok());
    EXPECT_EQ(p.cityLabel()->text(), QStringLiteral("Bern · Land Berlin · Germany"));
}

TEST_F(WeatherSettingsPaneTest, AnOlderSearchsLateAnswerNeverReplacesTheNewerOnes)
{
    Response held;
    held.hold = true;
    // The routes carry the whole query string, so each search gets its own response: the older one
    // is held while the newer one is answered at once.
    server.routes[QStringLiteral("/v1/search?name=Par&count=6&language=en")] = held;
    server.routes[QStringLiteral("/v1/search?name=Berlin&count=6&language=en")]
        = { 200, searchAnswer({ QStringLiteral("Berlin") }) };
    WeatherSettingsPane& p = open();

    submit(QStringLiteral("Par"));
    // Wait until the server holds the first request, so the second search really overtakes one in
    // flight.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldCount() == 1; }, 30000));
    submit(QStringLiteral("Berlin"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.vm()->searching(); }, 30000));
    ASSERT_EQ(p.resultRows().size(), 1u);

    // Two matches, so accepting this late answer would show as size 2 instead of 1. Nothing
    // signals a dropped answer, hence the fixed wait after it.
    server.release({ 200, searchAnswer({ QStringLiteral("Paris"), QStringLiteral("Parma") }) });
    QTest::qWait(300);
    ASSERT_EQ(p.vm()->results().size(), 1u);
    EXPECT_EQ(p.vm()->results()[0].name, QStringLiteral("Berlin"));
    EXPECT_FALSE(p.vm()->searching());
}

TEST_F(WeatherSettingsPaneTest, TheNowCardShowsTheReadingOrWhyThereIsNone)
{
    makeCenter();
    defaults.setBool("weather.useLocation", true);
    WeatherSettingsPane& p = open();
    // Turning the switch on asked for the position; it is refused.
    center->refresh(true);
    // The denial needs a request that waits for it; without one the checks below would prove
    // nothing.
    ASSERT_FALSE(location->pending.empty());
    location->answer({ LocationSource::Answer::Kind::denied, 0, 0, {} });

    ASSERT_TRUE(shown(p.statusLine()));
    EXPECT_EQ(p.statusLine()->label()->text(), *center->error());
    EXPECT_TRUE(p.statusLine()->label()->text().startsWith(QStringLiteral("No location permission")));
    EXPECT_FALSE(p.statusLine()->ok());
    EXPECT_FALSE(shown(p.readingRow()));
    // No city is stored, but using the location counts as a choice, so the tip stays away.
    EXPECT_FALSE(shown(p.noCityTip()));
}

TEST_F(WeatherSettingsPaneTest, AStoredReadingShowsTemperatureRangeAndUpdatedTime)
{
    WeatherNow reading;
    reading.temperature = 21;
    reading.code = 3;
    // 24.5 is shown as ↑25°. The low is left unset and appears as ↓-- in the range.
    reading.high = 24.5;
    reading.place = QStringLiteral("Berlin");
    reading.fetched = 1'780'000'000; // 22:26 in Berlin
    WidgetStore::save(reading, WeatherCenter::fileName);
    choose(berlin());
    WeatherSettingsPane& p = open();

    ASSERT_TRUE(shown(p.readingRow()));
    EXPECT_FALSE(shown(p.statusLine()));
    EXPECT_EQ(p.temperatureLabel()->text(), QStringLiteral("21°  ") + WeatherCode::text(3));
    EXPECT_EQ(p.rangeLabel()->text(), QStringLiteral("Berlin · ↑25° ↓--"));
    EXPECT_TRUE(p.updatedLabel()->text().startsWith(QStringLiteral("Updated ")));
    // Only the minutes are checked, as 26 reads the same in a 12-hour and a 24-hour clock.
    EXPECT_TRUE(p.updatedLabel()->text().contains(QStringLiteral("26")));
}

TEST_F(WeatherSettingsPaneTest, TheCityRowShowsNameAndDetailTheNameAloneOrNotSet)
{
    struct Case {
        const char* name;
        std::optional<WeatherPlace> place;
        const char* shown;
    } cases[] = {
        { "with detail", berlin(), "Berlin · Land Berlin · Germany" },
        { "without detail", WeatherPlace { QStringLiteral("Berlin"), QString(), 52.5, 13.4 }, "Berlin" },
        { "none", std::nullopt, "Not set" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The centre from the first round is reused, so the row has to follow the stored value;
        // the last case relies on this removal.
        defaults.remove("weather.place");
        if (c.place)
            choose(*c.place);
        EXPECT_EQ(WeatherSettingsPane::cityText(c.place), QString::fromUtf8(c.shown));
        WeatherSettingsPane& p = open();
        EXPECT_EQ(p.cityLabel()->text(), QString::fromUtf8(c.shown));
    }
}

TEST_F(WeatherSettingsPaneTest, UnitPickersStoreTheWindUnitAlwaysAndTheTemperatureOnlyAgainstTheSystem)
{
    measurement = QLocale::ImperialUSSystem;
    WeatherSettingsPane& p = open();
    // A US system: mph and °F are the defaults, shown selected without anything stored.
    EXPECT_EQ(p.windPicker()->selectedIndex(), 1);
    EXPECT_EQ(p.temperaturePicker()->selectedIndex(), 1);

    p.windPicker()->segment(1)->click();
    EXPECT_EQ(defaults.boolean("weather.windMph"), true) << "the default is stored too";
    p.windPicker()->segment(0)->click();
    EXPECT_EQ(defaults.boolean("weather.windMph"), false);
    EXPECT_EQ(p.windPicker()->selectedIndex(), 0);

    p.temperaturePicker()->segment(0)->click();
    EXPECT_EQ(defaults.boolean("weather.fahrenheit"), false);
    // Going back to the system's unit removes the key, so that the measurement system decides
    // again.
    p.temperaturePicker()->segment(1)->click();
    EXPECT_FALSE(defaults.contains("weather.fahrenheit")) << "the system's own unit is not stored";
    EXPECT_EQ(p.temperaturePicker()->selectedIndex(), 1);
}

TEST_F(WeatherSettingsPaneTest, ResetIsOffWhileTheAnimationIsOffAndTurnsItOff)
{
    WeatherSettingsPane& p = open();
    EXPECT_FALSE(p.animationToggle()->toggle()->isOn());
    EXPECT_FALSE(p.resetButton()->isEnabled());

    p.animationToggle()->toggle()->click();
    EXPECT_TRUE(center->animateCloud());
    EXPECT_TRUE(p.resetButton()->isEnabled());

    std::int64_t revision = center->revision();
    // Reset writes an explicit false, and the whole click raises the revision by exactly one.
    p.resetButton()->click();
    EXPECT_EQ(defaults.boolean("weather.animateCloud"), false);
    EXPECT_EQ(center->revision(), revision + 1);
    EXPECT_FALSE(p.animationToggle()->toggle()->isOn());
    EXPECT_FALSE(p.resetButton()->isEnabled());
}

TEST_F(WeatherSettingsPaneTest, OpeningThePageChangesAndWritesNothing)
{
    choose(berlin());
    defaults.setBool("weather.animateCloud", true);
    makeCenter();
    // Set after the centre is made but read live: the pickers now default to mph and °F, and
    // showing those defaults must not store them.
    measurement = QLocale::ImperialUSSystem;
    const std::string before = testsupport::readFile(weatherHome.file("defaults.json")).value_or("");
    std::int64_t revision = center->revision();
    int posts = 0;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(WeatherCenter::didChange, &observer, [&](const Notification&) { ++posts; });

    WeatherSettingsPane& p = open();
    ASSERT_TRUE(showActive());
    QTest::qWait(50);

    EXPECT_EQ(center->revision(), revision);
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(testsupport::readFile(weatherHome.file("defaults.json")).value_or(""), before);
    EXPECT_FALSE(defaults.contains("weather.windMph"));
    EXPECT_TRUE(p.animationToggle()->toggle()->isOn());
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(WeatherSettingsPaneTest, TheFieldKeepsTextCaretAndFocusThroughEveryChangeOfTheCentre)
{
    WeatherSettingsPane& p = open();
    ASSERT_TRUE(showActive());
    QLineEdit* field = p.searchField();
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 30000));
    QTest::keyClicks(field, QStringLiteral("Hangzhou"));
    // A caret in the middle shows up any setText on refresh, which would move it to the end, from
    // 3 to 8.
    field->setCursorPosition(3);
    EXPECT_TRUE(p.searchButton()->isEnabled());

    center->setAnimateCloud(true);
    center->setFahrenheit(true);

    EXPECT_EQ(field->text(), QStringLiteral("Hangzhou"));
    EXPECT_EQ(field->cursorPosition(), 3);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(p.vm()->query(), QStringLiteral("Hangzhou"));
}

TEST_F(WeatherSettingsPaneTest, AVeryLongNameIsShownCutAsPlainTextWithoutWideningThePage)
{
    // The tag would vanish if the label took the text as rich text; the 10,000 letters force it to
    // be cut.
    QString name = QStringLiteral("<b>") + QString(10000, QLatin1Char('x'));
    server.routes[QStringLiteral("/v1/search")] = { 200, searchAnswer({ name }) };
    WeatherSettingsPane& p = open();
    ASSERT_TRUE(showActive());
    submit(QStringLiteral("x"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.resultRows().size() == 1; }, 30000));
    QApplication::processEvents();

    KitLabel* label = p.resultRows()[0]->nameLabel();
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), name);
    EXPECT_TRUE(label->isCut());
    EXPECT_LE(p.resultRows()[0]->width(), page->width());
    EXPECT_LE(page->minimumSizeHint().width(), 640);
}

// Both wordings start from the same Chinese source word, so the button needs its own translation.
// English shows the difference: "Search" on the button, "Searching" for the step.
TEST_F(WeatherSettingsPaneTest, TheSearchButtonReadsSearchNotTheAgentsSearchingStep)
{
    struct Case {
        AppLanguage language;
        const char* button;
        const char* step;
    } cases[] = {
        { AppLanguage::zhHans, "搜索", "搜索" },
        { AppLanguage::zhHant, "搜尋", "搜尋" },
        { AppLanguage::en, "Search", "Searching" },
        { AppLanguage::ja, "検索", "検索中" },
        { AppLanguage::ko, "검색", "검색 중" },
        { AppLanguage::de, "Suchen", "Sucht" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(AppLanguages::rawValue(c.language).toStdString());
        L10n::set(c.language);
        WeatherSettingsPane& p = open();
        EXPECT_EQ(p.searchButton()->text(), QString::fromUtf8(c.button));
        EXPECT_EQ(L(QStringLiteral("搜索")), QString::fromUtf8(c.step)) << "the agents' step keeps its words";
    }
}

}

namespace {

TEST_F(WeatherSettingsPaneTest, EachFormOfThePageKeepsItsControlsWhole)
{
    Response held;
    held.hold = true;
    server.routes[QStringLiteral("/v1/forecast")] = held;
    // The search is held while the searching form is looked at, so its answer cannot land mid-look.
    const Response answer { 200,
        searchAnswer({ QStringLiteral("Berlin"), QString(400, QLatin1Char('W')), QStringLiteral("Bern") }) };
    server.routes[QStringLiteral("/v1/search")] = held;
    WeatherSettingsPane& p = open();
    ASSERT_TRUE(showActive());
    // Checks the current form at the width host() gives and at a narrower one; pageLook returns
    // the faults it finds, and an empty list passes.
    auto look = [&](const QString& name) {
        for (int width : { 640, 460 }) {
            const QStringList faults = pageLook(*window, *page, QStringLiteral("weather-page-") + name, width);
            EXPECT_TRUE(faults.isEmpty()) << name.toStdString() << " at " << width << ":\n"
                                          << faults.join(QLatin1Char('\n')).toStdString();
        }
    };
    look(QStringLiteral("no-city"));

    submit(QStringLiteral("Ber"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldCount() == 1; }, 30000));
    look(QStringLiteral("searching"));
    // The search is the one request held here, as no city is set yet, so the release goes to it.
    server.release(answer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.resultRows().size() == 3; }, 30000));
    look(QStringLiteral("results"));

    QTest::mouseClick(p.resultRows()[0], Qt::LeftButton);
    look(QStringLiteral("loading"));

    WeatherNow reading;
    reading.temperature = 21;
    reading.code = 61;
    reading.high = 24.5;
    reading.low = 12;
    reading.place = QStringLiteral("Berlin");
    reading.fetched = 1'780'000'000;
    // The reading is saved before the new centre is made, and the city picked above is still in
    // the defaults.
    WidgetStore::save(reading, WeatherCenter::fileName);
    // The old page must go before makeCenter() replaces the centre it refers to; p is not valid
    // from here on.
    window.reset();
    makeCenter();
    open();
    ASSERT_TRUE(showActive());
    look(QStringLiteral("reading"));
}

}
