// The weather, system monitor and mirror pages as the running program shows them: a click on the
// weather card without a city opens the window on the weather page, whose search reaches the program's
// weather centre; the system and mirror details hold their own pages over the program's sampler and
// camera.

#include "foundation/L10n.h"
#include "island/IslandController.h"
#include "island/IslandParts.h"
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
#include "settings/kit/KitLabel.h"
#include "support/LocalHttpServer.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetKind.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/system/SystemStats.h"
#include "widgets/weather/WeatherCenter.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

void writeFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

// The program with the weather card alone in the island's body and no city chosen, both Open-Meteo
// services answered by a local server: the search finds two cities, the forecast is held back.
class ProgramWidgetPages136 : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.routes[QStringLiteral("/v1/search")] = { 200,
            R"({"results":[{"name":"Hangzhou","latitude":30.29,"longitude":120.16,"admin1":"Zhejiang","country":"China"},)"
            R"({"name":"Berlin","latitude":52.52,"longitude":13.41,"country":"Germany"}]})" };
        LocalHttpServer::Response held;
        held.hold = true;
        server.routes[QStringLiteral("/v1/forecast")] = held;
        setenv("TARNLIGHT_OPEN_METEO_URL", server.url(QString()).toUtf8().constData(), 1);
        unsetenv("http_proxy");
        unsetenv("https_proxy");
        writeFile(ProgramFixture::home() + "/share/Brightmoor/layout.json",
            R"({"version":2,"left":[],"right":[],"body":["weather"],"sizes":{"weather":"medium"},)"
            R"("cells":{"weather":[0,0]}})");
        writeFile(ProgramFixture::configFolder() + "/defaults.json",
            R"({"layoutAddedWeChat":true,"layoutAddedMusic":true,"layoutAddedStickies":true})");
        program = std::make_unique<ProgramFixture>();
    }

    IslandController& island() { return program->island(); }
    SettingsController& settings() { return program->settings(); }

    void clickWidget(WidgetKind kind)
    {
        std::optional<PlacedCanvas> placed = island().parts().geometry->widgetCanvas(island(), kind, 1);
        ASSERT_TRUE(placed) << "the widget is not in the island";
        RectF area = placed->canvas.rect(RectF { 0, 0, placed->size.width, placed->size.height });
        program->click({ area.midX(), area.midY() });
    }

    // The detail of that kind the window shows, once it shows one.
    WidgetDetail* shownDetail(WidgetKind kind)
    {
        if (!ProgramFixture::turnUntil([&] { return settings().surface().windowVisible(); }, 30000))
            return nullptr;
        WidgetDetail* found = nullptr;
        ProgramFixture::turnUntil(
            [&] {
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
        RecordingSurface surface;
        WidgetRegistry::widget(WidgetKind::weather).draw(surface, canvas, Placement::body, size, ctx);
        QStringList texts;
        for (const RecordingSurface::Call& call : surface.callsOf(RecordingSurface::Kind::text))
            texts << call.text;
        return texts;
    }

    LocalHttpServer server;
    std::unique_ptr<ProgramFixture> program;
};

TEST_F(ProgramWidgetPages136, TheWeatherCardOpensItsPageWhosePickedCityReachesTheCentreAndTheCard)
{
    ASSERT_TRUE(program->openIsland());
    clickWidget(WidgetKind::weather);

    WidgetDetail* detail = shownDetail(WidgetKind::weather);
    ASSERT_NE(detail, nullptr) << "the click did not open the weather detail";
    EXPECT_EQ(settings().model().pane(), SettingsPane::weather);
    auto* page = dynamic_cast<WeatherSettingsPane*>(detail->paneView());
    ASSERT_NE(page, nullptr) << "the weather detail holds the placement card, not the weather page";

    QTest::keyClicks(page->searchField(), QStringLiteral("Han"));
    QTest::keyClick(page->searchField(), Qt::Key_Return);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return page->resultRows().size() == 2; }))
        << "the search did not reach the program's weather centre";
    EXPECT_TRUE(server.requests.first().startsWith(QStringLiteral("/v1/search?name=Han&count=6")));

    QTest::mouseClick(page->resultRows()[0], Qt::LeftButton);

    std::optional<nlohmann::json> stored = program->defaults().value("weather.place");
    ASSERT_TRUE(stored) << "the pick was not stored";
    EXPECT_EQ(stored->value("name", ""), "Hangzhou");
    EXPECT_EQ(stored->value("detail", ""), "Zhejiang · China");
    EXPECT_TRUE(WeatherCenter::shared().loading());
    EXPECT_EQ(page->statusLine()->label()->text(), L(QStringLiteral("正在读天气…")));
    EXPECT_TRUE(weatherCardTexts().contains(L(QStringLiteral("正在读天气…"))))
        << "the island's card shows " << weatherCardTexts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return server.heldCount() == 1; }))
        << "the program did not ask for the new city's forecast";
}

TEST_F(ProgramWidgetPages136, TheSystemDetailHoldsItsPageWhichHoldsTheProgramsSamplerWhileShown)
{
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
    EXPECT_FALSE(page->detailLabel(SystemMetric::memory)->text().contains(QStringLiteral("—")));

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
    EXPECT_EQ(page->nowLine()->label()->text(), L(QStringLiteral("摄像头关着")));
}

}
