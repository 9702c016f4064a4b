// The weather, system monitor and mirror pages as the running program shows them: a click on the
// weather card without a city opens the window on the weather page, whose search reaches the program's
// weather centre; the system and mirror details hold their own pages over the program's sampler and
// camera.

#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "island/IslandController.h"
#include "island/PlacedCanvas.h"
#include "platform/RecordingSurface.h"
#include "platform/UserDefaults.h"
#include "program/ProgramFixture.h"
#include "settings/MirrorSettingsPane.h"
#include "settings/SettingsController.h"
#include "settings/SettingsModel.h"
#include "settings/StatusDotLine.h"
#include "settings/SystemSettingsPane.h"
#include "settings/WeatherSettingsPane.h"
#include "settings/WidgetDetail.h"
#include "settings/kit/Spinner.h"
#include "settings/kit/KitLabel.h"
#include "support/LocalHttpServer.h"
#include "support/Tools.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetKind.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/system/SystemStats.h"
#include "widgets/weather/WeatherCenter.h"

#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QTcpServer>
#include <QLineEdit>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <ostream>

namespace {

// The stream is a temporary that closes at the end of its statement, so the whole text is on disk
// when the function returns. A file already there is replaced.
void writeFile(const std::string& path, const std::string& text)
{
    // An output stream creates a missing file but not a missing folder.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

// The program with the weather card alone in the island's body and no city chosen, both Open-Meteo
// services answered by a local server: the search finds two cities, the forecast is held back.
class ProgramWidgetPages136 : public ::testing::Test {
protected:
    // The routes, the environment and the two files are all in place before the program is
    // constructed at the end, so whatever it reads while starting already finds them.
    void SetUp() override
    {
        // Only the first city has an admin1. Its stored detail is later expected to be "Zhejiang ·
        // China", joined from admin1 and country.
        server.routes[QStringLiteral("/v1/search")] = { 200,
            R"({"results":[{"name":"Hangzhou","latitude":30.29,"longitude":120.16,"admin1":"Zhejiang","country":"China"},)"
            R"({"name":"Berlin","latitude":52.52,"longitude":13.41,"country":"Germany"}]})" };
        // A held request stays unanswered, so the weather centre remains in its loading state and
        // the loading texts can be checked without racing an answer.
        LocalHttpServer::Response held;
        held.hold = true;
        server.routes[QStringLiteral("/v1/forecast")] = held;
        // The final 1 replaces a value already in the environment. setenv copies the string, so
        // the temporary byte array may go afterwards.
        setenv("TARNLIGHT_OPEN_METEO_URL", server.url(QString()).toUtf8().constData(), 1);
        // A proxy named in the environment could otherwise draw the requests away from the local
        // server.
        unsetenv("http_proxy");
        unsetenv("https_proxy");
        writeFile(ProgramFixture::home() + "/share/Brightmoor/layout.json",
            R"({"version":2,"left":[],"right":[],"body":["weather"],"sizes":{"weather":"medium"},)"
            R"("cells":{"weather":[0,0]}})");
        writeFile(ProgramFixture::configFolder() + "/defaults.json",
            R"({"layoutAddedWeChat":true,"layoutAddedMusic":true,"layoutAddedStickies":true})");
        // The pointer puts off the program's construction until here; a plain member would be
        // built before this function's body ran.
        program = std::make_unique<ProgramFixture>();
    }

    IslandController& island() { return program->island(); }
    SettingsController& settings() { return program->settings(); }

    // An assertion that fails here leaves only this helper, not the calling test. The test
    // therefore goes on and must check for itself that the click had its effect.
    void clickWidget(WidgetKind kind)
    {
        std::optional<PlacedCanvas> placed = island().geometry().widgetCanvas(island(), kind, 1);
        ASSERT_TRUE(placed) << "the widget is not in the island";
        // The widget's own rectangle, from 0,0 to its size, is mapped through its canvas, and the
        // click goes to the middle of the result.
        RectF area = placed->canvas.rect(RectF { 0, 0, placed->size.width, placed->size.height });
        program->click({ area.midX(), area.midY() });
    }

    // The detail of that kind the window shows, once it shows one.
    WidgetDetail* shownDetail(WidgetKind kind)
    {
        // This wait and the next have a limit of 30000 each, so a detail that never shows costs
        // both in turn. The result is null if either runs out.
        if (!ProgramFixture::turnUntil([&] { return settings().surface().windowVisible(); }, 30000))
            return nullptr;
        WidgetDetail* found = nullptr;
        // The outcome of the wait needs no check: found is still null when the limit is reached.
        ProgramFixture::turnUntil(
            [&] {
                // The list is taken afresh on each try, as widgets may be created meanwhile. It
                // also holds hidden widgets and those of other windows, hence the checks for type,
                // visibility and kind.
                for (QWidget* widget : QApplication::allWidgets()) {
                    auto* detail = dynamic_cast<WidgetDetail*>(widget);
                    if (detail && detail->isVisible() && detail->kind() == kind) {
                        found = detail;
                        return true;
                    }
                }
                return false;
            },
            30000);
        return found;
    }

    // The texts the program's weather card draws in a medium body cell now.
    static QStringList weatherCardTexts()
    {
        const SizeF size { 300, 136 };
        WidgetCanvas canvas;
        canvas.topY = size.height;
        WidgetContext ctx;
        ctx.now = QDateTime::currentDateTime();
        // The card is drawn anew into a surface that records its calls, so its texts can be read
        // back without looking at pixels. It is the registered widget that draws, not the island's
        // own picture that is read.
        RecordingSurface surface;
        WidgetRegistry::widget(WidgetKind::weather).draw(surface, canvas, Placement::body, size, ctx);
        QStringList texts;
        for (const RecordingSurface::Call& call : surface.callsOf(RecordingSurface::Kind::text))
            texts << call.text;
        return texts;
    }

    // Declared before the program and so destroyed after it: the server still stands while the
    // program shuts down.
    LocalHttpServer server;
    std::unique_ptr<ProgramFixture> program;
};

// Follows one city from the click on the card through search and pick to the stored place, the
// page's status line, the card's text and the forecast request. Each step needs the one before it.
TEST_F(ProgramWidgetPages136, TheWeatherCardOpensItsPageWhosePickedCityReachesTheCentreAndTheCard)
{
    ASSERT_TRUE(program->openIsland());
    clickWidget(WidgetKind::weather);

    WidgetDetail* detail = shownDetail(WidgetKind::weather);
    ASSERT_NE(detail, nullptr) << "the click did not open the weather detail";
    EXPECT_EQ(settings().model().pane(), SettingsPane::weather);
    auto* page = dynamic_cast<WeatherSettingsPane*>(detail->paneView());
    ASSERT_NE(page, nullptr) << "the weather detail holds the placement card, not the weather page";

    // Typing alone must send nothing: the first request recorded is checked below to ask for
    // "Han", which a search after the first letter, with name=H, would fail.
    QTest::keyClicks(page->searchField(), QStringLiteral("Han"));
    QTest::keyClick(page->searchField(), Qt::Key_Return);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return page->resultRows().size() == 2; }))
        << "the search did not reach the program's weather centre";
    // Only the start of the request is compared, which leaves its further parameters free.
    EXPECT_TRUE(server.requests.first().startsWith(QStringLiteral("/v1/search?name=Han&count=6")));

    // The first row is Hangzhou, the first city in the answer. No events are turned between this
    // click and the checks down to the card's text, so the pick must be stored and loading begun
    // within the click itself.
    QTest::mouseClick(page->resultRows()[0], Qt::LeftButton);

    std::optional<nlohmann::json> stored = program->defaults().value("weather.place");
    ASSERT_TRUE(stored) << "the pick was not stored";
    EXPECT_EQ(stored->value("name", ""), "Hangzhou");
    EXPECT_EQ(stored->value("detail", ""), "Zhejiang · China");
    EXPECT_TRUE(WeatherCenter::shared().loading());
    // The expected text goes through L as well, so the comparison holds in whichever language the
    // program runs.
    EXPECT_EQ(page->statusLine()->label()->text(), L(QStringLiteral("正在读天气…")));
    EXPECT_TRUE(weatherCardTexts().contains(L(QStringLiteral("正在读天气…"))))
        << "the island's card shows " << weatherCardTexts().join(QStringLiteral(" | ")).toStdString();
    // The request itself needs the event loop, so it is waited for. The search route answers at
    // once in this fixture, so a held request can only be one for the forecast.
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return server.heldCount() == 1; }))
        << "the program did not ask for the new city's forecast";
}

// How the weather service fails a city search: it answers with an error once asked, or cannot be
// reached at all (nothing listens where the program looks for it).
struct FailedSearchCase {
    // Also the ending of the test's name and of its picture's file name, so it must be unique and
    // made of letters, digits or underscores.
    const char* name;
    AppLanguage language;
    bool reachable;
};

// GoogleTest finds this by the argument's type and prints the name in its messages; without it the
// case would show as raw bytes.
void PrintTo(const FailedSearchCase& c, std::ostream* os)
{
    *os << c.name;
}

// Starts the program in the case's language with a weather service that either holds its answers
// or is not there. No layout is written, as the test goes straight to the settings page and never
// opens the island.
class ProgramWeatherSearchFails : public testing::TestWithParam<FailedSearchCase> {
protected:
    void SetUp() override
    {
        const FailedSearchCase& c = GetParam();
        LocalHttpServer::Response held;
        // The search stays open until the test releases it, which gives time to see the spinner
        // turning.
        held.hold = true;
        server.routes[QStringLiteral("/v1/search")] = held;
        server.routes[QStringLiteral("/v1/forecast")] = held;
        QString base = server.url(QString());
        if (!c.reachable) {
            // A port that was just free: nothing listens there once the probe is gone.
            QTcpServer probe;
            // Port 0 lets the system pick a free one. It has to be read while the probe still
            // listens, and the probe closes at the end of this block.
            probe.listen(QHostAddress::LocalHost, 0);
            base = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
        }
        setenv("TARNLIGHT_OPEN_METEO_URL", base.toUtf8().constData(), 1);
        unsetenv("http_proxy");
        unsetenv("https_proxy");
        // Set before the program is constructed, so that it starts in this language.
        Prefs::shared().setLanguage(c.language);
        program = std::make_unique<ProgramFixture>();
    }

    LocalHttpServer server;
    std::unique_ptr<ProgramFixture> program;
};

// Both kinds of failure must end alike: spinner gone, the same message shown in full, and no rows.
// Only the reachable case goes on to a second search that succeeds.
TEST_P(ProgramWeatherSearchFails, ReturnSearchesWithASpinnerAndTheFailureIsSaid)
{
    const FailedSearchCase& c = GetParam();
    WidgetHost::openSettings(SettingsPane::weather);
    WeatherSettingsPane* page = nullptr;
    ASSERT_TRUE(ProgramFixture::turnUntil([&] {
        for (QWidget* widget : QApplication::allWidgets()) {
            auto* found = dynamic_cast<WeatherSettingsPane*>(widget);
            if (found && found->isVisible())
                page = found;
        }
        return page != nullptr;
    })) << "the weather page never showed";
    ProgramFixture::turn(100);
    page->searchField()->setFocus();
    QWidget* window = page->window();
    window->activateWindow();
    // The keys go to whatever holds the window's focus, not straight to the field, so the text
    // check that follows also shows that the field really had the focus. The field is used
    // directly only when nothing has it.
    QTest::keyClicks(window->focusWidget() ? window->focusWidget() : page->searchField(), QStringLiteral("Berlin"));
    ASSERT_EQ(page->searchField()->text(), QStringLiteral("Berlin")) << "typing did not reach the field";
    QTest::keyClick(page->searchField(), Qt::Key_Return);

    // Return started the search: the spinner turns while it runs, and no failure is said yet.
    EXPECT_TRUE(page->vm()->searching()) << "Return did not search";
    EXPECT_TRUE(page->spinner()->isVisible());
    EXPECT_TRUE(page->spinner()->turning());
    EXPECT_FALSE(page->searchFailure()->isVisible());
    // Once the request is held, the service has been asked but has not answered, so the search
    // must still be running. In the unreachable case there is nothing to release, and the failed
    // connection ends the search.
    if (c.reachable) {
        ASSERT_TRUE(ProgramFixture::turnUntil([&] { return server.heldCount() == 1; })) << "nothing asked the service";
        EXPECT_TRUE(page->spinner()->isVisible()) << "the spinner went while the search still ran";
        // Neither the status nor the body is usable: the answer is an error, and its text is not
        // JSON.
        server.release({ 503, "<html>Service Unavailable</html>" });
    }

    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !page->vm()->searching(); })) << "the search never ended";
    EXPECT_FALSE(page->spinner()->isVisible());
    EXPECT_TRUE(page->searchFailure()->isVisible()) << "the failed search said nothing";
    EXPECT_EQ(page->searchFailure()->label()->text(), L(QStringLiteral("没能搜索：天气服务没有回应。检查网络后再试。")));
    EXPECT_FALSE(page->searchFailure()->ok());
    EXPECT_TRUE(page->resultRows().empty());
    // The whole text shows, once the card is laid out again: the line is as tall as its wrapped text.
    KitLabel* label = page->searchFailure()->label();
    // The height is compared with what the wrapped text needs at the label's present width. A
    // label 18 high whose text needs 36 keeps the wait going until the layout has given it the
    // room.
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return label->height() >= label->heightForWidth(label->width()); }))
        << "the failure text is cut: " << label->height() << " of " << label->heightForWidth(label->width());

    // Climbs from the failure line to the nearest scroll area around it and scrolls the line into
    // view, with a vertical margin of 120, so that the picture below shows it.
    for (QWidget* up = page->searchFailure(); up; up = up->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
            scroll->ensureWidgetVisible(page->searchFailure(), 0, 120);
            break;
        }
    }
    ProgramFixture::turn(200);
    // Creates the artefact folder itself, since saving an image does not create folders.
    QDir(QString::fromStdString(testsupport::artefactDir())).mkpath(QStringLiteral("."));
    window->grab().toImage().save(QString::fromStdString(testsupport::artefactDir())
        + QStringLiteral("/weather-search-failed-%1.png").arg(QString::fromUtf8(c.name)));

    // A search that then reaches the service hides the failure again.
    if (c.reachable) {
        // Replaces the held route, so the next search is answered at once. The field still
        // contains "Berlin", and Return alone repeats the search.
        server.routes[QStringLiteral("/v1/search")]
            = { 200, R"({"results":[{"name":"Berlin","latitude":52.52,"longitude":13.41,"country":"Germany"}]})" };
        QTest::keyClick(page->searchField(), Qt::Key_Return);
        // Checked before any event is turned: starting a search hides the old failure, not the
        // arrival of its answer. The check after the rows appear shows that it stays hidden.
        EXPECT_FALSE(page->searchFailure()->isVisible());
        ASSERT_TRUE(ProgramFixture::turnUntil([&] { return page->resultRows().size() == 1; }));
        EXPECT_FALSE(page->searchFailure()->isVisible());
    }
}

// Both ways of failing, each in English and in German.
INSTANTIATE_TEST_SUITE_P(Table, ProgramWeatherSearchFails,
    testing::Values(FailedSearchCase { "ErrorAnswerEnglish", AppLanguage::en, true },
        FailedSearchCase { "ErrorAnswerGerman", AppLanguage::de, true },
        FailedSearchCase { "UnreachableEnglish", AppLanguage::en, false },
        FailedSearchCase { "UnreachableGerman", AppLanguage::de, false }),
    [](const testing::TestParamInfo<FailedSearchCase>& info) { return info.param.name; });

TEST_F(ProgramWidgetPages136, TheSystemDetailHoldsItsPageWhichHoldsTheProgramsSamplerWhileShown)
{
    // Others may already be viewing the sampler, so the test compares with this count instead of a
    // fixed number: from 0 it must go to 1 and back to 0, from 1 to 2 and back to 1.
    int before = SystemStats::shared().viewers();
    WidgetHost::openSettings(SettingsPane::system);

    WidgetDetail* detail = shownDetail(WidgetKind::system);
    ASSERT_NE(detail, nullptr);
    auto* page = dynamic_cast<SystemSettingsPane*>(detail->paneView());
    ASSERT_NE(page, nullptr) << "the system detail holds the placement card, not the system page";
    EXPECT_EQ(SystemStats::shared().viewers(), before + 1);
    EXPECT_TRUE(SystemStats::shared().sampling());
    // The program's sampler reads this machine: memory comes with the first sample.
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return SystemStats::shared().memoryUsed().has_value(); }));
    // Once a memory value is known, the label may no longer contain the dash.
    EXPECT_FALSE(page->detailLabel(SystemMetric::memory)->text().contains(QStringLiteral("—")));

    // Moving to another page is enough to give the sampler back; the window stays open.
    WidgetHost::openSettings(SettingsPane::weather);
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return SystemStats::shared().viewers() == before; }))
        << "leaving the page kept the sampler";
}

TEST_F(ProgramWidgetPages136, TheMirrorDetailHoldsItsPage)
{
    WidgetHost::openSettings(SettingsPane::mirror);

    WidgetDetail* detail = shownDetail(WidgetKind::mirror);
    ASSERT_NE(detail, nullptr);
    auto* page = dynamic_cast<MirrorSettingsPane*>(detail->paneView());
    ASSERT_NE(page, nullptr) << "the mirror detail holds the placement card, not the mirror page";
    // The page says that the camera is off: showing it must not by itself switch the camera on.
    EXPECT_EQ(page->nowLine()->label()->text(), L(QStringLiteral("摄像头关着")));
}

}
