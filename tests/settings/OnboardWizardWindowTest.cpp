/*
 * Drives the onboarding wizard through its real controller, model and widgets, with the outside
 * world replaced by fakes. The fixture hands the controller lambdas that read its own members, so
 * a test steers the wizard by setting `permission`, `probed` or `result`, often while the window
 * is open. Widgets are looked up by object name at the moment of use, since a page is rebuilt
 * after a model change and a pointer kept across `settle()` may be stale. Installations go into
 * `jobs` and stay pending until `finishRuns()`, which lets a test look at the state in between.
 */
#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "foundation/ReduceMotion.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "settings/OnboardWizardController.h"
#include "settings/OnboardWizardView.h"
#include "settings/SettingsAppearance.h"
#include "settings/kit/Brand.h"
#include "settings/kit/BrandSwitch.h"
#include "settings/kit/IconTile.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/Spinner.h"
#include "support/TempDir.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using testsupport::EnvGuard;
using testsupport::TempDir;

namespace {

// Stands in for the island behind the reminder test. It counts notices, so a test can tell a
// delivered notice from one that was only requested.
class FakeWizardIsland : public WizardIsland {
public:
    void logInput(const QString&) override { }
    void showTestNotice() override { ++notices; }
    int notices = 0;
};

// The wizard window over fakes: the permission, the probe's answers, a runner that gives a chosen result,
// and a worker the test drains by hand, so an installation runs until the test ends it.
class WizardWindow : public ::testing::Test {
protected:
    // Member initialisers run before this body, so `languageBefore` has already stored the current
    // choice when English is set here. The literal English texts in the tests depend on that
    // setting.
    WizardWindow()
    {
        L10n::set(AppLanguage::en);
        ReduceMotion::setForced(true);
    }
    ~WizardWindow() override
    {
        // The controller goes first, while the forced motion setting and the test language still
        // hold and the members its lambdas read are still alive. The process-wide settings are
        // then put back for later suites.
        controller.reset();
        ReduceMotion::setForced(std::nullopt);
        L10n::set(languageBefore);
    }

    OnboardWizardModel::Services services()
    {
        // The lambdas capture `this` and read the members on each call, so a test may change an
        // answer after the controller is built. `defaults` and `center` are passed as pointers and
        // must outlive the controller.
        OnboardWizardModel::Services s;
        s.defaults = &defaults;
        s.center = &center;
        s.screenAllowed = [this] { return permission; };
        s.requestScreen = [] {};
        s.openUrl = [](const QString&) {};
        s.probe = [this](AgentID agent) {
            // An agent the test did not list counts as missing, so a test names only the agents it
            // wants present.
            auto it = probed.find(agent);
            return it == probed.end() ? WizardAgentState::missing : it->second;
        };
        s.scriptPath = [this](const std::string& name) { return bundle.file(name); };
        // Both arguments are ignored and nothing is executed. The outcome comes from `result`, so
        // a test that wants a failure has to set it as well as write the script.
        s.run = [this](const QString&, const QStringList&) { return result; };
        // Keeping the job instead of starting a thread leaves the installation running for as long
        // as the test needs.
        s.runOffMain = [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
        return s;
    }

    OnboardWizardModel& model() { return controller->model(); }
    QWidget* window() { return controller->window(); }

    // Returns the first visible widget with this name and type, or null when there is no window or
    // no such widget. Tests use the null to check that a control is absent, so hidden matches must
    // be skipped. `isVisibleTo` asks about visibility relative to the window, so the answer does
    // not depend on the window itself being on screen.
    template <typename T = QWidget> T* control(const QString& name)
    {
        if (!window())
            return nullptr;
        for (T* widget : window()->findChildren<T*>(name))
            if (widget->isVisibleTo(window()))
                return widget;
        return nullptr;
    }
    QString text(const QString& name)
    {
        auto* label = control<QLabel>(name);
        // The placeholder keeps an absent label apart from one whose text is empty or a single
        // space.
        return label ? label->text() : QStringLiteral("<none>");
    }
    // Model changes rebuild the page on the next turn of the event loop.
    void settle()
    {
        // The wait lets timers and posted events run, and the second pass picks up events that the
        // first one queued.
        QTest::qWait(1);
        QCoreApplication::processEvents();
    }
    void showAt(std::optional<OnboardStep> step)
    {
        controller->show(step);
        settle();
    }
    PillButton* pill(const QString& name) { return control<PillButton>(name); }

    void finishRuns()
    {
        // Swapping first leaves `jobs` empty, so a job that queues another one does not disturb
        // the loop. Such a new job stays queued for the next call.
        std::vector<std::function<void()>> pending;
        pending.swap(jobs);
        for (auto& job : pending)
            job();
        // A finished job may still need the event loop to report back, so this polls for up to 30
        // seconds and returns as soon as nothing is installing. A failed ASSERT leaves only this
        // helper; the calling test goes on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model().installing(); }, 30000)) << "never finished";
        settle();
    }

    // Declaration order matters from here on: members are built top to bottom and destroyed in
    // reverse. The language must be read before the constructor body changes it, and `config` must
    // exist before the two members that take paths from it.
    AppLanguage languageBefore = L10n::choice();
    TempDir bundle;
    TempDir config;
    // Set before the controller exists, so the agents' home already points into the temporary
    // folder when the wizard is built.
    EnvGuard agentHome { "TARNLIGHT_AGENT_HOME", config.file("agents") };
    UserDefaults defaults { config.file("defaults.json") };
    NotificationCenter center;
    bool permission = false;
    std::map<AgentID, WizardAgentState> probed;
    CaptureResult result { 0, QString(), QString() };
    std::vector<std::function<void()>> jobs;
    FakeWizardIsland island;
    // Declared last because `services()` takes the addresses of members above it, which have to be
    // constructed by then.
    std::unique_ptr<OnboardWizardController> controller = std::make_unique<OnboardWizardController>(services());
};

// The colour at the centre of the dot of `step`.
QColor dotColour(QWidget* dots, OnboardStep step)
{
    // The grabbed image is in device pixels while the dot positions are in widget units, hence the
    // scale. Dots are 13 units apart with the first centre at 3.5: for a step of value 2 at scale
    // 2, x is (26 + 3.5) * 2 = 59 and y is 7.
    QImage image = dots->grab().toImage();
    double scale = image.width() / double(dots->width());
    return image.pixelColor(int((int(step) * 13 + 3.5) * scale), int(3.5 * scale));
}

}

// Every page in turn: title, explanation, the footer's buttons, the main button's label, prominence and
// enablement, and the current dot in orange.
TEST_F(WizardWindow, TheWholeWalk)
{
    // Granted before the walk, because Next on the screen page is disabled without it and the
    // click there would lead nowhere.
    permission = true;
    probed[AgentID::codex] = WizardAgentState::automatic;
    showAt(std::nullopt);
    struct Page {
        OnboardStep step;
        bool skip;
        bool test;
        QString main;
    };
    // The order of the rows is part of the test: the model must be at the row's step after the
    // click made on the row before.
    const std::vector<Page> pages = {
        { OnboardStep::welcome, false, false, "Next" },
        { OnboardStep::screen, false, false, "Next" },
        { OnboardStep::agents, true, true, "Next" },
        { OnboardStep::automation, true, false, "Next" },
        { OnboardStep::location, true, false, "Next" },
        { OnboardStep::finish, false, false, "Get started" },
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(OnboardSteps::name(page.step).toStdString());
        ASSERT_EQ(model().step(), page.step);
        EXPECT_EQ(text("wizard.title"), OnboardWizardView::title(page.step));
        EXPECT_EQ(text("wizard.explanation"), OnboardWizardView::explanation(page.step));
        EXPECT_EQ(pill("wizard.skip") != nullptr, page.skip);
        EXPECT_EQ(pill("wizard.test") != nullptr, page.test);
        EXPECT_EQ(control("wizard.screenSettings") != nullptr, page.step == OnboardStep::screen);
        EXPECT_EQ(control("wizard.automation") != nullptr, page.step == OnboardStep::automation);
        EXPECT_EQ(control("wizard.agents") != nullptr, page.step == OnboardStep::agents);
        PillButton* main = pill("wizard.main");
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(main->text(), page.main);
        EXPECT_EQ(main->accessibleName(), page.main);
        EXPECT_EQ(main->form(), PillButton::Form::prominent);
        EXPECT_TRUE(main->isEnabled());
        QWidget* dots = control("wizard.dots");
        ASSERT_NE(dots, nullptr);
        for (OnboardStep step : OnboardSteps::allCases) {
            QColor colour = dotColour(dots, step);
            // `rgb()` leaves out alpha, so only the colour itself is compared. Checking the other
            // dots too catches a page that paints more than one in orange.
            if (step == page.step)
                EXPECT_EQ(colour.rgb(), Brand::orange().rgb()) << int(step);
            else
                EXPECT_NE(colour.rgb(), Brand::orange().rgb()) << int(step);
        }
        // On the last row this press closes the wizard, which the checks after the loop rely on.
        QTest::mouseClick(main, Qt::LeftButton);
        settle();
    }
    EXPECT_FALSE(window()->isVisible());
    EXPECT_FALSE(controller->timerRunning());
    EXPECT_EQ(defaults.boolean(OnboardWizardModel::doneKey), true);
    EXPECT_EQ(defaults.boolean(OnboardWizardModel::screenKey), true);
}

// Without the permission Next stays plain and disabled and there is no Skip; granting it shows within one
// half-second tick.
TEST_F(WizardWindow, ScreenGateFollowsThePermission)
{
    showAt(OnboardStep::screen);
    EXPECT_EQ(text("wizard.screenStatus"), "Not allowed");
    EXPECT_EQ(pill("wizard.screenSettings")->form(), PillButton::Form::prominent);
    EXPECT_FALSE(pill("wizard.main")->isEnabled());
    EXPECT_EQ(pill("wizard.main")->form(), PillButton::Form::plain);
    EXPECT_EQ(pill("wizard.skip"), nullptr);
    // A disabled Next takes no key either.
    QTest::keyClick(pill("wizard.main"), Qt::Key_Space);
    settle();
    EXPECT_EQ(model().step(), OnboardStep::screen);

    // Nothing tells the wizard about this change. The wait below runs the event loop, so the
    // controller's own timer has to notice it; 30 seconds is only the upper limit for a slow
    // machine.
    permission = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return text("wizard.screenStatus") == "Allowed"; }, 30000));
    EXPECT_TRUE(pill("wizard.main")->isEnabled());
    EXPECT_EQ(pill("wizard.main")->form(), PillButton::Form::prominent);
    EXPECT_EQ(pill("wizard.screenSettings")->form(), PillButton::Form::plain);
}

// Six rows in order; a missing agent is dimmed with "Not installed" and its switch still works; Grok's
// Connect shows the spinner until the script ends, then the note.
TEST_F(WizardWindow, AgentRows)
{
    probed[AgentID::grok] = WizardAgentState::oneClick;
    probed[AgentID::codex] = WizardAgentState::automatic;
    bundle.write("install-grok.sh", "exit 0\n");
    showAt(OnboardStep::agents);

    // Starts below zero so that a first row at y = 0 would still pass the strict comparison.
    int lastY = -1;
    for (AgentID agent : AgentIDs::allCases) {
        QWidget* row = control("wizard.row." + AgentIDs::rawValue(agent));
        ASSERT_NE(row, nullptr) << AgentIDs::rawValue(agent).toStdString();
        EXPECT_EQ(row->height(), 26);
        int y = row->mapTo(window(), QPoint()).y();
        EXPECT_GT(y, lastY);
        lastY = y;
    }
    auto* codexName = control<KitLabel>("wizard.name.codex");
    auto* claudeName = control<KitLabel>("wizard.name.claude");
    EXPECT_NE(codexName->color(), claudeName->color());
    EXPECT_EQ(text("wizard.status.claude"), "Not installed");
    EXPECT_EQ(text("wizard.status.codex"), "<none>");
    EXPECT_FALSE(control<IconTile>("wizard.icon.claude")->active());
    EXPECT_TRUE(control<IconTile>("wizard.icon.codex")->active());

    // The note line keeps its place while empty: at least two lines of its font, and 32 points.
    auto* note = control<QLabel>("wizard.note");
    EXPECT_EQ(note->text(), " ");
    // The larger bound wins: with a line spacing of 14 the minimum is 32, with 20 it is 40. Height
    // and position are taken while the note is empty so they can be compared once it has text.
    const int noteHeight = note->height();
    EXPECT_GE(noteHeight, std::max(32, 2 * QFontMetrics(note->font()).lineSpacing()));
    int noteY = note->mapTo(window(), QPoint()).y();

    // The missing agent's switch still works.
    QTest::keyClick(control("wizard.switch.claude"), Qt::Key_Space);
    settle();
    EXPECT_EQ(model().agentOn().at(AgentID::claude), false);
    EXPECT_FALSE(control<BrandSwitch>("wizard.switch.claude")->isOn());

    QTest::mouseClick(pill("wizard.connect.grok"), Qt::LeftButton);
    settle();
    // The job is still waiting in `jobs`, so this is the state during the installation, with the
    // spinner in place of the button.
    EXPECT_NE(control<Spinner>("wizard.spinner.grok"), nullptr);
    EXPECT_EQ(pill("wizard.connect.grok"), nullptr);
    finishRuns();
    EXPECT_EQ(control<Spinner>("wizard.spinner.grok"), nullptr);
    EXPECT_EQ(text("wizard.note"), model().agentNote().text());
    EXPECT_NE(text("wizard.note"), " ");
    EXPECT_EQ(control("wizard.note")->mapTo(window(), QPoint()).y(), noteY);
}

// A failing script's text shows as plain text, never as markup, and the line stays two lines high.
TEST_F(WizardWindow, FailureTextIsPlain)
{
    probed[AgentID::grok] = WizardAgentState::oneClick;
    bundle.write("install-grok.sh", "exit 1\n");
    // The text carries markup to show that it is not interpreted, and is long enough to press on
    // the height of the line.
    result = { 1, QString(),
        QStringLiteral(
            "<b>denied</b> by a very long reason that goes on and on and on and on and on and on and on and on") };
    showAt(OnboardStep::agents);
    QTest::mouseClick(pill("wizard.connect.grok"), Qt::LeftButton);
    finishRuns();
    auto* note = control<QLabel>("wizard.note");
    EXPECT_EQ(note->textFormat(), Qt::PlainText);
    EXPECT_TRUE(note->text().contains("<b>denied</b>"));
    EXPECT_GE(note->height(), std::max(32, 2 * QFontMetrics(note->font()).lineSpacing()));
}

TEST_F(WizardWindow, TestReminderWithoutAnIsland)
{
    showAt(OnboardStep::agents);
    QTest::mouseClick(pill("wizard.test"), Qt::LeftButton);
    settle();
    EXPECT_EQ(text("wizard.note"), "The notch is not ready yet. Try again in a moment.");
    // The island is supplied only after the first press. A count of exactly one below therefore
    // also shows that the earlier press was not kept and delivered later.
    model().island = [this]() -> WizardIsland* { return &island; };
    controller->sendTestNotice();
    EXPECT_EQ(island.notices, 1);
}

TEST_F(WizardWindow, FirstShowIsCentredAndASecondDoesNotMove)
{
    showAt(std::nullopt);
    EXPECT_EQ(window()->size(), QSize(460, controller->height()));
    QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Integer centres can differ by rounding, so one pixel along one axis is accepted. A
    // difference of (1, 1) has length 2 and fails.
    EXPECT_LE((window()->geometry().center() - available.center()).manhattanLength(), 1);
    EXPECT_TRUE(controller->timerRunning());

    // The shift is far larger than the rounding allowed above, so centring the window again could
    // not go unnoticed.
    window()->move(window()->x() + 40, window()->y() + 30);
    QPoint moved = window()->pos();
    showAt(std::nullopt);
    EXPECT_EQ(window()->pos(), moved);
}

// Regression: the window grew for the agents step and shrank after it, so the footer, and Next with it,
// moved under the pointer. Every step keeps one frame and one place for the main button.
TEST_F(WizardWindow, EveryStepKeepsTheFrameAndTheMainButtonInPlace)
{
    permission = true;
    showAt(OnboardStep::welcome);
    const QRect frame = window()->geometry();
    EXPECT_EQ(frame.width(), 460);
    EXPECT_GE(frame.height(), OnboardWizardController::minimumHeight);
    EXPECT_EQ(frame.height(), controller->height());
    std::optional<QPoint> place;
    for (OnboardStep step : OnboardSteps::allCases) {
        SCOPED_TRACE(static_cast<int>(step));
        // Sets the step directly instead of pressing Next, so the frame is checked without relying
        // on navigation.
        model().setStep(step);
        settle();
        EXPECT_EQ(window()->geometry(), frame);
        QWidget* main = control("wizard.main");
        ASSERT_NE(main, nullptr);
        // Takes the bottom right corner because the label differs between steps; the button may
        // change its width as long as this corner stays put.
        QPoint at = main->mapTo(window(), main->rect().bottomRight());
        if (!place)
            place = at;
        EXPECT_EQ(at, *place);
    }
}

TEST_F(WizardWindow, ClosingStopsTheTimerAndALaterShowReturns)
{
    showAt(OnboardStep::location);
    window()->close();
    EXPECT_FALSE(window()->isVisible());
    EXPECT_FALSE(controller->timerRunning());
    // A key that was never written counts as not done, so both an absent and a false value pass.
    EXPECT_FALSE(defaults.boolean(OnboardWizardModel::doneKey).value_or(false));
    // With no step given, the wizard must come back to where it was closed, not to the first page.
    showAt(std::nullopt);
    EXPECT_EQ(model().step(), OnboardStep::location);
    EXPECT_EQ(text("wizard.title"), OnboardWizardView::title(OnboardStep::location));
}

TEST_F(WizardWindow, ConnectTakesOnlyRawNames)
{
    probed[AgentID::grok] = WizardAgentState::oneClick;
    bundle.write("install-grok.sh", "exit 0\n");
    // Names must match exactly, including case: "Grok" is refused although "grok" is accepted
    // below.
    for (const char* name : { "Grok", "nobody", "" }) {
        controller->connect(name);
        EXPECT_FALSE(model().installing().has_value()) << name;
    }
    controller->connect("grok");
    EXPECT_EQ(model().installing(), AgentID::grok);
    // Drains the held job so the test does not end with an installation still under way.
    finishRuns();
}

// The wizard's scheme is its own: the settings window's stays as it was.
TEST_F(WizardWindow, AppearanceReachesThisWindowOnly)
{
    std::optional<ColorScheme> sharedBefore = SettingsAppearance::shared().forced();
    // Before the first show the call has no effect, so the forced scheme stays unset; the same
    // call after `showAt` takes hold.
    controller->setAppearance("dark");
    EXPECT_EQ(controller->appearance().forced(), std::nullopt);
    showAt(std::nullopt);
    controller->setAppearance("dark");
    EXPECT_EQ(settingsContext(control("wizard.title")).scheme, ColorScheme::dark);
    controller->setAppearance("light");
    EXPECT_EQ(settingsContext(control("wizard.title")).scheme, ColorScheme::light);
    controller->setAppearance("system");
    EXPECT_EQ(controller->appearance().forced(), std::nullopt);
    EXPECT_EQ(SettingsAppearance::shared().forced(), sharedBefore);
}

TEST_F(WizardWindow, LanguageChangeRebuildsEveryText)
{
    showAt(OnboardStep::location);
    EXPECT_EQ(window()->windowTitle(), "Welcome to tarnlight");
    L10n::set(AppLanguage::zhHans);
    // Sent through the fixture's own center, the one the controller was given in `services()`. The
    // page is rebuilt on a later turn of the event loop, so the texts are read after `settle()`.
    center.post(Prefs::didChange);
    settle();
    EXPECT_EQ(window()->windowTitle(), QStringLiteral("欢迎使用 tarnlight"));
    EXPECT_EQ(text("wizard.title"), QStringLiteral("定位以后再说"));
    EXPECT_EQ(pill("wizard.skip")->text(), QStringLiteral("跳过"));
}

// Tab walks the controls in the order they are drawn; the focused control keeps the keyboard while the
// page is rebuilt.
TEST_F(WizardWindow, KeyboardOrder)
{
    probed[AgentID::grok] = WizardAgentState::oneClick;
    showAt(OnboardStep::agents);
    // Grok is the only agent set to one click, so there is a single Connect button. With six
    // agents the list has ten names: Connect, six switches and three footer buttons.
    QStringList expected = { "wizard.connect.grok" };
    for (AgentID agent : AgentIDs::allCases)
        expected << "wizard.switch." + AgentIDs::rawValue(agent);
    expected << "wizard.skip"
             << "wizard.test"
             << "wizard.main";
    control(expected.first())->setFocus();
    for (int i = 1; i < expected.size(); ++i) {
        // `focusWidget()` gives the child that last took focus within the window, so the walk does
        // not need the window to be active on the desktop.
        QTest::keyClick(window()->focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(window()->focusWidget()->objectName(), expected[i]) << i;
    }
    QTest::keyClick(window()->focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(window()->focusWidget()->objectName(), "wizard.test");
    for (const QString& name : expected)
        EXPECT_FALSE(control(name)->accessibleName().isEmpty()) << name.toStdString();
}
