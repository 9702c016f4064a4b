// The settings and configuration words of the self-test command file, run by the program in developer
// mode: each reaches the real settings window, the stored preferences or the approval file.

#include "app/AppDelegate.h"
#include "app/UpdateChecker.h"
#include "foundation/IslandBehavior.h"
#include "foundation/Prefs.h"
#include "foundation/ReduceMotion.h"
#include "island/IslandController.h"
#include "island/IslandNotices.h"
#include "island/IslandServices.h"
#include "platform/DesktopEntries.h"
#include "platform/UserDefaults.h"
#include "program/ProgramFixture.h"
#include "quota/TokenSeries.h"
#include "records/ApprovalConfig.h"
#include "sessions/SessionStore.h"
#include "settings/ControlledSettingsModel.h"
#include "settings/OnboardWizardController.h"
#include "settings/OnboardWizardModel.h"
#include "settings/SettingsController.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsWindow.h"
#include "settings/StatsModel.h"
#include "support/TempDir.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetKind.h"

#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// Both sides meet in this folder: run() puts cmd.txt here for the program to take, and reads the
// program's answers back from events.log.
std::string selftest()
{
    return ProgramFixture::home() + "/home/bright-moor/selftest";
}

// Developer mode must be on before the program starts: the island reads it once.
class SettingsCommands : public ::testing::Test {
protected:
    // GoogleTest calls this once, before it builds the first fixture object. SetUp() would come
    // too late, as the program member is already constructed by then. The last argument makes
    // setenv replace a value the environment already has.
    static void SetUpTestSuite() { setenv("BRIGHTMOOR_DEBUG", "1", 1); }

    // Sends a batch as a script does (written beside the file, then renamed into place) and waits until
    // the program has logged its last line.
    bool run(const std::string& lines)
    {
        // The temporary file sits in the same folder, so the rename stays within one file system
        // and cmd.txt appears whole, never half written.
        const std::string temp = selftest() + "/.cmd.tmp";
        // The stream is a temporary object, flushed and closed at the end of this statement, so
        // the full text is on disk before the rename. The added newline ends the last line, so
        // callers pass their text without one.
        std::ofstream(temp, std::ios::binary) << lines << '\n';
        std::rename(temp.c_str(), (selftest() + "/cmd.txt").c_str());
        // With "settings island\nsettings-size 880 600" this gives "settings-size 880 600"; a
        // batch of one line is taken whole. A text that itself ended in a newline would give an
        // empty last line.
        const std::string last = lines.substr(lines.rfind('\n') == std::string::npos ? 0 : lines.rfind('\n') + 1);
        return ProgramFixture::turnUntil([&] {
            // A log that does not exist yet reads as empty text, which only keeps the wait going.
            const std::string events = testsupport::readFile(selftest() + "/events.log").value_or("");
            // The closing newline is part of the search, so that waiting for "settings-hook" is
            // not satisfied by an earlier "cmd settings-hook 1".
            return !std::filesystem::exists(selftest() + "/cmd.txt")
                && events.find("cmd " + last + "\n") != std::string::npos;
        });
    }

    // Reaches through the controller's model to the one it wraps, which the tests compare against.
    // The cast is to a reference: were the controller to hold another kind of model, it would
    // throw std::bad_cast and fail the test.
    SettingsModel& model() { return dynamic_cast<ControlledSettingsModel&>(program.settings().model()).model(); }

    // Reads the layout afresh on each call, so it can be asked again after each command. It is
    // false for a widget that is off and equally for one placed elsewhere, such as on the left.
    bool inBody(WidgetKind kind)
    {
        const std::vector<WidgetKind>& body = model().layout().body;
        return std::find(body.begin(), body.end(), kind) != body.end();
    }

    // GoogleTest makes a new fixture object for each test, so each test has its own
    // ProgramFixture, built before the test's body runs.
    ProgramFixture program;
};

}

// A scroll request right after a page switch in the same file reaches the page switched to, once it is
// laid out, on every tab; and back at the top the same way.
TEST_F(SettingsCommands, AScrollAfterAPageSwitchInTheSameFileScrollsThatPage)
{
    SettingsController& settings = program.settings();
    ASSERT_TRUE(run("settings island\nsettings-size 880 600"));
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return settings.surface().windowVisible(); }));
    // The scroll bars are looked up in the real window, so the surface must be a SettingsWindow;
    // for any other kind the cast gives null and the next line ends the test.
    auto* window = dynamic_cast<SettingsWindow*>(&settings.surface());
    ASSERT_TRUE(window);
    // The shown page's bar: the scroll area on screen that has anything to scroll.
    auto pageBar = [&]() -> QScrollBar* {
        // The search goes through all descendants, including the pages not on show, so visibility
        // picks out the current page. A maximum of 0 means that the content fits and there is
        // nothing to scroll.
        for (QScrollArea* area : window->window()->findChildren<QScrollArea*>())
            if (area->isVisible() && area->verticalScrollBar()->maximum() > 0)
                return area->verticalScrollBar();
        return nullptr;
    };
    // "sound" comes first and last, so that page is tried again after others have been shown in
    // between.
    for (const char* pane : { "sound", "general", "island", "sound" }) {
        SCOPED_TRACE(pane);
        ASSERT_TRUE(run(std::string("settings ") + pane + "\nsettings-scroll bottom"));
        // The bar is looked up on each turn because the page switch changes which one is visible.
        // The request must also be gone from the model: a bar at its end with the request still
        // pending does not count.
        EXPECT_TRUE(ProgramFixture::turnUntil([&] {
            QScrollBar* bar = pageBar();
            return bar && bar->value() == bar->maximum() && !model().scrollRequest();
        })) << "the page switched to stayed where it was";
        ASSERT_TRUE(run("settings providers\nsettings-scroll"));
        EXPECT_TRUE(ProgramFixture::turnUntil([&] {
            // Having no bar passes here: a page that fits its window is at its top anyway. For the
            // scroll to the bottom above, a missing bar fails instead.
            QScrollBar* bar = pageBar();
            return (!bar || bar->value() == 0) && !model().scrollRequest();
        }));
    }
}

// The steps build on each other and their order matters: the window must be shown before it can be
// sized, the clock must be back in the body before it is moved, and the reopening at the end
// relies on the page left on show.
TEST_F(SettingsCommands, OpenTheWindowOnItsPaneAndDriveItsModel)
{
    SettingsController& settings = program.settings();
    // Before the window was first shown, sizing it does nothing.
    ASSERT_TRUE(run("settings-size 1000 700"));
    EXPECT_FALSE(settings.surface().windowVisible());

    ASSERT_TRUE(run("settings island"));
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return settings.surface().windowVisible(); }));
    EXPECT_EQ(model().pane(), SettingsPane::island);

    // A pane written with a capital letter is no pane: the window stays on the page it shows.
    ASSERT_TRUE(run("settings Appearance"));
    EXPECT_EQ(model().pane(), SettingsPane::island);

    ASSERT_TRUE(run("settings-size 500 400"));
    // The result of the wait is not checked, because the comparison after it fails in the same
    // case and also prints the size found.
    ProgramFixture::turnUntil([&] { return settings.surface().windowFrame().size() == QSize(880, 600); });
    EXPECT_EQ(settings.surface().windowFrame().size(), QSize(880, 600)) << "the controller's least size";
    ASSERT_TRUE(run("settings-size 900 tall"));
    // 900 alone would be a valid width above the least of 880, so the unchanged size shows that
    // one bad word voids the whole command, not just the height.
    EXPECT_EQ(settings.surface().windowFrame().size(), QSize(880, 600)) << "a word that is no number";

    // The shown page takes the scroll request and scrolls to its end or back to its top.
    auto* window = dynamic_cast<SettingsWindow*>(&settings.surface());
    ASSERT_TRUE(window);
    auto pageBar = [&]() -> QScrollBar* {
        for (QScrollArea* area : window->window()->findChildren<QScrollArea*>())
            if (area->isVisible() && area->verticalScrollBar()->maximum() > 0)
                return area->verticalScrollBar();
        return nullptr;
    };
    // The lambdas below use pageBar() without a null check, so the page must first be laid out and
    // have something to scroll.
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return pageBar() != nullptr; }));
    ASSERT_TRUE(run("settings-scroll bottom"));
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return pageBar()->value() == pageBar()->maximum(); }));
    ASSERT_TRUE(run("settings-scroll"));
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return pageBar()->value() == 0; }));
    ASSERT_TRUE(run("settings-preview expanded"));
    EXPECT_EQ(model().previewState(), IslandPreviewState::expanded);
    // The capitalised word names no state. The preview is expanded beforehand, so this shows that
    // an unknown word leaves the state alone and does not reset it.
    ASSERT_TRUE(run("settings-preview Expanded"));
    EXPECT_EQ(model().previewState(), IslandPreviewState::expanded);

    // Taken out first and then put in, so that each check sees a change whatever the default
    // layout holds for the clock.
    ASSERT_TRUE(run("settings-widget clock 0"));
    EXPECT_FALSE(inBody(WidgetKind::clock));
    ASSERT_TRUE(run("settings-widget clock 1"));
    EXPECT_TRUE(inBody(WidgetKind::clock));
    ASSERT_TRUE(run("settings-place clock left"));
    const std::vector<WidgetKind>& left = model().layout().left;
    EXPECT_NE(std::find(left.begin(), left.end(), WidgetKind::clock), left.end());
    // The clock is on the left at this point, so an unknown place that fell back to the body would
    // show up here.
    ASSERT_TRUE(run("settings-place clock middle"));
    EXPECT_FALSE(inBody(WidgetKind::clock)) << "an unknown place moves nothing";
    ASSERT_TRUE(run("settings-place clock body"));
    ASSERT_TRUE(inBody(WidgetKind::clock));

    // Moving one place up in the body order swaps it with the widget before it.
    const std::vector<WidgetKind> before = SettingsModel::bodyOrder(model().layout());
    const auto at = std::find(before.begin(), before.end(), WidgetKind::clock) - before.begin();
    // The first widget has none before it to swap with, and index at - 1 below would be out of
    // range.
    ASSERT_GT(at, 0);
    // Neither a word nor a fraction counts as an offset. Both lines go in one batch, and the order
    // is compared once after the two of them.
    ASSERT_TRUE(run("settings-move clock x\nsettings-move clock 1.5"));
    EXPECT_EQ(SettingsModel::bodyOrder(model().layout()), before) << "not an integer";
    // The number is an offset from the current position, not a target index: a clock at index 2 is
    // expected at index 1 afterwards.
    ASSERT_TRUE(run("settings-move clock -1"));
    const std::vector<WidgetKind> after = SettingsModel::bodyOrder(model().layout());
    EXPECT_EQ(after[std::size_t(at - 1)], WidgetKind::clock);

    ASSERT_TRUE(run("settings-close"));
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return !settings.surface().windowVisible(); }));

    // Opened again with a pane written with a capital letter: on the page it was left at.
    ASSERT_TRUE(run("settings Island"));
    // An unknown pane name does not stop the window from opening; it only leaves the choice of
    // page untouched.
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return settings.surface().windowVisible(); }));
    EXPECT_EQ(model().pane(), SettingsPane::island);
}

TEST_F(SettingsCommands, TokensWordSetsTheChartRangeAndForcesARefresh)
{
    StatsModel& stats = model().stats();
    ASSERT_TRUE(run("settings island"));
    // The baseline is read after the window has opened, so the differences below come from the
    // tokens words. From a revision of 5, the three commands must give 6, 7 and 8.
    const int before = stats.quotaRevision();
    ASSERT_TRUE(run("tokens week"));
    EXPECT_EQ(stats.range(), TokenRange::week);
    EXPECT_EQ(stats.quotaRevision(), before + 1) << "one forced refresh";
    // Not a range: the range stays, the refresh is still forced.
    ASSERT_TRUE(run("tokens year"));
    EXPECT_EQ(stats.range(), TokenRange::week);
    EXPECT_EQ(stats.quotaRevision(), before + 2);
    // With no range at all the command still forces its refresh.
    ASSERT_TRUE(run("tokens"));
    EXPECT_EQ(stats.quotaRevision(), before + 3);
}

TEST_F(SettingsCommands, ApprovalWordsRewriteTheApprovalFile)
{
    SessionStore& store = *program.island().services().store;
    const std::string file = ProgramFixture::dataFolder() + "/approval.json";
    // Both modes start at always, a value that differs from what the cases below leave behind, so
    // a line that has no effect where it should have one is noticed.
    ASSERT_TRUE(run("config shell always\nconfig edits always"));
    EXPECT_EQ(store.config().editsMode, ApprovalMode::always);
    EXPECT_EQ(store.config().shellMode, ApprovalMode::always);

    // The expected modes are those in force after the line, not the change it makes. The program
    // is not reset between cases, so each one starts from the result of the one before.
    struct Case {
        const char* line;
        ApprovalMode edits;
        ApprovalMode shell;
    };
    // Traced from edits and shell both at always: "shell 1" gives always and follow, and "edits"
    // without a word gives off and follow. "edits nope" and the unknown "everything" must leave it
    // at that, and "edits follow" ends with follow for both. Reordering the lines changes the
    // values they must expect.
    const Case cases[] = {
        { "config shell 1", ApprovalMode::always, ApprovalMode::follow },
        { "config edits", ApprovalMode::off, ApprovalMode::follow },
        { "config edits nope", ApprovalMode::off, ApprovalMode::follow },
        { "config everything always", ApprovalMode::off, ApprovalMode::follow },
        { "config edits follow", ApprovalMode::follow, ApprovalMode::follow },
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(run(c.line)) << c.line;
        EXPECT_EQ(store.config().editsMode, c.edits) << c.line;
        EXPECT_EQ(store.config().shellMode, c.shell) << c.line;
        // The file is decoded again for each case, so the modes in memory and those on disk are
        // both checked after every command, including the ones that change nothing.
        std::optional<ApprovalConfig> written
            = ApprovalConfig::decode(testsupport::readFile(file).value_or(std::string()));
        ASSERT_TRUE(written) << c.line << " " << file;
        EXPECT_EQ(written->editsMode, c.edits) << c.line;
        EXPECT_EQ(written->shellMode, c.shell) << c.line;
    }

    // Alone it writes the file again with the same modes.
    std::filesystem::remove(file);
    // The old file was removed just before, so one that can be decoded now must have been written
    // by this command.
    ASSERT_TRUE(run("config"));
    std::optional<ApprovalConfig> written = ApprovalConfig::decode(testsupport::readFile(file).value_or(std::string()));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->editsMode, ApprovalMode::follow);

    // Through the settings model, which logs the change as the approval page does.
    ASSERT_TRUE(run("settings-edits always\nsettings-shell off"));
    EXPECT_EQ(store.config().editsMode, ApprovalMode::always);
    EXPECT_EQ(store.config().shellMode, ApprovalMode::off);
    // Each log line carries both modes as they stand after its own command. The first still shows
    // shell=follow, left over from the cases above, and the second shows off.
    EXPECT_TRUE(ProgramFixture::logHas("approval config edits=always shell=follow (settings)"));
    EXPECT_TRUE(ProgramFixture::logHas("approval config edits=always shell=off (settings)"));
    // As with the config words, "1" stands for follow and a missing word gives off.
    ASSERT_TRUE(run("settings-edits 1\nsettings-shell"));
    EXPECT_EQ(store.config().editsMode, ApprovalMode::follow);
    EXPECT_EQ(store.config().shellMode, ApprovalMode::off);
}

TEST_F(SettingsCommands, PreferenceWordsStoreWhatTheSettingsWindowWould)
{
    Prefs& prefs = program.island().prefs();
    ASSERT_TRUE(run("behavior speed fast\nbehavior maxw 700\nbehavior hover 1"));
    EXPECT_EQ(prefs.behavior().speed, ExpandSpeed::fast);
    EXPECT_EQ(prefs.behavior().maxWidth, 700);
    EXPECT_TRUE(prefs.behavior().hoverExpand);

    ASSERT_TRUE(run("behavior speed nope"));
    EXPECT_EQ(prefs.behavior().speed, ExpandSpeed::fast) << "a word that names no speed keeps it";
    // Unlike the speed, which keeps its value on an unknown word, the width goes from 700 to no
    // value at all.
    ASSERT_TRUE(run("behavior maxw wide"));
    EXPECT_EQ(prefs.behavior().maxWidth, std::nullopt) << "not a number is automatic";
    ASSERT_TRUE(run("behavior reset x"));
    EXPECT_EQ(prefs.behavior().speed, ExpandSpeed::fast) << "only the two-word form resets";
    ASSERT_TRUE(run("behavior reset"));
    // Comparing with a default-constructed value covers the speed, the width and the hover setting
    // at once.
    EXPECT_EQ(prefs.behavior(), IslandBehavior {});

    ASSERT_TRUE(run("lang en"));
    EXPECT_EQ(prefs.language(), AppLanguage::en);
    // The name differs from a valid one only in its capital letter, and the language must stay at
    // en.
    ASSERT_TRUE(run("lang De"));
    EXPECT_EQ(prefs.language(), AppLanguage::en) << "raw values match exactly";
    ASSERT_TRUE(run("lang system"));

    ASSERT_TRUE(run("provider kimi\nstyle glass\nhoverglow 1\nborder 1\ncaton 1"));
    EXPECT_EQ(prefs.provider(), ProviderID::kimi);
    EXPECT_EQ(prefs.style(), IslandStyle::glass);
    EXPECT_TRUE(prefs.hoverGlow());
    EXPECT_TRUE(prefs.border());
    EXPECT_TRUE(prefs.catOn());
    // Everything was set by the batch before, so each check sees a real difference. The unknown
    // provider and style keep the old choice, while the switches go off for a missing word, for
    // "yes" and for "0" alike.
    ASSERT_TRUE(run("provider nobody\nstyle Glass\nhoverglow\nborder yes\ncaton 0"));
    EXPECT_EQ(prefs.provider(), ProviderID::kimi);
    EXPECT_EQ(prefs.style(), IslandStyle::glass);
    EXPECT_FALSE(prefs.hoverGlow());
    EXPECT_FALSE(prefs.border());
    EXPECT_FALSE(prefs.catOn());

    // This setting has three states: forced on, forced off and not forced. Without a word it
    // returns to not forced, where the switches above would go off. The value is read without
    // going through the program member, so ending on that form also leaves nothing forced.
    ASSERT_TRUE(run("reduce-motion 1"));
    EXPECT_EQ(ReduceMotion::forced(), true);
    ASSERT_TRUE(run("reduce-motion 0"));
    EXPECT_EQ(ReduceMotion::forced(), false);
    ASSERT_TRUE(run("reduce-motion"));
    EXPECT_EQ(ReduceMotion::forced(), std::nullopt);
}

TEST_F(SettingsCommands, BackgroundWordsImportAndSwitchTheBackdrop)
{
    Prefs& prefs = program.island().prefs();
    // The spaces check that everything after "bg image " is taken as one path. Split at the first
    // space, it would end in "/pictures", which is not the file made here.
    const std::string folder = ProgramFixture::home() + "/pictures with space";
    std::filesystem::create_directories(folder);
    const std::string picture = folder + "/sky.png";
    QImage(8, 8, QImage::Format_RGB32).save(QString::fromStdString(picture));

    ASSERT_TRUE(run("bg image " + picture));
    // The batch can be logged before the import has taken effect, so the test waits for the stored
    // kind to change.
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return prefs.background().kind == BackgroundKind::image; }));
    ASSERT_TRUE(prefs.background().imageFile);
    // The preference holds a file name relative to the background folder in the program's data,
    // not the path the picture was imported from.
    EXPECT_TRUE(std::filesystem::exists(
        ProgramFixture::dataFolder() + "/background/" + prefs.background().imageFile->toStdString()));

    ASSERT_TRUE(run("bg image " + ProgramFixture::home() + "/no such picture.png"));
    EXPECT_TRUE(ProgramFixture::turnUntil([] { return ProgramFixture::logHas("bg import failed "); }));
    EXPECT_EQ(prefs.background().kind, BackgroundKind::image) << "the background stays";

    ASSERT_TRUE(run("bgstrength 1.5\nbgblur 4"));
    EXPECT_EQ(prefs.background().strength, 1.0) << "clamped by the preference";
    // The blur is read back instead of being assumed to be 4, so the check below tests only that a
    // bad word leaves it as it was.
    const double blur = prefs.background().blur;
    ASSERT_TRUE(run("bgstrength strong\nbgblur x"));
    EXPECT_EQ(prefs.background().strength, 1.0);
    EXPECT_EQ(prefs.background().blur, blur);

    // Copied before the switch to video, so that the stored picture name can be compared
    // afterwards.
    const std::optional<QString> image = prefs.background().imageFile;
    ASSERT_TRUE(run("bg video"));
    EXPECT_EQ(prefs.background().kind, BackgroundKind::video);
    EXPECT_EQ(prefs.background().imageFile, image) << "only the kind changes";
    // Neither the capitalised word nor the missing one is a kind, so video stays.
    ASSERT_TRUE(run("bg Image\nbg"));
    EXPECT_EQ(prefs.background().kind, BackgroundKind::video);
}

TEST_F(SettingsCommands, LoginWordWritesAndRemovesTheAutostartEntry)
{
    const std::string entry = DesktopEntries::autostartPath().toStdString();
    ASSERT_TRUE(run("settings-login 1"));
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return std::filesystem::exists(entry); })) << entry;
    // Without a word the entry is removed, just as the other switches go off without one.
    ASSERT_TRUE(run("settings-login"));
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return !std::filesystem::exists(entry); })) << entry;
}

TEST_F(SettingsCommands, WizardWordsShowItsSteps)
{
    OnboardWizardController& wizard = OnboardWizardController::shared();
    ASSERT_TRUE(run("wizard agents"));
    // The window pointer may still be null, so it is tested before its visibility is asked for.
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return wizard.window() && wizard.window()->isVisible(); }));
    EXPECT_EQ(wizard.model().step(), OnboardStep::agents);
    // Neither a change of appearance nor an unknown agent may move the wizard off its step.
    ASSERT_TRUE(run("wizard-appearance dark\nwizard-connect nobody"));
    EXPECT_EQ(wizard.model().step(), OnboardStep::agents);
}

TEST_F(SettingsCommands, HookWordsRunTheInstallScripts)
{
    namespace fs = std::filesystem;
    const std::string home = ProgramFixture::home() + "/home";
    fs::create_directories(home + "/.grok");
    fs::create_directories(home + "/.claude");
    // Somebody else's hook, which the Claude Code install must keep.
    std::ofstream(home + "/.claude/settings.json")
        << R"({"hooks":{"Stop":[{"hooks":[{"type":"command","command":"/usr/bin/true --theirs"}]}]}})";
    SettingsModel& m = model();
    // Compares whole lines, because "hook install status=0" is also the end of "claude hook
    // install status=0"; a search for part of a line could take one install for the other.
    auto lineLogged = [](const std::string& line) {
        const std::vector<std::string> lines = ProgramFixture::logLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };

    ASSERT_TRUE(run("settings-hook 1"));
    // The higher limit leaves time for the install script to run. The status in the line is part
    // of the match, so a script that ends with another status never satisfies the wait.
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return lineLogged("hook install status=0"); }, 120000));
    const std::string grokFile = home + "/.grok/hooks/brightmoor.json";
    // A missing file reads as empty text, so this one check fails both when the file was not
    // written and when it lacks the hook.
    EXPECT_NE(testsupport::readFile(grokFile).value_or("").find("brightmoor-hook"), std::string::npos);

    ASSERT_TRUE(run("settings-hook"));
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return lineLogged("hook uninstall status=0"); }, 120000));
    EXPECT_FALSE(fs::exists(grokFile));

    ASSERT_TRUE(run("settings-claude-hook 1"));
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return lineLogged("claude hook install status=0"); }, 120000));
    // The log line and the model's busy flag are waited for separately, so the settings file is
    // read only once the model also counts the install as over.
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !m.claudeHookBusy(); }, 120000));
    const std::string settings = testsupport::readFile(home + "/.claude/settings.json").value_or("");
    EXPECT_NE(settings.find("brightmoor-hook"), std::string::npos) << settings;
    // Both commands must be in the file: the install has to merge its hook into the existing
    // settings, not replace them. Only the texts are searched for, so the layout of the JSON is
    // free to change.
    EXPECT_NE(settings.find("/usr/bin/true --theirs"), std::string::npos) << settings;
}

TEST_F(SettingsCommands, WizardConnectsAnAgentAndSendsItsTestNotice)
{
    namespace fs = std::filesystem;
    fs::create_directories(ProgramFixture::home() + "/home/.grok");
    // Opening the wizard and connecting the agent go in one batch, so the second command must work
    // straight after the first.
    ASSERT_TRUE(run("wizard agents\nwizard-connect grok"));
    EXPECT_TRUE(
        ProgramFixture::turnUntil([] { return ProgramFixture::logHas("wizard connect grok status=0"); }, 120000));
    ASSERT_TRUE(run("wizard-test"));
    EXPECT_TRUE(ProgramFixture::logHas("wizard test notice"));
    // The log line is expected as soon as the batch is done, but the notice may take further turns
    // to reach the island, so it is waited for.
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return program.island().notices().notice().has_value(); }))
        << "the sample notice is on the island";
}

TEST_F(SettingsCommands, UpdateCheckAsksTheFeedThroughTheSharedChecker)
{
    const std::string feed = ProgramFixture::home() + "/feed.json";
    std::ofstream(feed) << R"({"version":"99.2","notes":"n","url":"https://example.org/v99"})";
    // The feed is a local file, so the check needs no network. The address is stored before the
    // command is sent, as the check has to find it there.
    program.defaults().setString("tarnlight.update.feed", "file://" + feed);
    UpdateChecker& checker = UpdateChecker::shared();
    QStringList announced;
    checker.announce = [&](const QString& version) { announced << version; };

    ASSERT_TRUE(run("update-check alert"));
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return checker.status().kind == UpdateStatus::Kind::available; }));
    EXPECT_EQ(checker.status().version, QStringLiteral("99.2"));
    // The status and the announcement are waited for separately, so the test does not depend on
    // which of them comes first.
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !announced.isEmpty(); }));
    EXPECT_EQ(announced, QStringList { QStringLiteral("99.2") });

    // Without "alert" the status follows, but nothing is announced.
    announced.clear();
    ASSERT_TRUE(run("update-check"));
    ProgramFixture::turnUntil([&] { return checker.status().kind == UpdateStatus::Kind::available; });
    // The status is still available from the first check, so the wait above can end at once. These
    // further turns give an unwanted announcement time to arrive before the list is checked.
    ProgramFixture::turn(200);
    EXPECT_TRUE(announced.isEmpty());
    // The checker is shared and outlives this test, while the callback refers to the local list,
    // so it is taken out before that list goes away.
    checker.announce = nullptr;
}
