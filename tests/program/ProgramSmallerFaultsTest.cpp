// Smaller wrong results, each reached in the running program: the session list's scroll edges on the
// open island, the battery held at a charge limit through the program's own power sources, and a Grok
// session's activity after its session left the list and came back.

#include "app/AppDelegate.h"
#include "cat/CatWidgetCenter.h"
#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "foundation/TextMeasure.h"
#include "foundation/WidgetCanvas.h"
#include "island/IslandLayout.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/PlacedCanvas.h"
#include "island/IslandView.h"
#include "island/SessionAreaPort.h"
#include "program/ProgramFixture.h"
#include "records/AgentSession.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"
#include "sessions/GrokSessionLog.h"
#include "sessions/GrokTestLines.h"
#include "platform/RecordingSurface.h"
#include "support/Tools.h"
#include "widgets/WidgetRegistry.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QWheelEvent>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <unistd.h>

namespace {

std::optional<WidgetCanvas> terminalsCanvas(IslandController& c)
{
    return c.geometry().terminalsCanvas(c);
}

// A precise wheel turn over a view point: the list scrolls down by `down` points.
void wheel(IslandView& view, PointF at, int down)
{
    const QPointF local(at.x, view.height() - at.y);
    QWheelEvent event(local, view.mapToGlobal(local), QPoint(0, -down), QPoint(0, -down * 8), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view, &event);
}

// The view as it is drawn now, one pixel a point (the offscreen screen's ratio).
QColor pixel(const QImage& image, IslandView& view, PointF at)
{
    const double ratio = image.devicePixelRatio();
    return image.pixelColor(int(at.x * ratio), int((view.height() - at.y) * ratio));
}

int brightness(const QColor& c)
{
    return std::max({ c.red(), c.green(), c.blue() });
}

} // namespace

// A long list scrolled so that a row runs past the viewport's bottom edge, that row hovered so its plate
// lights the margin column: the bottom edge fades the row into the island's body at the edge itself,
// and the plate shows again toward the inside.
TEST(ProgramSmallerFaults, SessionListFadesIntoTheBodyAtItsBottomEdge)
{
    for (int i = 0; i < 30; ++i)
        ProgramFixture::writeRunningSession("5c1e0f2a-fades-" + std::to_string(100 + i), "Sort the release notes");
    ProgramFixture program;
    IslandController& c = program.island();
    const SessionAreaPort& area = c.inspect().sessions();
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return area.terminals().size() >= 30; }, 30000)) << "no session rows";
    ASSERT_TRUE(program.openIsland());
    ASSERT_TRUE(ProgramFixture::turnUntil([&] {
        return c.layout().result().terminals && c.layout().result().terminals->maxScroll > 40 && IslandGeometry::visualT(c) >= 1
            && terminalsCanvas(c);
    })) << "the list does not scroll";

    const BarPlace* straddling = nullptr;
    auto findStraddling = [&] {
        straddling = nullptr;
        if (!c.layout().result().terminals)
            return false;
        const TerminalsPlace& now = *c.layout().result().terminals;
        for (const BarPlace& bar : now.bars)
            if (bar.hit.minY() < now.viewport.maxY() - 14 && bar.hit.maxY() > now.viewport.maxY() + 2)
                straddling = &bar;
        return straddling != nullptr;
    };
    if (!findStraddling()) {
        // Scroll the row after the last one in view so that its top lies 20 points above the edge.
        const TerminalsPlace& laid = *c.layout().result().terminals;
        const double nextTop = laid.bars.back().hit.maxY() + 4;
        const RectF viewport = terminalsCanvas(c)->rect(laid.viewport);
        program.moveTo({ viewport.midX(), viewport.midY() });
        wheel(program.view(), { viewport.midX(), viewport.midY() },
            int(std::lround(nextTop - (laid.viewport.maxY() - 20))));
    }
    ASSERT_TRUE(ProgramFixture::turnUntil(findStraddling)) << "no row runs past the bottom edge";
    const std::uint32_t row = straddling->id;
    program.moveTo(*program.terminalsPoint(RectF(straddling->hit.x, straddling->hit.y, straddling->hit.width, 6)));
    ASSERT_TRUE(ProgramFixture::turnUntil([&] {
        const std::map<std::uint32_t, double> hovers = c.inspect().sessions().look(c.now()).rowHover;
        auto hover = hovers.find(row);
        return hover != hovers.end() && hover->second > 0.99;
    })) << "the row is not hovered";
    ProgramFixture::turn(100);

    const TerminalsPlace& place = *c.layout().result().terminals;
    ASSERT_TRUE(findStraddling());
    const WidgetCanvas at = *terminalsCanvas(c);
    const QImage image = program.view().grab().toImage();
    // The viewport's left margin: only the hovered row's plate draws there.
    const double x = place.viewport.minX() + 2;
    auto sample = [&](double widgetY) {
        const RectF r = at.rect(RectF(x, widgetY, 0, 0));
        return pixel(image, program.view(), { r.x, r.y });
    };
    const QColor body = sample(place.viewport.maxY() + 4);
    const QColor edge = sample(place.viewport.maxY() - 0.5);
    const QColor inside = sample(place.viewport.maxY() - 11.5);
    EXPECT_LE(std::abs(brightness(edge) - brightness(body)), 4)
        << "the edge is the body's colour: edge " << brightness(edge) << ", body " << brightness(body);
    EXPECT_GE(brightness(inside) - brightness(edge), 8)
        << "the plate shows toward the inside: inside " << brightness(inside) << ", edge " << brightness(edge);
}

namespace {

// A power-supply tree like /sys/class/power_supply, which the program reads through
// TARNLIGHT_POWER_SUPPLY_DIR.
class PowerTree {
public:
    PowerTree()
    {
        std::filesystem::create_directories(root() + "/BAT0");
        setenv("TARNLIGHT_POWER_SUPPLY_DIR", root().c_str(), 1);
    }

    static std::string root() { return ProgramFixture::home() + "/power_supply"; }

    void mains(bool online)
    {
        std::filesystem::create_directories(root() + "/AC");
        write("AC/type", "Mains");
        write("AC/online", online ? "1" : "0");
    }

    void battery(int percent, const std::string& status)
    {
        write("BAT0/type", "Battery");
        write("BAT0/present", "1");
        write("BAT0/scope", "System");
        write("BAT0/capacity", std::to_string(percent));
        write("BAT0/status", status);
    }

private:
    static void write(const std::string& file, const std::string& text)
    {
        std::ofstream(root() + "/" + file, std::ios::trunc) << text << "\n";
    }
};

bool batteryAt(IslandController& c, double fraction)
{
    const std::optional<BatteryStatus>& b = c.readings().battery();
    return b && std::abs(b->fraction - fraction) < 1e-9;
}

struct HeldCase {
    const char* name;
    bool mains;
    const char* status;
    bool sounds; // whether the fall from 21 % to 20 % raises the low-battery alert
};

void PrintTo(const HeldCase& h, std::ostream* os)
{
    *os << h.name;
}

class ProgramBatteryHeld : public testing::TestWithParam<HeldCase> { };

} // namespace

// A laptop held at a charge limit reports "Not charging" with mains online: the island reads it as not
// charging (no bolt, no "Charging", no time to full) and keeps the low-battery alert quiet while mains
// is online; the same fall on the battery alone raises it.
TEST_P(ProgramBatteryHeld, ReadsTheBatteryAndKeepsTheAlertToARunningDownBattery)
{
    const HeldCase& h = GetParam();
    PowerTree tree;
    tree.mains(h.mains);
    tree.battery(21, h.status);
    ProgramFixture program;
    IslandController& c = program.island();
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return batteryAt(c, 0.21); })) << "no battery reading";
    EXPECT_FALSE(c.readings().battery()->charging);
    EXPECT_FALSE(c.readings().batteryTimes().toFull);

    tree.battery(20, h.status);
    // The 30-second refresh, now.
    c.refreshBattery();
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return batteryAt(c, 0.20); })) << "the refresh read nothing";
    ProgramFixture::turn(100);
    EXPECT_FALSE(c.readings().battery()->charging);
    EXPECT_EQ(ProgramFixture::logHas("sound battery [20%]"), h.sounds);
}

INSTANTIATE_TEST_SUITE_P(Table, ProgramBatteryHeld,
    testing::Values(HeldCase { "HeldAtALimitOnMains", true, "Not charging", false },
        HeldCase { "RunningDownOnTheBattery", false, "Discharging", true }),
    [](const testing::TestParamInfo<HeldCase>& info) { return info.param.name; });

namespace {

struct HeldCardCase {
    const char* name;
    AppLanguage language;
    const char* size; // as the layout stores it
};

void PrintTo(const HeldCardCase& h, std::ostream* os)
{
    *os << h.name;
}

class ProgramBatteryHeldCard : public testing::TestWithParam<HeldCardCase> { };

void writeText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

} // namespace

// The battery card of a laptop held at a charge limit on mains says so in each of its layouts, and
// never that the machine runs on its battery with a time left; each text stays inside the card.
TEST_P(ProgramBatteryHeldCard, SaysNotChargingOnPower)
{
    const HeldCardCase& h = GetParam();
    PowerTree tree;
    tree.mains(true);
    tree.battery(80, "Not charging");
    writeText(ProgramFixture::home() + "/share/Brightmoor/layout.json",
        std::string(R"({"version":2,"left":[],"right":[],"body":["battery"],"sizes":{"battery":")") + h.size
            + R"("},"cells":{"battery":[0,0]}})");
    writeText(ProgramFixture::configFolder() + "/defaults.json",
        R"({"layoutAddedWeChat":true,"layoutAddedMusic":true,"layoutAddedStickies":true})");
    Prefs::shared().setLanguage(h.language);
    ProgramFixture program;
    IslandController& c = program.island();
    ASSERT_TRUE(program.openIsland());
    ASSERT_TRUE(ProgramFixture::turnUntil([&] {
        return c.layout().context().battery && c.layout().context().battery->heldOnPower;
    })) << "the frame never got the held reading";
    std::optional<PlacedCanvas> placed;
    ASSERT_TRUE(ProgramFixture::turnUntil([&] {
        placed = c.geometry().widgetCanvas(c, WidgetKind::battery, 1);
        return placed.has_value();
    })) << "the battery is not in the island";

    RecordingSurface surface;
    WidgetRegistry::widget(WidgetKind::battery)
        .draw(surface, placed->canvas, Placement::body, placed->size, c.layout().context());
    QStringList texts;
    const RectF card = placed->canvas.rect({ 0, 0, placed->size.width, placed->size.height });
    for (const RecordingSurface::Call& call : surface.callsOf(RecordingSurface::Kind::text)) {
        texts << call.text;
        const double width = measureText(call.text, call.font).width;
        EXPECT_GE(call.bounds.x, card.minX() - 0.5) << call.text.toStdString();
        EXPECT_LE(call.bounds.x + width, card.maxX() + 0.5) << call.text.toStdString() << " runs past the card";
    }
    const QString joined = texts.join(QStringLiteral(" | "));
    EXPECT_TRUE(texts.contains(L(QStringLiteral("未在充电")))) << joined.toStdString();
    EXPECT_FALSE(texts.contains(L(QStringLiteral("使用电池")))) << joined.toStdString();
    EXPECT_FALSE(texts.contains(L(QStringLiteral("还能用")))) << joined.toStdString();
    if (std::string(h.size) == "large") {
        EXPECT_TRUE(texts.contains(L(QStringLiteral("电源")))) << joined.toStdString();
        EXPECT_TRUE(texts.contains(L(QStringLiteral("已接通")))) << joined.toStdString();
        // The row's label and value stand apart on their line.
        std::optional<RecordingSurface::Call> label, value;
        for (const RecordingSurface::Call& call : surface.callsOf(RecordingSurface::Kind::text)) {
            if (call.text == L(QStringLiteral("电源")))
                label = call;
            if (call.text == L(QStringLiteral("已接通")))
                value = call;
        }
        ASSERT_TRUE(label && value);
        EXPECT_LT(label->bounds.x + measureText(label->text, label->font).width, value->bounds.x);
    }

    ProgramFixture::turn(300);
    QDir(QString::fromStdString(testsupport::artefactDir())).mkpath(QStringLiteral("."));
    program.view().grab().toImage().save(QString::fromStdString(testsupport::artefactDir())
        + QStringLiteral("/battery-held-%1.png").arg(QString::fromUtf8(h.name)));
}

INSTANTIATE_TEST_SUITE_P(Table, ProgramBatteryHeldCard,
    testing::Values(HeldCardCase { "SmallEnglish", AppLanguage::en, "small" },
        HeldCardCase { "MediumEnglish", AppLanguage::en, "medium" },
        HeldCardCase { "LargeEnglish", AppLanguage::en, "large" },
        HeldCardCase { "SmallGerman", AppLanguage::de, "small" },
        HeldCardCase { "MediumGerman", AppLanguage::de, "medium" },
        HeldCardCase { "LargeGerman", AppLanguage::de, "large" }),
    [](const testing::TestParamInfo<HeldCardCase>& info) { return info.param.name; });

namespace {

AgentSession grokSession(const std::string& id)
{
    AgentSession session;
    session.id = id;
    session.agent = "grok";
    session.pid = ::getpid();
    session.cwd = ProgramFixture::home() + "/project";
    session.state = SessionState::running;
    session.prompt = "Tidy the parser";
    session.updated = double(QDateTime::currentMSecsSinceEpoch()) / 1000;
    return session;
}

} // namespace

// A Grok session whose row left the list (its session file went) and came back with its log unchanged
// shows its activity again, read from the log at the next request.
TEST(ProgramSmallerFaults, GrokSessionShownAgainHasItsActivity)
{
    const std::string id = "3f6a9c1d-grok-back";
    const AgentSession session = grokSession(id);
    const std::string folder = ProgramFixture::home() + "/home/.grok/sessions/"
        + *GrokSessionLog::encodeFolderName(session.cwd) + "/" + id;
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/updates.jsonl")
        << groktest::updateLine(groktest::toolCall("t1", { { "title", "read_file" } }), groktest::promptMeta("p1"));
    const std::string file = SessionPaths::file(SessionPaths::sessions(), id);
    writeJSON(session, file);

    ProgramFixture program;
    IslandController& c = program.island();
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !c.inspect().sessions().terminals().empty(); }, 30000))
        << "no session row";
    ASSERT_TRUE(program.openIsland());
    GrokSessionLog& log = GrokSessionLog::shared();
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return log.activity(id).has_value(); }, 30000))
        << "the row never got its activity";

    ASSERT_TRUE(std::filesystem::remove(file));
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return c.inspect().sessions().terminals().empty(); }, 30000))
        << "the row stays: " << c.inspect().sessions().terminals().front().title.toStdString() << " rows "
        << c.inspect().sessions().terminals().size() << " in " << SessionPaths::sessions();
    EXPECT_FALSE(log.activity(id));

    writeJSON(grokSession(id), file);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !c.inspect().sessions().terminals().empty(); }, 30000))
        << "no row again";
    // Rows in view ask at most every 5 seconds.
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return log.activity(id).has_value(); }, 30000))
        << "the unchanged log is not read again";
}

// A link from a build script saying it finished or failed reaches the cat widget's "last done" and "last
// error" lines: the intake's own services name the cat widget, with nothing for the program to fill in.
TEST(ProgramSmallerFaults, ALinkNoticeLeavesItsLastJobWithTheCatWidget)
{
    ProgramFixture program;
    program.delegate().openUrls({ QStringLiteral("tarnlight://notify?title=Release%20build&status=done&app=ci") });
    program.delegate().openUrls({ QStringLiteral("tarnlight://notify?title=Nightly%20tests&status=error&app=ci") });
    ASSERT_TRUE(CatWidgetCenter::shared().lastDone().has_value());
    EXPECT_EQ(*CatWidgetCenter::shared().lastDone(), (QStringList { "ci", "Release build" }));
    ASSERT_TRUE(CatWidgetCenter::shared().lastError().has_value());
    EXPECT_EQ(*CatWidgetCenter::shared().lastError(), (QStringList { "ci", "Nightly tests" }));
}
