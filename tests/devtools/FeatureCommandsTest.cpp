// The feature words of the self-test command file that act on the island alone, the badge probe's line
// and the widget gallery's sheet. Words that drive the shared stores run in the program rows, whose home
// is a private one.

#include "devtools/FeatureCommands.h"

#include "devtools/CommandFile.h"
#include "devtools/DevTools.h"
#include "devtools/WidgetDebug.h"
#include "devtools/WidgetGallery.h"
#include "island/IslandBand.h"
#include "island/IslandBattery.h"
#include "island/IslandCat.h"
#include "island/IslandFixture.h"
#include "island/IslandNotices.h"
#include "platform/Surface.h"
#include "platform/ViewPath.h"
#include "widgets/IslandWidget.h"
#include "widgets/WidgetRegistry.h"

#include <QPainterPath>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The level display as the command hands it to the band's display.
class RecordingLevels final : public LoneBandSources {
public:
    struct Call {
        LevelKind kind;
        double value;
        bool muted;
    };
    std::vector<Call> calls;
    void presentLevel(IslandController&, LevelKind kind, double value, bool muted, double, double) override
    {
        calls.push_back({ kind, value, muted });
    }
};

class FeatureIsland : public ::testing::Test, public IslandFixture {
public:
    std::string devHome = dir.file("dev-home");
    std::shared_ptr<RecordingLevels> levels = std::make_shared<RecordingLevels>();
    std::shared_ptr<IslandBand> band = std::make_shared<IslandBand>(levels);
    std::shared_ptr<DevTools> tools;
    std::unique_ptr<IslandController> c;

    FeatureIsland()
    {
        environment["BRIGHTMOOR_DEBUG"] = "1";
        IslandController::Environment parts = env();
        parts.band = band;
        DevTools::Environment env;
        env.home = devHome;
        env.developerMode = true;
        tools = std::make_shared<DevTools>(env);
        parts.devtools = tools;
        c = island(parts);
    }
    void run(const QString& line) { tools->commands().run(*c, CommandFile::parse(line).front()); }
    std::string inputLog()
    {
        std::string text;
        for (const std::string& line : logLines())
            text += line + '\n';
        return text;
    }
};

TEST_F(FeatureIsland, TheCatWordForcesAStateForItsSecondsOrClearsIt)
{
    struct Case {
        const char* line;
        std::optional<CatState> state;
        double seconds;
    };
    const Case cases[] = {
        { "cat happy 5", CatState::happy, 5 },
        { "cat happy", CatState::happy, 30 },
        { "cat error soon", CatState::error, 30 },
        { "cat", std::nullopt, 0 },
        { "cat Happy 5", std::nullopt, 0 },
    };
    for (const Case& k : cases) {
        run(QStringLiteral("cat working 9"));
        run(QString::fromLatin1(k.line));
        EXPECT_EQ(c->cat().forcedCatState(), k.state) << k.line;
        if (k.state)
            EXPECT_NEAR(c->cat().forcedUntil(), c->now() + k.seconds, 0.5) << k.line;
        else
            EXPECT_EQ(c->cat().forcedUntil(), 0) << k.line;
    }
}

TEST_F(FeatureIsland, TheBatteryWordSetsOrClearsTheSimulatedReading)
{
    struct Case {
        const char* line;
        std::optional<BatteryStatus> reading;
    };
    const Case cases[] = {
        { "battery-sim 0.15", BatteryStatus { 0.15, false } },
        { "battery-sim 0.15 1", BatteryStatus { 0.15, true } },
        { "battery-sim 1.5 yes", BatteryStatus { 1.5, false } },
        { "battery-sim", std::nullopt },
        { "battery-sim off", std::nullopt },
        { "battery-sim half", std::nullopt },
    };
    for (const Case& k : cases) {
        run(QStringLiteral("battery-sim 0.9 1"));
        run(QString::fromLatin1(k.line));
        ASSERT_EQ(c->inspect().battery().simulated().has_value(), k.reading.has_value()) << k.line;
        if (k.reading) {
            EXPECT_DOUBLE_EQ(c->inspect().battery().simulated()->fraction, k.reading->fraction) << k.line;
            EXPECT_EQ(c->inspect().battery().simulated()->charging, k.reading->charging) << k.line;
        }
    }
}

TEST_F(FeatureIsland, TheLevelWordPreviewsAKindAndValueOrLogsItsDismissal)
{
    run(QStringLiteral("level volume 0.4"));
    run(QStringLiteral("level brightness 0.4 mute"));
    run(QStringLiteral("level volume"));
    run(QStringLiteral("level loudness 0.4"));
    run(QStringLiteral("level volume loud"));
    ASSERT_EQ(levels->calls.size(), 2u);
    EXPECT_EQ(levels->calls[0].kind, LevelKind::volume);
    EXPECT_DOUBLE_EQ(levels->calls[0].value, 0.4);
    EXPECT_FALSE(levels->calls[0].muted);
    EXPECT_EQ(levels->calls[1].kind, LevelKind::brightness);
    EXPECT_TRUE(levels->calls[1].muted);

    run(QStringLiteral("level off now"));
    run(QStringLiteral("level off"));
    EXPECT_EQ(levels->calls.size(), 2u);
    const std::string log = inputLog();
    const std::size_t first = log.find("level preview off");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find("level preview off", first + 1), std::string::npos) << log;
}

TEST_F(FeatureIsland, TheNoticeWordShowsTheNamedToneAndWaitingOtherwise)
{
    std::vector<NoticeTone> tones;
    for (const char* line : { "notice done", "notice Done", "notice", "notice info" }) {
        SCOPED_TRACE(line);
        c->notices().drop(*c);
        run(QString::fromLatin1(line));
        const std::optional<Notice>& shown = c->notices().notice();
        ASSERT_TRUE(shown);
        EXPECT_TRUE(shown->id.startsWith(QStringLiteral("demo."))) << shown->id.toStdString();
        tones.push_back(shown->tone);
    }
    EXPECT_EQ(tones,
        (std::vector<NoticeTone> { NoticeTone::done, NoticeTone::waiting, NoticeTone::waiting, NoticeTone::info }));
}

TEST_F(FeatureIsland, WordsThatDoNothingLeaveOnlyTheCommandLine)
{
    for (const char* line : { "badge-probe abc", "badge-probe 99999999999", "badge-probe", "widget click music 10 10",
             "widget click nosuch 1 1", "widget click music x 1", "widget", "sound-vol loud" })
        run(QString::fromLatin1(line));
    EXPECT_EQ(inputLog().find("badge-probe"), std::string::npos);
    EXPECT_EQ(inputLog().find("widget debug click"), std::string::npos) << "the music widget is not laid out";
    run(QStringLiteral("widget frobnicate now"));
    EXPECT_NE(inputLog().find("widget debug unknown frobnicate"), std::string::npos) << inputLog();
}

TEST(BadgeProbe, APidWithoutABadgeReadsNilAndOtherWordsNothing)
{
    int asked = 0;
    const auto label = [&](const QString&) {
        ++asked;
        return QString();
    };
    const QString pid = QString::number(::getpid());
    EXPECT_EQ(FeatureCommands::badgeProbeLine(pid, label),
        QStringLiteral("badge-probe pid=") + pid + QStringLiteral(" label=nil count=-1"));
    for (const char* word : { "abc", "", "1.5", "2147483648", " 12" })
        EXPECT_EQ(FeatureCommands::badgeProbeLine(QString::fromLatin1(word), label), std::nullopt) << word;
}

// A widget of one size whose face is a plain red fill.
class RedWidget final : public IslandWidget {
public:
    explicit RedWidget(std::vector<WidgetSize> sizes)
        : IslandWidget(fieldsOf(std::move(sizes)))
    {
    }
    static WidgetFields fieldsOf(std::vector<WidgetSize> sizes)
    {
        WidgetFields fields;
        fields.kind = WidgetKind::notes;
        fields.sizes = std::move(sizes);
        return fields;
    }
    QString title() const override { return QStringLiteral("Red"); }
    double bodyHeight(double, double, const WidgetContext&) override { return 88; }
    void draw(Surface& surface, const WidgetCanvas& canvas, Placement, SizeF size, const WidgetContext&) override
    {
        surface.fillPath(roundedRectPath(canvas.rect({ 0, 0, size.width, size.height }), 0), QColor(Qt::red));
    }
};

class GallerySheet : public ::testing::Test, public IslandFixture {
public:
    std::unique_ptr<IslandController> c = island();
};

TEST_F(GallerySheet, EveryKindButTheTerminalsByDefaultAndTheNamedOnesInOrder)
{
    const std::vector<WidgetKind> all = WidgetGallery::rowsOf({});
    EXPECT_EQ(all.size(), 18u);
    EXPECT_EQ(std::count(all.begin(), all.end(), WidgetKind::terminals), 0);
    EXPECT_EQ(WidgetGallery::rowsOf({ WidgetKind::music, WidgetKind::music, WidgetKind::terminals }),
        (std::vector<WidgetKind> { WidgetKind::music, WidgetKind::music, WidgetKind::terminals }));

    RedWidget red({ WidgetSize::medium });
    const QImage sheet = WidgetGallery::render(*c, {}, [&](WidgetKind) -> IslandWidget& { return red; });
    EXPECT_EQ(sheet.size(), QSize(1264, 7384));
}

TEST_F(GallerySheet, AMediumOnlyWidgetShowsOutlinesBesideItsFace)
{
    RedWidget red({ WidgetSize::medium });
    const QImage sheet = WidgetGallery::render(
        *c, { WidgetKind::notes, WidgetKind::notes }, [&](WidgetKind) -> IslandWidget& { return red; });
    ASSERT_EQ(sheet.size(), QSize(1264, 2 * (2 * 204 + 20)));
    // Pixels, top-down: row j's cells hang from j × 204 + 20 points.
    const auto pixel = [&](double x, double y) { return sheet.pixelColor(int(x * 2), int(y * 2)); };
    for (int row = 0; row < 2; ++row) {
        const double top = row * 204 + 20;
        EXPECT_EQ(pixel(224 + 92, top + 44), QColor(Qt::red)) << "the face, row " << row;
        EXPECT_EQ(pixel(116 + 44, top + 44), QColor(Qt::black)) << "inside the small outline";
        EXPECT_EQ(pixel(428 + 92, top + 92), QColor(Qt::black)) << "inside the large outline";
        int lit = 0;
        for (double y = top + 20; y < top + 70; y += 0.5)
            lit += pixel(116.5, y).red() > 10 ? 1 : 0;
        EXPECT_GT(lit, 10) << "the small cell's dashed left edge";
        EXPECT_LT(lit, 100) << "dashed, not solid";
        lit = 0;
        for (double y = top + 20; y < top + 160; y += 0.5)
            lit += pixel(428.5, y).red() > 10 ? 1 : 0;
        EXPECT_GT(lit, 10) << "the large cell's dashed left edge";
        EXPECT_EQ(pixel(224 + 92, top + 120), QColor(Qt::black)) << "nothing below the medium face";
    }
    EXPECT_EQ(pixel(300, 2), QColor(Qt::black)) << "the sheet is opaque black";
}

}
