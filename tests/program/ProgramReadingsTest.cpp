// What the island shows of the battery and the wall clock reaches it when they change, not only at
// the first frame: each arrives through the island's readings, and the open island's cards draw it.

#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "island/IslandLayout.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/PlacedCanvas.h"
#include "island/IslandReadings.h"
#include "island/IslandView.h"
#include "platform/RecordingSurface.h"
#include "program/ProgramFixture.h"
#include "support/Tools.h"
#include "widgets/WidgetRegistry.h"

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QStringList>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>

namespace {

void writeReadingsFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::trunc) << text << "\n";
}

// One card in the open island's body, and nothing the new-user setup would add beside it.
void layoutWithOneCard(const std::string& kind, const std::string& size)
{
    writeReadingsFile(ProgramFixture::home() + "/share/Brightmoor/layout.json",
        R"({"version":2,"left":[],"right":[],"body":[")" + kind + R"("],"sizes":{")" + kind + R"(":")" + size
            + R"("},"cells":{")" + kind + R"(":[0,0]}})");
    writeReadingsFile(ProgramFixture::configFolder() + "/defaults.json",
        R"({"layoutAddedWeChat":true,"layoutAddedMusic":true,"layoutAddedStickies":true})");
}

// A battery in a folder laid out like /sys/class/power_supply, which the program reads through
// TARNLIGHT_POWER_SUPPLY_DIR, with the kernel's own estimate of the time left.
class EstimatedBattery {
public:
    EstimatedBattery()
    {
        std::filesystem::create_directories(root() + "/BAT0");
        setenv("TARNLIGHT_POWER_SUPPLY_DIR", root().c_str(), 1);
        writeReadingsFile(root() + "/BAT0/type", "Battery");
        writeReadingsFile(root() + "/BAT0/present", "1");
        writeReadingsFile(root() + "/BAT0/scope", "System");
        writeReadingsFile(root() + "/BAT0/status", "Discharging");
    }

    static std::string root() { return ProgramFixture::home() + "/power_supply"; }

    void set(int percent, int secondsLeft)
    {
        writeReadingsFile(root() + "/BAT0/capacity", std::to_string(percent));
        writeReadingsFile(root() + "/BAT0/time_to_empty_now", std::to_string(secondsLeft));
    }
};

// The texts a card draws into the open island, from the frame's own context.
QStringList cardTexts(IslandController& c, WidgetKind kind)
{
    std::optional<PlacedCanvas> placed = c.geometry().widgetCanvas(c, kind, 1);
    if (!placed)
        return {};
    RecordingSurface surface;
    WidgetRegistry::widget(kind).draw(surface, placed->canvas, Placement::body, placed->size, c.layout().context());
    QStringList texts;
    for (const RecordingSurface::Call& call : surface.callsOf(RecordingSurface::Kind::text))
        texts << call.text;
    return texts;
}

void saveShot(ProgramFixture& program, const QString& name)
{
    QDir(QString::fromStdString(testsupport::artefactDir())).mkpath(QStringLiteral("."));
    program.view().grab().toImage().save(
        QString::fromStdString(testsupport::artefactDir()) + QStringLiteral("/%1.png").arg(name));
}

struct BatteryCardCase {
    const char* name;
    AppLanguage language;
    const char* size; // as the layout stores it
    // The large card gives the time left a row of its own, under its label; the others say it in a line.
    bool ownRow;
};

void PrintTo(const BatteryCardCase& row, std::ostream* os)
{
    *os << row.name;
}

class ProgramReadingsBattery : public testing::TestWithParam<BatteryCardCase> { };

} // namespace

// The battery card says how long the battery lasts, and a later reading while the island stays open
// changes what it says: the reading and the kernel's estimate travel together.
TEST_P(ProgramReadingsBattery, ALaterReadingReachesTheOpenCardWithItsTimeLeft)
{
    const BatteryCardCase& row = GetParam();
    EstimatedBattery battery;
    battery.set(64, (3 * 60 + 25) * 60);
    layoutWithOneCard("battery", row.size);
    Prefs::shared().setLanguage(row.language);
    ProgramFixture program;
    IslandController& c = program.island();
    ASSERT_TRUE(program.openIsland());

    auto timeLeft = [&row](const QString& clock) {
        return row.ownRow ? clock : L10n::format(QStringLiteral("还能用 %@"), { clock });
    };
    const QString first = timeLeft(QStringLiteral("3:25"));
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return cardTexts(c, WidgetKind::battery).contains(first); }))
        << "the card never said " << first.toStdString() << ": "
        << cardTexts(c, WidgetKind::battery).join(QStringLiteral(" | ")).toStdString();
    ProgramFixture::turn(300);
    saveShot(program, QStringLiteral("readings-battery-%1").arg(QString::fromUtf8(row.name)));

    battery.set(41, 95 * 60);
    // The 30-second refresh, now; the island stays open.
    c.refreshBattery();
    const QString later = timeLeft(QStringLiteral("1:35"));
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return cardTexts(c, WidgetKind::battery).contains(later); }))
        << "the card kept saying " << cardTexts(c, WidgetKind::battery).join(QStringLiteral(" | ")).toStdString();
    EXPECT_NEAR(c.layout().context().battery->fraction, 0.41, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Table, ProgramReadingsBattery,
    testing::Values(BatteryCardCase { "MediumEnglish", AppLanguage::en, "medium", false },
        BatteryCardCase { "LargeEnglish", AppLanguage::en, "large", true },
        BatteryCardCase { "MediumGerman", AppLanguage::de, "medium", false },
        BatteryCardCase { "LargeGerman", AppLanguage::de, "large", true }),
    [](const testing::TestParamInfo<BatteryCardCase>& info) { return info.param.name; });

// The wall clock's minute turning while nothing else moves reaches the frame and the clock card's
// time: no frame asks the clock, so the readings' own timer must bring the new minute.
TEST(ProgramReadings, TheWallClocksTurningMinuteReachesTheClockCard)
{
    layoutWithOneCard("clock", "medium");
    ProgramFixture program;
    IslandController& c = program.island();
    ASSERT_TRUE(program.openIsland());

    // A wall clock a moment before a minute's turn.
    const qint64 start
        = QDateTime::fromString(QStringLiteral("2026-03-14T09:41:59.800"), Qt::ISODateWithMs).toMSecsSinceEpoch();
    const qint64 startedAt = QDateTime::currentMSecsSinceEpoch();
    c.readings().startWallClock([start, startedAt] { return start + QDateTime::currentMSecsSinceEpoch() - startedAt; });
    const QDateTime before = IslandReadings::minuteOf(start);
    const QDateTime after = before.addSecs(60);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return c.layout().context().now == before; }))
        << "the frame never took the set clock";
    EXPECT_TRUE(cardTexts(c, WidgetKind::clock).contains(L10n::clockTime(before)))
        << cardTexts(c, WidgetKind::clock).join(QStringLiteral(" | ")).toStdString();

    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return c.layout().context().now == after; }, 30000))
        << "the minute never turned in the frame";
    EXPECT_TRUE(cardTexts(c, WidgetKind::clock).contains(L10n::clockTime(after)))
        << cardTexts(c, WidgetKind::clock).join(QStringLiteral(" | ")).toStdString();
}
