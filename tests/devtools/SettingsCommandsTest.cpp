/*
 * Runs settings command lines through the dispatcher and checks which preferences, update checks
 * and log lines come of them. The fixture gives DevTools a recording update source and hands it to
 * an island that has no settings controller, so commands for the settings window end at their log
 * line. Lines are parsed and run directly, without a command file or polling. The preference tests
 * compare whole values, so a change to a neighbouring field is noticed as well.
 */
#include "devtools/CommandFile.h"
#include "devtools/DevTools.h"
#include "foundation/IslandBehavior.h"
#include "foundation/ReduceMotion.h"
#include "island/IslandFixture.h"
#include "settings/UpdateSource.h"

#include <gtest/gtest.h>

namespace {

// The application's update checker as the developer tools see it; records the checks asked of it.
class RecordingUpdates final : public UpdateSource {
public:
    // One pair for each call, in call order: userInitiated first, then announce.
    std::vector<std::pair<bool, bool>> checks;
    // status() and skipped() return references, so they need members that live as long as the
    // object. The tests leave both at their defaults.
    UpdateStatus m_status;
    std::optional<QString> m_skipped;
    const UpdateStatus& status() const override { return m_status; }
    const std::optional<QString>& skipped() const override { return m_skipped; }
    void check(bool userInitiated, bool announce) override { checks.push_back({ userInitiated, announce }); }
    void openDownload() override { }
    void skip(const QString&) override { }
    QString localVersion() const override { return QStringLiteral("1.0"); }
};

// An island without a settings controller: its input part is not the program's, so no link reaches one.
class SettingsWords : public ::testing::Test, public IslandFixture {
public:
    std::shared_ptr<RecordingUpdates> updates = std::make_shared<RecordingUpdates>();
    std::shared_ptr<DevTools> tools;
    std::unique_ptr<IslandController> c;

    SettingsWords()
    {
        environment["BRIGHTMOOR_DEBUG"] = "1";
        IslandController::Environment parts = env();
        DevTools::Environment env;
        env.home = dir.file("dev-home");
        env.developerMode = true;
        env.updates = updates;
        tools = std::make_shared<DevTools>(env);
        parts.devtools = tools;
        c = island(parts);
    }

    // The line must not be blank: parse would return no command, and front() needs one.
    void run(const QString& line) { tools->commands().run(*c, CommandFile::parse(line).front()); }
    std::string events()
    {
        return testsupport::readFile(dir.file("dev-home/bright-moor/selftest/events.log")).value_or("");
    }
};

}

TEST_F(SettingsWords, EveryWordIsKnownToTheDispatcher)
{
    // Only the handler table is looked at; no command runs. A word renamed in the dispatcher fails
    // here, but a new word missing from this list goes unnoticed.
    const char* words[] = { "settings", "settings-close", "settings-preview", "settings-appearance", "settings-size",
        "settings-scroll", "settings-widget", "settings-move", "settings-place", "settings-hook",
        "settings-claude-hook", "settings-login", "settings-edits", "settings-shell", "config", "behavior", "lang",
        "provider", "style", "hoverglow", "border", "caton", "reduce-motion", "bg", "bgstrength", "bgblur", "wizard",
        "wizard-test", "wizard-connect", "wizard-appearance", "update-check" };
    for (const char* word : words)
        EXPECT_TRUE(tools->commands().handlers().contains(QString::fromLatin1(word))) << word;
    // The island's own words are still there beside them.
    EXPECT_TRUE(tools->commands().handlers().contains(QStringLiteral("point")));
}

TEST_F(SettingsWords, WithoutASettingsControllerTheWindowWordsOnlyLogTheirLine)
{
    const QString lines[] = { "settings island", "settings-close", "settings-preview hover", "settings-appearance dark",
        "settings-size 900 700", "settings-scroll", "settings-widget clock 1", "settings-move clock -1",
        "settings-place clock left", "settings-hook 1", "settings-claude-hook 1", "settings-login 1",
        "settings-edits always", "settings-shell 1" };
    // Taken as raw text, so any key that is stored changes it. If there is no such file before or
    // after, both sides are empty and equal.
    const std::string before = testsupport::readFile(dir.file("defaults.json")).value_or("");
    for (const QString& line : lines) {
        run(line);
        // The log grows with each line run, so the search is for a whole entry, from "cmd " to its
        // line feed.
        EXPECT_NE(events().find("cmd " + line.toStdString() + "\n"), std::string::npos) << line.toStdString();
    }
    EXPECT_EQ(testsupport::readFile(dir.file("defaults.json")).value_or(""), before) << "nothing was stored";
}

TEST_F(SettingsWords, BadValuesChangeNoPreference)
{
    prefs.setBehavior(IslandBehavior {});
    // The snapshots are taken after a behavior has been stored, so whatever storing or loading
    // adjusts is already in them.
    const IslandBehavior behavior = prefs.behavior();
    const AppLanguage language = prefs.language();
    const ProviderID provider = prefs.provider();
    const IslandStyle style = prefs.style();
    const BackgroundConfig background = prefs.background();
    // The lines mix missing values, unknown names, capitalised names and numbers that
    // CommandFile::number refuses, such as "1,5" and "inf".
    for (const char* line :
        { "behavior speed Fast", "behavior delay soon", "behavior maxh tall", "behavior colour red",
            "behavior reset now", "behavior", "behavior hover", "lang", "lang EN", "provider", "provider Kimi", "style",
            "style Glass", "bg", "bg photo", "bg Image /tmp/x.png", "bgstrength", "bgstrength 1,5", "bgblur inf" }) {
        run(QString::fromLatin1(line));
        // All five preferences are compared after each line, so a line that changes another
        // command's preference is caught and named.
        EXPECT_EQ(prefs.behavior(), behavior) << line;
        EXPECT_EQ(prefs.language(), language) << line;
        EXPECT_EQ(prefs.provider(), provider) << line;
        EXPECT_EQ(prefs.style(), style) << line;
        EXPECT_EQ(prefs.background(), background) << line;
    }
}

TEST_F(SettingsWords, BehaviorWordsFollowTheirRules)
{
    struct Case {
        const char* line;
        // Edits a copy of the starting behavior into the expected one, so a case states only the
        // field its line should change.
        std::function<void(IslandBehavior&)> expect;
    };
    // The hover switch takes "1" as true and "yes" as false rather than refusing it. For the
    // width, "auto" removes the limit where a number sets one.
    const Case cases[] = {
        { "behavior hover 1", [](IslandBehavior& b) { b.hoverExpand = true; } },
        { "behavior hover yes", [](IslandBehavior& b) { b.hoverExpand = false; } },
        { "behavior delay 0.5", [](IslandBehavior& b) { b.hoverDelay = 0.5; } },
        { "behavior click 0", [](IslandBehavior& b) { b.clickExpand = false; } },
        { "behavior speed veryFast", [](IslandBehavior& b) { b.speed = ExpandSpeed::veryFast; } },
        { "behavior maxw 800", [](IslandBehavior& b) { b.maxWidth = 800; } },
        { "behavior maxw auto", [](IslandBehavior& b) { b.maxWidth.reset(); } },
        { "behavior maxh 0.6", [](IslandBehavior& b) { b.maxHeightRatio = 0.6; } },
    };
    for (const Case& c : cases) {
        // Hover opening on: with both off the loader would open on a click anyway.
        IslandBehavior start;
        start.hoverExpand = true;
        // Gives "maxw auto" a limit to remove, and differs from the 800 that "maxw 800" sets.
        start.maxWidth = 900;
        prefs.setBehavior(start);
        // Read back instead of copied from start, so any adjustment the preferences make is in the
        // expected value too.
        IslandBehavior expected = prefs.behavior();
        c.expect(expected);
        run(QString::fromLatin1(c.line));
        EXPECT_EQ(prefs.behavior(), expected) << c.line;
    }
}

TEST_F(SettingsWords, UpdateCheckIsUserInitiatedAndAnnouncesOnlyWithAlert)
{
    run(QStringLiteral("update-check alert"));
    run(QStringLiteral("update-check"));
    // The option is matched by case: "Alert" still starts a check, but one that does not announce
    // its result.
    run(QStringLiteral("update-check Alert"));
    const std::vector<std::pair<bool, bool>> expected { { true, true }, { true, false }, { true, false } };
    EXPECT_EQ(updates->checks, expected);
}

TEST_F(SettingsWords, ReduceMotionIsForcedAndLetGo)
{
    // The override has three states: forced on, forced off and not forced. A word such as "yes" is
    // not "1", so it forces reduced motion off rather than leaving the setting alone.
    run(QStringLiteral("reduce-motion yes"));
    EXPECT_EQ(ReduceMotion::forced(), false);
    run(QStringLiteral("reduce-motion 1"));
    EXPECT_EQ(ReduceMotion::forced(), true);
    // Comes last for a reason: the override is reached without an object, so it does not go away
    // with the fixture, and a forced value would carry over into later tests in the same process.
    run(QStringLiteral("reduce-motion auto"));
    EXPECT_EQ(ReduceMotion::forced(), std::nullopt);
}
