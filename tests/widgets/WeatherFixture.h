/*
 * Gives each test a weather centre whose surroundings are all under the test's control. The
 * members hold the defaults, clock, location, server, log and announcement count; environment()
 * ties them to the centre and make() builds it. Tests change the members directly, then call the
 * centre and wait with settle().
 */
#pragma once

#include "foundation/L10nScope.h"
#include "platform/FakeLocationSource.h"
#include "platform/UserDefaults.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"
#include "widgets/WidgetStore.h"
#include "widgets/weather/WeatherCenter.h"

#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>

// A weather centre over its own defaults file, a clock the test sets, a location the test answers and a
// local server in place of both services; its "weather.json" lives in a temporary data folder. English
// texts, Berlin's zone, no proxy.
class WeatherFixture : public ::testing::Test {
protected:
    WeatherFixture() { WidgetStore::resetGuards(); }
    ~WeatherFixture() override
    {
        // The centre goes before the guards are reset, and while the members its callbacks use
        // still exist.
        center.reset();
        WidgetStore::resetGuards();
    }

    WeatherCenter::Environment environment()
    {
        WeatherCenter::Environment env;
        env.defaults = &defaults;
        // Read through this at each call, so changing the member moves the clock of a centre
        // already built. The time-out below is copied and must be set before make().
        env.now = [this] { return now; };
        env.location = location;
        env.forecastBase = QUrl(server.url(QString()));
        env.geocodingBase = QUrl(server.url(QString()));
        env.transferTimeoutMs = timeoutMs;
        env.log = [this](const QString& line) { logs << line; };
        env.post = [this] { ++posts; };
        env.measurement = [] { return QLocale::MetricSystem; };
        return env;
    }

    WeatherCenter& make()
    {
        // Ends the old centre before the new one is built, so two never share the file. Defaults,
        // logs, posts and requests carry over.
        center.reset();
        center = std::make_unique<WeatherCenter>(environment());
        return *center;
    }

    static WeatherPlace berlin() { return { QStringLiteral("Berlin"), QStringLiteral("Land Berlin · Germany"), 52.52, 13.405 }; }
    void choose(const WeatherPlace& place) { defaults.setValue("weather.place", place.toJson()); }

    // Waits until the centre is no longer loading: generous, as a busy machine answers late.
    bool settle(int ms = 30000)
    {
        // Returns at once if nothing is loading.
        return QTest::qWaitFor([this] { return !center->loading(); }, ms);
    }

    std::string filePath() const { return dir.file("share/Brightmoor/widgets/weather.json"); }
    std::optional<std::string> fileBytes() const { return testsupport::readFile(filePath()); }
    void writeFile(const std::string& bytes) const { dir.write("share/Brightmoor/widgets/weather.json", bytes); }

    static WeatherNow reading(double fetched)
    {
        WeatherNow r;
        r.temperature = 21;
        r.code = 3;
        r.isDay = true;
        r.high = 24.5;
        r.low = 12;
        r.fetched = fetched;
        r.place = QStringLiteral("Berlin");
        return r;
    }

    // Declared first, because the data folder and the defaults file below take their paths from
    // it.
    testsupport::TempDir dir;
    testsupport::EnvGuard xdg { "XDG_DATA_HOME", dir.file("share") };
    testsupport::EnvGuard noProxy { "http_proxy", std::nullopt };
    testsupport::EnvGuard noProxyS { "https_proxy", std::nullopt };
    L10nScope l10n { AppLanguage::en, QStringLiteral("US"), "Europe/Berlin" };
    UserDefaults defaults { dir.file("defaults.json") };
    std::shared_ptr<FakeLocationSource> location = std::make_shared<FakeLocationSource>();
    LocalHttpServer server;
    double now = 1'780'000'000; // 2026-05-28
    int timeoutMs = 60000;
    QStringList logs;
    int posts = 0;
    std::unique_ptr<WeatherCenter> center;
};
