#include "devtools/DevTools.h"
#include "devtools/GeometryReport.h"
#include "devtools/GeometryText.h"
#include "devtools/SessionGeometry.h"
#include "island/DevToolsPort.h"
#include "island/IslandFixture.h"
#include "island/IslandInput.h"
#include "island/IslandPanel.h"

#include <QLocale>
#include <clocale>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

TEST(GeometryText, TextsStayOnTheirLine)
{
    struct Case {
        const char* name;
        QString in;
        std::string flat;
        std::string quoted;
    };
    const Case cases[] = {
        { "plain", QStringLiteral("Rate limited"), "Rate limited", "\"Rate limited\"" },
        { "line feed", QStringLiteral("line one\nline two"), "line one line two", "\"line one\\nline two\"" },
        { "carriage return", QStringLiteral("a\r\nb"), "a  b", "\"a\\r\\nb\"" },
        { "quotes and backslashes", QStringLiteral("say \"hi\" \\ bye"), "say \"hi\" \\ bye",
            "\"say \\\"hi\\\" \\\\ bye\"" },
        { "tab", QStringLiteral("a\tb"), "a\tb", "\"a\\tb\"" },
        { "a pipe is kept", QStringLiteral("a|b"), "a|b", "\"a|b\"" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GeometryText::flat(c.in), c.flat) << c.name;
        EXPECT_EQ(GeometryText::quoted(c.in), c.quoted) << c.name;
    }
}

TEST(MusicGeometry, SubstitutesAndOrder)
{
    SessionGeometry::MusicFacts none;
    EXPECT_EQ(SessionGeometry::music(none),
        "current:-,state:-,source:-,hasTitle:0,art:0,playing:0,installed:-,browser:0,keys:0,screen:0,auto:");

    SessionGeometry::MusicFacts some;
    some.current = QStringLiteral("spotify");
    some.state = QStringLiteral("playing");
    some.source = QStringLiteral("mpris");
    some.hasTitle = true;
    some.art = true;
    some.playing = true;
    some.installed = { QStringLiteral("spotify"), QStringLiteral("appleMusic") };
    some.keys = true;
    some.automation = { { QStringLiteral("spotify"), QStringLiteral("allowed") },
        { QStringLiteral("appleMusic"), QStringLiteral("notRunning") } };
    EXPECT_EQ(SessionGeometry::music(some),
        "current:spotify,state:playing,source:mpris,hasTitle:1,art:1,playing:1,installed:appleMusic+spotify,"
        "browser:0,keys:1,screen:0,auto:appleMusic=notRunning+spotify=allowed");
}

TEST(GeometryText, EnumerationTexts)
{
    EXPECT_EQ(GeometryReport::text(WeChatStatus { WeChatStatus::State::running, 3, QStringLiteral("3") }),
        "running(count: 3, label: \"3\")");
    EXPECT_EQ(GeometryReport::text(WeChatStatus { WeChatStatus::State::notRunning, 0, {} }), "notRunning");
}

// An island with nothing placed and no settings window, in developer mode.
class ReportIsland : public ::testing::Test, public IslandFixture {
protected:
    std::string devHome = dir.file("dev-home");
    std::string report = devHome + "/bright-moor/selftest/geometry.txt";
    GeometryReportSources substitutes;

    std::unique_ptr<IslandController> reportingIsland(const NotchScreen& notch = screen())
    {
        IslandController::Environment parts = env();
        DevTools::Environment env;
        env.home = devHome;
        env.geometry = std::make_shared<GeometryReportSources>();
        parts.devtools = std::make_shared<DevTools>(env);
        return island(parts, nullptr, notch);
    }

    static std::map<std::string, std::string> keyed(const std::vector<std::string>& lines)
    {
        std::map<std::string, std::string> out;
        for (const std::string& line : lines)
            out[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        return out;
    }
};

TEST_F(ReportIsland, TheFixedLinesComeInOrderWithTheirSubstitutes)
{
    environment["BRIGHTMOOR_DEBUG"] = "1";
    auto a = reportingIsland();
    std::vector<std::string> lines = GeometryReport::lines(*a, substitutes);
    const char* keys[] = { "coords", "hover", "center", "hole", "safeTop", "menuBar", "scale", "collapsed", "expanded",
        "motion", "level", "settings", "settingsHook", "settingsLayout", "limits", "screen", "terminals", "visible",
        "battery", "prefs", "background", "sound", "music", "wechat", "chat", "cat", "pet", "catwidget" };
    ASSERT_GE(lines.size(), std::size(keys));
    for (std::size_t i = 0; i < std::size(keys); ++i)
        EXPECT_EQ(lines[i].substr(0, lines[i].find('=')), keys[i]) << i;
    EXPECT_EQ(lines[0], "coords=top-left");

    auto v = keyed(lines);
    EXPECT_EQ(v["settings"], "closed,policy=accessory,window=0,pane=-,edits=follow,shell=follow");
    EXPECT_EQ(v["settingsHook"], "-,login=0");
    EXPECT_EQ(v["settingsLayout"], "-");
    EXPECT_EQ(v["visible"], "0");
    EXPECT_EQ(v["screen"], "1512.0x1117.0");
    EXPECT_EQ(v["safeTop"], "38.0");
    EXPECT_EQ(v["scale"], "2.0");
    EXPECT_EQ(v["editing"], "0");
    EXPECT_EQ(v.count("bar"), 0u);
    EXPECT_EQ(v.count("palette"), 0u);
    EXPECT_EQ(v.count("done"), 0u);
    EXPECT_EQ(v.count("reset"), 0u);
    EXPECT_EQ(v["chat"],
        "wechat:notInstalled:live|whatsapp:notInstalled:live|telegram:notInstalled:live|"
        "facebook:notInstalled:live|instagram:notInstalled:live");
    // Without a terminals widget the session lines stop after their first four.
    EXPECT_EQ(lines.back().rfind("automationDenied=", 0), 0u) << lines.back();
    EXPECT_EQ(lines[lines.size() - 4], "sessions=");
    EXPECT_EQ(lines[lines.size() - 2], "ttymap=");
}

TEST_F(ReportIsland, PointsAreGlobalXAndYFromTheScreensTop)
{
    environment["BRIGHTMOOR_DEBUG"] = "1";
    for (double x : { 0.0, 1512.0 }) {
        auto a = reportingIsland(screen(1117, x, x ? QStringLiteral("HDMI-1") : QStringLiteral("eDP-1")));
        const QRect panel = a->window()->geometry();
        // The panel's top-left view point: x from the desktop's left edge, y the panel's top on its screen.
        EXPECT_EQ(GeometryReport::screenPoint(*a, { 0, double(panel.height()) }),
            GeometryText::fixed(panel.x(), 1) + ',' + GeometryText::fixed(panel.y() - 0.0, 1))
            << x;
        // The pointer commands' conversion is its inverse.
        const PointF view = IslandInput::fromTopLeft(*a, x + 700, 12);
        EXPECT_EQ(GeometryReport::screenPoint(*a, view), GeometryText::fixed(x + 700, 1) + ",12.0") << x;
    }
}

TEST_F(ReportIsland, TheForcedPreviewStateDecidesTheOpenValue)
{
    environment["BRIGHTMOOR_DEBUG"] = "1";
    auto a = reportingIsland();
    a->open().snapTo(0.3);
    EXPECT_EQ(keyed(GeometryReport::lines(*a, substitutes))["motion"].substr(0, 9), "open:0.3,");
    a->motion().drawAsPreview(*a, 2);
    EXPECT_EQ(keyed(GeometryReport::lines(*a, substitutes))["motion"].substr(0, 9), "open:1.0,");
    a->motion().drawAsPreview(*a, 1);
    EXPECT_EQ(keyed(GeometryReport::lines(*a, substitutes))["motion"].substr(0, 9), "open:0.0,");
}

TEST_F(ReportIsland, PublishingWritesTheFileOnlyInDeveloperMode)
{
    auto quiet = reportingIsland();
    quiet->devtools().publishGeometry(*quiet);
    quiet->start();
    EXPECT_FALSE(fs::exists(devHome + "/bright-moor"));

    environment["BRIGHTMOOR_DEBUG"] = "1";
    auto a = reportingIsland();
    a->devtools().publishGeometry(*a);
    std::optional<std::string> text = testsupport::readFile(report);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->rfind("coords=top-left\nhover=", 0), 0u);
    EXPECT_NE(text->back(), '\n');
    EXPECT_EQ(*text, GeometryReport::text(*a, substitutes));
}

TEST_F(ReportIsland, ACommaLocaleChangesNothing)
{
    environment["BRIGHTMOOR_DEBUG"] = "1";
    auto a = reportingIsland();
    const std::string before = GeometryReport::text(*a, substitutes);
    QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    std::setlocale(LC_ALL, "de_DE.UTF-8"); // may be missing here; the Qt default still changes
    const std::string after = GeometryReport::text(*a, substitutes);
    std::setlocale(LC_ALL, saved.c_str());
    QLocale::setDefault(previous);
    EXPECT_EQ(before, after);
}

}
