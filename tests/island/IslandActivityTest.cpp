/*
 * Checks the stored settings of the island's activities and the short text shown when another app
 * comes to the front. The settings tests write raw JSON into a defaults file in a temporary
 * folder, build the preferences over it, then check both the typed values read and what the file's
 * store holds afterwards. The foreground tests drive one activity with fake activations and a
 * hand-moved clock, recording its text at each change. Memory texts depend on the global language,
 * so tests that set it put it back to the system's.
 */
#include "foundation/L10n.h"
#include "island/ForegroundActivity.h"
#include "island/IslandActivityPrefs.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"
#include "ActivityFakes.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace {

// ---- Settings ----

class ActivityPrefsTest : public ::testing::Test {
protected:
    // The defaults file lives inside this folder, so the folder has to be declared first: members
    // are built in order and destroyed in reverse.
    testsupport::TempDir dir;
    UserDefaults defaults { dir.file("defaults.json") };
};

TEST_F(ActivityPrefsTest, PlacementsDecideCustomPlacements)
{
    struct Case {
        const char* name;
        nlohmann::json stored;
        bool custom;
    };
    // A placement counts as custom only for a known kind with a known value other than automatic,
    // and the match is exact, so "Main" does not count. One value of the wrong type spoils the
    // whole dictionary: with agent set to 3, the valid music entry is lost too and the answer is
    // false.
    const std::vector<Case> cases {
        { "only a satellite pomodoro", { { "pomodoro", "satellite" } }, true },
        { "main music", { { "music", "main" } }, true },
        { "only automatic", { { "music", "automatic" }, { "agent", "automatic" } }, false },
        { "unknown values", { { "music", "Main" }, { "agent", "left" } }, false },
        { "unknown kinds", { { "radio", "main" } }, false },
        { "wrong-typed values read as empty", { { "music", "main" }, { "agent", 3 } }, false },
        { "not a dictionary", nlohmann::json::array({ "main" }), false },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        defaults.setValue("island.activity.placements", row.stored);
        IslandActivityPrefs prefs(defaults);
        EXPECT_EQ(prefs.customPlacements(), row.custom);
    }
}

TEST_F(ActivityPrefsTest, SettingAutomaticRemovesTheEntry)
{
    IslandActivityPrefs prefs(defaults);
    // The spy has to be attached before the first setter, because each of the four calls below
    // must be heard, including the two that only remove an entry.
    QSignalSpy spy(&prefs, &IslandActivityPrefs::changed);
    prefs.setPlacement(IslandActivityKind::music, IslandActivityPlacement::main);
    prefs.setPlacement(IslandActivityKind::thinking, IslandActivityPlacement::satellite);
    EXPECT_EQ(defaults.value("island.activity.placements"),
        (nlohmann::json { { "music", "main" }, { "thinking", "satellite" } }));
    EXPECT_EQ(prefs.placement(IslandActivityKind::thinking), IslandActivityPlacement::satellite);
    prefs.setPlacement(IslandActivityKind::music, IslandActivityPlacement::automatic);
    prefs.setPlacement(IslandActivityKind::thinking, IslandActivityPlacement::automatic);
    // Automatic is stored as absence. The key itself stays behind with an empty object once the
    // last entry has gone.
    EXPECT_EQ(defaults.value("island.activity.placements"), nlohmann::json::object());
    EXPECT_FALSE(prefs.customPlacements());
    EXPECT_EQ(spy.count(), 4);
}

TEST_F(ActivityPrefsTest, ForegroundSettingsAreWrittenBackInTheirNormalForm)
{
    struct Case {
        const char* name;
        std::optional<nlohmann::json> seconds;
        std::optional<nlohmann::json> field;
        double readSeconds;
        ForegroundActivityField readField;
    };
    // Seconds are held between 0.5 and 10, so 0.2 reads as 0.5 and 25 as 10. A missing or
    // non-numeric value gives 1, even the string "3". The field falls back to name unless it is
    // exactly "memory".
    const std::vector<Case> cases {
        { "too short", 0.2, "memory", 0.5, ForegroundActivityField::memory },
        { "too long", 25, "Memory", 10, ForegroundActivityField::name },
        { "a string", "3", std::nullopt, 1, ForegroundActivityField::name },
        { "absent", std::nullopt, 7, 1, ForegroundActivityField::name },
        { "in range", 2.5, "name", 2.5, ForegroundActivityField::name },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        for (const auto& [key, value] : { std::pair { "island.activity.seconds", row.seconds },
                 std::pair { "island.activity.field", row.field } }) {
            // Constructing the preferences writes the corrected values back, so each row inherits
            // the store left by the one before. A row without a value must remove the key, or it
            // would test the previous row's result instead of absence.
            if (value)
                defaults.setValue(key, *value);
            else
                defaults.remove(key);
        }
        IslandActivityPrefs prefs(defaults);
        EXPECT_EQ(prefs.foregroundSeconds(), row.readSeconds);
        EXPECT_EQ(prefs.foregroundField(), row.readField);
        // These look at the store and not at the object: reading the preferences is enough to
        // replace a bad entry with its corrected form.
        EXPECT_EQ(defaults.number("island.activity.seconds"), row.readSeconds);
        EXPECT_EQ(defaults.string("island.activity.field"),
            row.readField == ForegroundActivityField::memory ? "memory" : "name");
        EXPECT_EQ(defaults.boolean("island.activity.foreground"), false);
    }
}

TEST(ActivityNames, RawValuesAreExact)
{
    // Raw names are matched whole: a capital letter or a trailing space gives nothing and not a
    // near match.
    EXPECT_EQ(IslandActivityKinds::fromRawValue("pomodoro"), IslandActivityKind::pomodoro);
    EXPECT_EQ(IslandActivityKinds::fromRawValue("Pomodoro"), std::nullopt);
    EXPECT_EQ(IslandActivityPlacements::fromRawValue("satellite"), IslandActivityPlacement::satellite);
    EXPECT_EQ(IslandActivityPlacements::fromRawValue("main "), std::nullopt);
}

// ---- The foreground-app activity ----

class ForegroundActivityTest : public ::testing::Test {
protected:
    // Both the activity and the fake scheduler read this one variable, so a deadline and the time
    // it is compared with cannot drift apart.
    double now = 100;
    std::shared_ptr<FakeActivations> source = std::make_shared<FakeActivations>();
    std::shared_ptr<FakeScheduler> scheduler = std::make_shared<FakeScheduler>();
    std::map<std::int32_t, std::uint64_t> memory;
    std::unique_ptr<ForegroundActivity> activity;
    std::vector<std::optional<QString>> seen;

    // The texts expected below come from different fields: a is announced as "Alpha", its third,
    // and b as "beta", its fourth. The process id of own equals the ownPid given to the activity,
    // and panel differs from the others in its false flag.
    const RunningApp a { 11, true, "Alpha", "alpha" };
    const RunningApp b { 22, true, "", "beta" };
    const RunningApp own { 99, true, "tarnlight", "tarnlight" };
    const RunningApp panel { 33, false, "Panel", "panel" };

    void SetUp() override
    {
        L10n::set(AppLanguage::en);
        scheduler->clock = &now;
        ForegroundActivity::Environment env;
        env.source = source;
        env.scheduler = scheduler;
        env.uptime = [this] { return now; };
        env.ownPid = 99;
        // A process without an entry in the map stands for one whose memory cannot be read.
        env.residentBytes = [this](std::int32_t pid) -> std::optional<std::uint64_t> {
            auto it = memory.find(pid);
            return it == memory.end() ? std::nullopt : std::optional(it->second);
        };
        activity = std::make_unique<ForegroundActivity>(env);
        // Each change stores the text as it is at that moment, with nullopt for a cleared one, so
        // both the order and the number of changes can be checked.
        activity->onChange = [this] { seen.push_back(activity->text()); };
    }
    void TearDown() override { L10n::set(AppLanguage::system); }

    // Time moves before the due tasks run, so a task that asks for the time sees the new one.
    void advance(double seconds)
    {
        now += seconds;
        scheduler->runDue();
    }
};

TEST_F(ForegroundActivityTest, SwitchingShowsEachAppForItsSeconds)
{
    // The app already in front when the activity is enabled is only the starting point for the
    // first comparison.
    source->front = a;
    activity->configure(true, ForegroundActivityField::name, 1);
    EXPECT_TRUE(seen.empty()) << "enabling shows nothing";
    source->activate(b);
    source->activate(a);
    EXPECT_EQ(seen, (std::vector<std::optional<QString>> { "beta", "Alpha" }));
    source->activate(a);
    EXPECT_EQ(seen.size(), 2u) << "the same app again";
    // Alpha appeared at 100 for one second. At 100.99 it still stands, and at 101.01 its end has
    // run and added the third change.
    advance(0.99);
    EXPECT_EQ(activity->text(), "Alpha");
    advance(0.02);
    EXPECT_EQ(activity->text(), std::nullopt);
    EXPECT_EQ(seen.size(), 3u);
    // Rapid switching leaves one pending end.
    source->activate(b);
    source->activate(a);
    source->activate(b);
    EXPECT_EQ(scheduler->tasks.size(), 1u);
}

TEST_F(ForegroundActivityTest, ThisProgramAndAccessoryWindowsAreRememberedNotShown)
{
    // With a in front at the start, activating it again would show nothing if own and panel had
    // been ignored entirely.
    source->front = a;
    activity->configure(true, ForegroundActivityField::name, 1);
    source->activate(own);
    source->activate(panel);
    EXPECT_TRUE(seen.empty());
    // The panel was the last one seen, so A counts as a switch.
    source->activate(a);
    EXPECT_EQ(activity->text(), "Alpha");
}

TEST_F(ForegroundActivityTest, ShorterSecondsEndTheTextAtOnce)
{
    activity->configure(true, ForegroundActivityField::name, 5);
    source->activate(a);
    // The text began at 100 with its end due at 105. At 102 the limit becomes one second, which
    // already passed at 101, so the text goes during configure and the old end is withdrawn.
    advance(2);
    activity->configure(true, ForegroundActivityField::name, 1);
    EXPECT_EQ(activity->text(), std::nullopt);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_TRUE(scheduler->tasks.empty());
}

TEST_F(ForegroundActivityTest, DisablingClearsOnceAndALateExpiryIsSilent)
{
    activity->configure(true, ForegroundActivityField::name, 3);
    source->activate(a);
    std::vector<std::function<void()>> pending;
    // The callbacks are copied out first because disabling may take them off the scheduler, and
    // the test wants to run them after that.
    for (auto& [id, task] : scheduler->tasks)
        pending.push_back(task.second);
    activity->configure(false, ForegroundActivityField::name, 3);
    EXPECT_EQ(seen, (std::vector<std::optional<QString>> { "Alpha", std::nullopt }));
    EXPECT_EQ(source->stops, 1);
    // An expiry that fires anyway after the clearing changes nothing.
    for (auto& task : pending)
        task();
    EXPECT_EQ(seen.size(), 2u);
    activity->configure(false, ForegroundActivityField::name, 3);
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(ForegroundActivityTest, MemoryShowsTheResidentSizeOrADash)
{
    // 12,897,485 divided by 1,048,576 is 12.30, shown with one decimal.
    memory[11] = 12'897'485; // 12.3 MB
    activity->configure(true, ForegroundActivityField::memory, 2);
    source->activate(a);
    EXPECT_EQ(activity->text(), "12.3 MB");
    source->activate(b);
    EXPECT_EQ(activity->text(), "–") << "a process whose memory cannot be read";
}

TEST(ForegroundMemoryText, FollowsTheLocale)
{
    struct Case {
        AppLanguage language;
        std::uint64_t bytes;
        const char* text;
    };
    // Units step by 1024, and the largest one that gives at least 1 is used: 1023 × 1024 bytes is
    // still KB. Megabytes carry one decimal and gigabytes two, and the separators swap between
    // English and German.
    const std::vector<Case> cases {
        { AppLanguage::en, 1023ull * 1024, "1,023 KB" },
        { AppLanguage::de, 1023ull * 1024, "1.023 KB" },
        { AppLanguage::en, 12'897'485, "12.3 MB" },
        { AppLanguage::de, 12'897'485, "12,3 MB" },
        { AppLanguage::en, 1'320'702'444, "1.23 GB" },
        { AppLanguage::de, 1'320'702'444, "1,23 GB" },
    };
    for (const Case& row : cases) {
        L10n::set(row.language);
        EXPECT_EQ(ForegroundActivity::memoryText(row.bytes), QString::fromUtf8(row.text));
    }
    L10n::set(AppLanguage::system);
}

TEST(ForegroundMemoryText, ReadsThisProcessAndRefusesTheImpossible)
{
    std::optional<std::uint64_t> own = ForegroundActivity::procResidentBytes(getpid());
    ASSERT_TRUE(own);
    EXPECT_GT(*own, 1024u * 1024);
    // Zero and negative numbers name no single process, and 0x7ffffff0 lies far above the ids
    // Linux hands out, so each must give no value and not a size of 0.
    EXPECT_FALSE(ForegroundActivity::procResidentBytes(0));
    EXPECT_FALSE(ForegroundActivity::procResidentBytes(-5));
    EXPECT_FALSE(ForegroundActivity::procResidentBytes(0x7ffffff0));
}

}
