// The quota readings in the running program: Claude Code's status-line record in the data folder and a
// rate-limit event in a Codex rollout reach the band, the reset widget and the closed island of every
// screen; and a running pomodoro block keeps an idle island shown.

#include "app/ProgramIsland.h"
#include "foundation/DisplayText.h"
#include "foundation/L10n.h"
#include "foundation/SystemFont.h"
#include "foundation/TextMeasure.h"
#include "island/IslandLayout.h"
#include "island/IslandBand.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandInput.h"
#include "island/IslandPanel.h"
#include "island/IslandView.h"
#include "platform/UserDefaults.h"
#include "program/ProgramFixture.h"
#include "quota/ResetWidget.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/WidgetStore.h"
#include "widgets/pomodoro/Pomodoro.h"

#include <QDateTime>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <ostream>

namespace {

namespace fs = std::filesystem;

// The user's home inside the private home.
std::string userHome()
{
    return std::getenv("HOME");
}

double nowSeconds()
{
    return QDateTime::currentMSecsSinceEpoch() / 1000.0;
}

void write(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// An agent's command on the user's own bin folder, as its installer leaves it. It answers nothing, so a
// live read fails at once and the readers fall back to the agent's own files.
void installTool(const std::string& name)
{
    const std::string path = userHome() + "/.local/bin/" + name;
    write(path, "#!/bin/sh\nexit 1\n");
    fs::permissions(path, fs::perms::owner_all);
}

// Claude Code runs our status line; the record it left is the status line's: the capture time and the
// rate limits Claude Code handed it.
void claudeRecord(const std::string& text)
{
    installTool("claude");
    write(userHome() + "/.claude/settings.json",
        R"({"statusLine":{"type":"command","command":"~/.local/libexec/tarnlight/tarnlight-statusline"}})");
    write(ProgramFixture::dataFolder() + "/providers/claude.json", text);
}

std::string claudeLimits(double capturedAt, double weekUsed)
{
    const double now = nowSeconds();
    nlohmann::json record = { { "captured_at", capturedAt },
        { "rate_limits",
            { { "five_hour", { { "used_percentage", 23.5 }, { "resets_at", now + 3 * 3600 } } },
                { "seven_day", { { "used_percentage", weekUsed }, { "resets_at", now + 4 * 86400 } } } } } };
    return record.dump(2) + "\n";
}

// A Codex rollout whose last token count carries the rate limits, as Codex writes its session logs.
void codexRollout(double fiveHourUsed, double weekUsed)
{
    installTool("codex");
    const double now = nowSeconds();
    const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    auto window = [](double used, int minutes, double reset) {
        return nlohmann::json { { "used_percent", used }, { "window_minutes", minutes }, { "resets_at", reset } };
    };
    nlohmann::json meta = { { "timestamp", stamp.toStdString() }, { "type", "session_meta" },
        { "payload", { { "id", "0199a1b2-0000-7000-8000-000000000001" }, { "cwd", "/tmp" }, { "source", "cli" } } } };
    nlohmann::json count = { { "timestamp", stamp.toStdString() }, { "type", "event_msg" },
        { "payload",
            { { "type", "token_count" }, { "info", nullptr },
                { "rate_limits",
                    { { "primary", window(fiveHourUsed, 300, now + 2 * 3600) },
                        { "secondary", window(weekUsed, 10080, now + 5 * 86400) } } } } } };
    write(userHome() + "/.codex/sessions/2026/01/02/rollout-2026-01-02T10-00-00-0199a1b2.jsonl",
        meta.dump() + "\n" + count.dump() + "\n");
}

// The user follows Claude first, then Codex, with the cat off so the closed island shows the percent.
void followClaudeAndCodex()
{
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setString("quotaProvider", "claude");
    defaults.setStrings("quotaProviders", { "claude", "codex" });
    defaults.setBool("petCat", false);
}

IslandBand& bandOf(IslandController& c)
{
    return c.band();
}

std::vector<QString> bandNames(IslandController& c)
{
    std::vector<QString> names;
    for (const IslandBand::BandQuota& q : bandOf(c).bandQuotas(c))
        names.push_back(q.name);
    return names;
}

bool hasPrefix(const std::vector<QString>& names, const QString& prefix)
{
    return std::any_of(names.begin(), names.end(), [&](const QString& n) { return n.startsWith(prefix); });
}

std::vector<ResetWidget::Reset> resets(IslandController& c)
{
    return dynamic_cast<ResetWidget&>(WidgetRegistry::widget(WidgetKind::reset)).resets(c.layout().context());
}

const QuotaReading* line(IslandController& c, ProviderID provider)
{
    for (const QuotaReading& reading : c.layout().context().quotaLines)
        if (reading.provider == provider)
            return &reading;
    return nullptr;
}

// Turns the program until Claude's and Codex's readings are both in the frame's quota lines.
bool bothReadingsReachTheFrame(IslandController& c)
{
    return ProgramFixture::turnUntil(
        [&] {
            const QuotaReading* claude = line(c, ProviderID::claude);
            const QuotaReading* codex = line(c, ProviderID::codex);
            return claude && claude->snapshot && codex && codex->snapshot;
        },
        30000);
}

} // namespace

TEST(ProgramQuota, ClaudeAndCodexReachTheBandAndTheResetWidget)
{
    followClaudeAndCodex();
    claudeRecord(claudeLimits(nowSeconds() - 60, 41.2));
    codexRollout(12, 64);

    ProgramFixture program;
    IslandController& c = program.island();
    ASSERT_TRUE(bothReadingsReachTheFrame(c)) << "both providers' readings reach the frame";
    ASSERT_EQ(c.layout().context().quotaLines.size(), 2u);
    EXPECT_EQ(c.layout().context().quotaLines[0].provider, ProviderID::claude) << "in the user's order";
    EXPECT_DOUBLE_EQ(line(c, ProviderID::claude)->snapshot->percentExact, 41.2);
    EXPECT_FALSE(line(c, ProviderID::claude)->stale);
    EXPECT_DOUBLE_EQ(line(c, ProviderID::codex)->snapshot->percentExact, 64);

    // The band's quota module cycles every window of both.
    const std::vector<QString> names = bandNames(c);
    EXPECT_EQ(names.size(), 4u);
    EXPECT_TRUE(hasPrefix(names, QStringLiteral("Claude"))) << names.size();
    EXPECT_TRUE(hasPrefix(names, QStringLiteral("Codex"))) << names.size();

    // The reset widget names the real providers, soonest first: Codex's five hours, then Claude's.
    const std::vector<ResetWidget::Reset> list = resets(c);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].agent, QStringLiteral("Codex"));
    EXPECT_EQ(list[1].agent, QStringLiteral("Claude"));
    for (const ResetWidget::Reset& reset : list)
        EXPECT_NE(reset.agent, QStringLiteral("Grok"));
}

// The frame's quota lines are kept between frames; each thing they are built from still reaches the next
// frame: a client's new reading, and a provider list written to the defaults.
TEST(ProgramQuota, ANewReadingAndANewProviderListReachTheFramesLines)
{
    followClaudeAndCodex();
    claudeRecord(claudeLimits(nowSeconds() - 60, 41.2));
    codexRollout(12, 64);

    ProgramFixture program;
    IslandController& c = program.island();
    ASSERT_TRUE(bothReadingsReachTheFrame(c));

    // Claude's record changes and its client reads it again.
    claudeRecord(claudeLimits(nowSeconds() - 30, 57.5));
    c.services().quota->refresh();
    EXPECT_TRUE(ProgramFixture::turnUntil(
        [&] {
            const QuotaReading* claude = line(c, ProviderID::claude);
            return claude && claude->snapshot && claude->snapshot->percentExact == 57.5;
        },
        30000))
        << "the new reading reaches the frame";

    // The user follows Codex alone.
    UserDefaults::standard().setStrings("quotaProviders", { "codex" });
    EXPECT_TRUE(ProgramFixture::turnUntil(
        [&] {
            return c.layout().context().quotaLines.size() == 1 && c.layout().context().quotaLines[0].provider == ProviderID::codex;
        },
        30000))
        << "the written list reaches the frame";
}

// A reading comes every minute or so, changed or not. What it changes shows inside the island, so it
// marks where the island paints, never the whole panel, which spans the screen's width.
TEST(ProgramQuota, AReadingRepaintsTheIslandNotTheWholePanel)
{
    // No provider followed: Grok's reader answers at once when it finds no login, as here.
    ProgramFixture program;
    IslandController& c = program.island();
    IslandView& view = program.view();
    ASSERT_TRUE(c.services().quota);
    ASSERT_EQ(c.services().quota->provider(), ProviderID::grok);
    ProgramFixture::turn(1000);
    RectF island;
    for (const RectF& r : c.geometry().paintAreas(c))
        island = island.isEmpty() ? r : island.united(r);
    ASSERT_FALSE(island.isEmpty());
    ASSERT_LT(island.width, view.bounds().width / 2) << "the panel is not wider than the island";

    view.forgetRequests();
    c.services().quota->refresh();
    ASSERT_GT(view.requestCount(), 0) << "the reading marked nothing";
    const RectF asked = view.requestedArea();
    EXPECT_EQ(asked.united(island), island) << "marked beyond the island: " << asked.x << "," << asked.y << " "
                                            << asked.width << " x " << asked.height;
}

// A record that cannot be read leaves its provider's line empty; the other provider still shows, and
// nothing of the bad record is shown as a reading.
struct BadRecord {
    const char* name;
    std::string text;
};

void PrintTo(const BadRecord& record, std::ostream* out)
{
    *out << record.name;
}

class ProgramQuotaBadRecord : public ::testing::TestWithParam<BadRecord> { };

TEST_P(ProgramQuotaBadRecord, LeavesClaudesLineEmptyAndCodexShown)
{
    followClaudeAndCodex();
    claudeRecord(GetParam().text);
    codexRollout(12, 64);

    ProgramFixture program;
    IslandController& c = program.island();
    ASSERT_TRUE(ProgramFixture::turnUntil(
        [&] {
            const QuotaReading* codex = line(c, ProviderID::codex);
            const QuotaReading* claude = line(c, ProviderID::claude);
            return codex && codex->snapshot && claude && claude->state.kind() != QuotaState::Kind::loading;
        },
        30000));
    const QuotaReading* claude = line(c, ProviderID::claude);
    ASSERT_TRUE(claude);
    EXPECT_FALSE(claude->snapshot);
    EXPECT_FALSE(claude->note.isEmpty()) << "the line says why it is empty";

    const std::vector<QString> names = bandNames(c);
    EXPECT_FALSE(hasPrefix(names, QStringLiteral("Claude")));
    EXPECT_TRUE(hasPrefix(names, QStringLiteral("Codex")));
    for (const ResetWidget::Reset& reset : resets(c))
        EXPECT_EQ(reset.agent, QStringLiteral("Codex"));
}

INSTANTIATE_TEST_SUITE_P(Records, ProgramQuotaBadRecord,
    ::testing::Values(BadRecord { "Truncated", R"({"captured_at": 17, "rate_limits": {"seven_day": {"used_)" },
        BadRecord { "NotAnObject", "[1, 2, 3]\n" }, BadRecord { "Binary", std::string("\x00\xff\xfe{", 4) },
        BadRecord { "PercentNoNumberHolds",
            R"({"captured_at": 17, "rate_limits": {"seven_day": {"used_percentage": 1e300}}})" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramQuota, AFurtherIslandIsAsWideAsThePercentItDraws)
{
    followClaudeAndCodex();
    // Seven hours old: the percent carries the "outdated" tag, which widens the closed island.
    claudeRecord(claudeLimits(nowSeconds() - 7 * 3600, 41.2));

    ProgramFixture program;
    IslandController& c = program.island();
    ASSERT_TRUE(ProgramFixture::turnUntil(
        [&] {
            const QuotaReading* claude = line(c, ProviderID::claude);
            return claude && claude->snapshot && c.services().quota->stale();
        },
        30000));

    // As the program mounts an island on a second screen.
    std::shared_ptr<IslandController> further = program.furtherIsland();
    IslandController* second = further.get();
    ProgramFixture::turn(300);

    // What the closed island draws right of the notch: the percent and the tag after it.
    const QString percent = quotaPercentText(41.2);
    const double drawn = measureText(percent, systemFont(13)).width + 8 + 10
        + measureText(L(QStringLiteral("未更新")), systemFont(10)).width + 4;
    const double dash = measureText(QStringLiteral("—"), systemFont(13)).width + 8 + 10
        + measureText(L(QStringLiteral("未更新")), systemFont(10)).width + 4;
    ASSERT_GT(std::max(drawn, 56.0), std::max(dash, 56.0)) << "the case tells the two widths apart";

    // The further island takes its width on its own frames, which come late on a busy machine.
    auto fits = [&](IslandController& island) {
        return island.geometry().collapsedRect(island).maxX() - IslandGeometry::hole(island).maxX() + 0.5
            >= drawn;
    };
    ProgramFixture::turnUntil([&] {
        return fits(c) && fits(*second)
            && second->geometry().collapsedRect(*second).width == c.geometry().collapsedRect(c).width;
    });
    for (IslandController* island : { &c, second }) {
        SCOPED_TRACE(island == &c ? "primary" : "further");
        RectF closed = island->geometry().collapsedRect(*island);
        RectF hole = IslandGeometry::hole(*island);
        EXPECT_GE(closed.maxX() - hole.maxX() + 0.5, drawn) << "the percent fits inside the island";
    }
    EXPECT_DOUBLE_EQ(
        second->geometry().collapsedRect(*second).width, c.geometry().collapsedRect(c).width);
}

// With "hide when idle" on, a running focus block counts as activity; without one the island hides.
struct IdleCase {
    const char* name;
    bool block;
    bool shown;
};

void PrintTo(const IdleCase& idle, std::ostream* out)
{
    *out << idle.name;
}

class ProgramPomodoroIdle : public ::testing::TestWithParam<IdleCase> { };

TEST_P(ProgramPomodoroIdle, ARunningBlockKeepsTheIslandShown)
{
    if (GetParam().block) {
        // A focus block the program left running, as the pomodoro keeps it across a restart.
        PomodoroFile file;
        file.phase = PomodoroPhase::focus;
        file.blockLength = 25 * 60;
        file.endAt = nowSeconds() + 20 * 60;
        file.day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        WidgetStore::save(file, Pomodoro::fileName);
    }
    UserDefaults::standard().setBool("island.hideWhenIdle", true);

    ProgramFixture program;
    IslandController& c = program.island();
    if (GetParam().shown) {
        // Idle hiding starts 3 s after the last interaction and is checked every 0.4 s.
        ProgramFixture::turn(5000);
        EXPECT_TRUE(c.window()->isVisible());
    } else {
        EXPECT_TRUE(ProgramFixture::turnUntil([&] { return !c.window()->isVisible(); }, 30000));
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, ProgramPomodoroIdle,
    ::testing::Values(IdleCase { "FocusBlockRunning", true, true }, IdleCase { "NoBlock", false, false }),
    [](const auto& info) { return std::string(info.param.name); });
