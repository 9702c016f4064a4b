/*
 * Fills one map from command word to handler and passes its entries to the self-test dispatcher.
 * Three functions add to the map by subject: the settings window with its model, the preferences,
 * and the wizard with the update check. Arguments are read from the split line by index, where
 * index 0 is the command word itself, and are turned into typed values by the small parsers at the
 * top. The island's settings controller and its model are looked up when a word runs, not when it
 * is installed. A value that does not parse usually leaves things as they are, but flags and
 * approval modes read it as off.
 */
#include "devtools/SettingsCommands.h"

#include "devtools/SelfTestCommands.h"
#include "foundation/AppLanguage.h"
#include "foundation/BackgroundConfig.h"
#include "foundation/IslandBehavior.h"
#include "foundation/Prefs.h"
#include "foundation/ProviderID.h"
#include "foundation/ReduceMotion.h"
#include "island/IslandController.h"
#include "island/IslandInput.h"
#include "island/IslandServices.h"
#include "island/SettingsWindowLink.h"
#include "quota/TokenSeries.h"
#include "records/ApprovalConfig.h"
#include "sessions/SessionStore.h"
#include "settings/ControlledSettingsModel.h"
#include "settings/OnboardStep.h"
#include "settings/OnboardWizardController.h"
#include "settings/SettingsController.h"
#include "settings/SettingsModel.h"
#include "settings/StatsModel.h"
#include "settings/UpdateSource.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetKind.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace {

using CommandFile::Command;
using CommandFile::word;
using Handler = SelfTestCommands::Handler;

// Only the exact word "1" is on; "true", "on" or a missing word read as off. The setters that use
// this are therefore called even when the line has no argument, and a bare "border" switches the
// border off.
bool flag(const Command& cmd, int index)
{
    return word(cmd, index) == QStringLiteral("1");
}

// A mode's own name gives it; "1" means follow; any other word, or none, switches the approval off.
ApprovalMode approvalMode(const QString& text)
{
    // Mode names are tried before the "1" shorthand, so a text that names a mode is never taken
    // for a switch value.
    if (std::optional<ApprovalMode> mode = approvalModeFromText(text.toStdString()))
        return *mode;
    return text == QStringLiteral("1") ? ApprovalMode::follow : ApprovalMode::off;
}

// The settings controller the island's link reaches; nothing before the program makes it.
SettingsController* controllerOf(IslandController& c)
{
    // The link itself may be null, and its controller too; callers get null in both cases and need
    // a single check.
    const std::shared_ptr<SettingsWindowLink>& link = c.input().settings();
    return link ? link->controller() : nullptr;
}

// Goes through the controller to the settings model behind it. The result is null when there is no
// controller and also when the controller runs on another kind of model, so callers can't tell the
// two apart.
SettingsModel* modelOf(IslandController& c)
{
    SettingsController* controller = controllerOf(c);
    if (!controller)
        return nullptr;
    // The controller hands out its model under a more general type; the cast succeeds only when it
    // is the controlled one, which wraps the SettingsModel wanted here.
    auto* controlled = dynamic_cast<ControlledSettingsModel*>(&controller->model());
    return controlled ? &controlled->model() : nullptr;
}

// Compares the word with the raw value of each listed state. A state missing from this list can't
// be reached by the command, and an unknown word gives nothing, so the caller leaves the preview
// alone.
std::optional<IslandPreviewState> previewState(const QString& text)
{
    for (IslandPreviewState state :
        { IslandPreviewState::collapsed, IslandPreviewState::hover, IslandPreviewState::expanded })
        if (IslandPreviewStates::rawValue(state) == text)
            return state;
    return std::nullopt;
}

// A linear search over the raw values; the match is exact, so a different spelling or case gives
// nothing.
std::optional<ProviderID> provider(const QString& text)
{
    for (ProviderID id : ProviderIDs::allCases)
        if (ProviderIDs::rawValue(id) == text)
            return id;
    return std::nullopt;
}

// The words are the command's own and not raw values: "left" and "right" stand for the two ears.
// Anything else gives nothing rather than a default place.
std::optional<Placement> placement(const QString& text)
{
    if (text == QStringLiteral("left"))
        return Placement::leftEar;
    if (text == QStringLiteral("right"))
        return Placement::rightEar;
    if (text == QStringLiteral("body"))
        return Placement::body;
    return std::nullopt;
}

// The whole word has to be a decimal int: "-2" gives -2, while "1.5", "2x" and a number too large
// for an int give nothing.
std::optional<int> integer(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// A model word: runs only while the settings controller and its model exist.
Handler withModel(std::function<void(SettingsModel&, const Command&)> action)
{
    // The returned handler keeps its own copy of the action and looks the model up on each run, so
    // it can be installed before the model exists and never holds on to an old one.
    return [action](IslandController& c, const Command& cmd) {
        if (SettingsModel* model = modelOf(c))
            action(*model, cmd);
    };
}

// Takes the current behaviour by value and returns it with the named field changed, so the other
// fields keep their settings. For example "behavior delay 0.3" sets hoverDelay to 0.3, while
// "behavior delay soon" returns the same delay as before.
IslandBehavior behaviorAfter(IslandBehavior b, const Command& cmd)
{
    const qsizetype count = cmd.words.size();
    // Three words are needed for a field and its value; further words are ignored, and an unknown
    // field name changes nothing.
    if (count >= 3) {
        const QString what = word(cmd, 1);
        const QString value = word(cmd, 2);
        const std::optional<double> number = CommandFile::number(value);
        if (what == QStringLiteral("hover"))
            b.hoverExpand = value == QStringLiteral("1");
        else if (what == QStringLiteral("delay"))
            b.hoverDelay = number.value_or(b.hoverDelay);
        else if (what == QStringLiteral("click"))
            b.clickExpand = value == QStringLiteral("1");
        else if (what == QStringLiteral("speed"))
            b.speed = ExpandSpeeds::fromRawValue(value).value_or(b.speed);
        else if (what == QStringLiteral("maxw"))
            b.maxWidth = value == QStringLiteral("auto") ? std::nullopt : number;
        else if (what == QStringLiteral("maxh"))
            b.maxHeightRatio = number.value_or(b.maxHeightRatio);
    } else if (count == 2 && word(cmd, 1) == QStringLiteral("reset")) {
        // Only the exact two-word line "behavior reset" gets here and puts every field back to its
        // default. "behavior reset now" has three words, goes through the branch above and changes
        // nothing.
        b = IslandBehavior {};
    }
    return b;
}

// The window words need just the controller, and those built with withModel need its model as
// well. Both are fetched anew for each command.
void addWindowCommands(std::map<QString, Handler>& h)
{
    h[QStringLiteral("settings")] = [](IslandController& c, const Command& cmd) {
        // The window is shown whatever the word is; the result of reading the pane name is handed
        // to show as it comes, without a check here.
        if (SettingsController* controller = controllerOf(c))
            controller->show(SettingsPanes::fromRawValue(word(cmd, 1)));
    };
    h[QStringLiteral("settings-close")] = [](IslandController& c, const Command&) {
        if (SettingsController* controller = controllerOf(c))
            controller->close();
    };
    // A known range is taken first; any word, or none, still forces a refresh of the statistics.
    h[QStringLiteral("tokens")] = [](IslandController& c, const Command& cmd) {
        SettingsModel* model = modelOf(c);
        if (!model)
            return;
        if (std::optional<TokenRange> range = TokenRanges::fromRawValue(word(cmd, 1)))
            model->stats().setRange(*range);
        model->stats().refresh(StatsModel::Force::yes);
    };
    h[QStringLiteral("settings-appearance")] = [](IslandController& c, const Command& cmd) {
        // Without an argument the appearance goes back to "system"; a given word is passed on
        // unchecked.
        if (SettingsController* controller = controllerOf(c))
            controller->setAppearance(cmd.words.size() > 1 ? word(cmd, 1) : QStringLiteral("system"));
    };
    h[QStringLiteral("settings-size")] = [](IslandController& c, const Command& cmd) {
        const std::optional<double> width = CommandFile::number(word(cmd, 1));
        const std::optional<double> height = CommandFile::number(word(cmd, 2));
        SettingsController* controller = controllerOf(c);
        // Width and height count only as a pair: "settings-size 800" lacks a height and leaves the
        // size alone.
        if (controller && width && height)
            controller->setSize(*width, *height);
    };
    h[QStringLiteral("settings-preview")] = withModel([](SettingsModel& model, const Command& cmd) {
        if (std::optional<IslandPreviewState> state = previewState(word(cmd, 1)))
            model.setPreviewState(*state);
    });
    // A page switched to by an earlier line of the same file is built but not yet laid out: its end is
    // not known until its layouts have run. The request waits for the next turn, and the layouts still
    // pending then (a page's own settling may ask for more) run first.
    h[QStringLiteral("settings-scroll")] = withModel([](SettingsModel& model, const Command& cmd) {
        // The word is copied here because the timer runs after this handler has returned, when
        // cmd, a mere reference, may no longer be valid.
        QString target = cmd.words.size() > 1 ? word(cmd, 1) : QStringLiteral("top");
        // The model is the timer's context object as well as the captured reference: if it is
        // destroyed before the next turn, the call is dropped and the reference is never used.
        QTimer::singleShot(0, &model, [&model, target] {
            // A null receiver takes in every object of this thread with a layout request waiting,
            // and the event type leaves all other posted events in the queue. The number of passes
            // is fixed, so the loop has an end even if pages go on asking for layouts.
            for (int pass = 0; pass < 3; ++pass)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            model.setScrollRequest(target);
        });
    });
    h[QStringLiteral("settings-widget")] = withModel([](SettingsModel& model, const Command& cmd) {
        std::optional<WidgetKind> kind = WidgetKinds::fromRawValue(word(cmd, 1));
        // The switch value must be present. Without the size check, flag would read a missing word
        // as off and a line with just the kind would disable that widget.
        if (kind && cmd.words.size() > 2)
            model.setEnabled(*kind, flag(cmd, 2));
    });
    h[QStringLiteral("settings-move")] = withModel([](SettingsModel& model, const Command& cmd) {
        std::optional<WidgetKind> kind = WidgetKinds::fromRawValue(word(cmd, 1));
        std::optional<int> delta = integer(word(cmd, 2));
        // The delta keeps its sign, so 1 and -1 are moves in opposite directions. An unknown kind
        // or an unreadable number drops the whole command.
        if (kind && delta)
            model.moveBody(*kind, *delta);
    });
    h[QStringLiteral("settings-place")] = withModel([](SettingsModel& model, const Command& cmd) {
        std::optional<WidgetKind> kind = WidgetKinds::fromRawValue(word(cmd, 1));
        std::optional<Placement> place = placement(word(cmd, 2));
        if (kind && place)
            model.setPlacement(*kind, *place);
    });
    // This word and the two after it act without an argument too: flag gives false for a missing
    // word, and the call is made with that.
    h[QStringLiteral("settings-hook")]
        = withModel([](SettingsModel& model, const Command& cmd) { model.runHookScript(flag(cmd, 1)); });
    h[QStringLiteral("settings-claude-hook")]
        = withModel([](SettingsModel& model, const Command& cmd) { model.runClaudeHookScript(flag(cmd, 1)); });
    h[QStringLiteral("settings-login")]
        = withModel([](SettingsModel& model, const Command& cmd) { model.setLogin(flag(cmd, 1)); });
    // The first argument of setApproval picks which of the two approvals is meant: false for edits
    // here, true for shell below.
    h[QStringLiteral("settings-edits")] = withModel(
        [](SettingsModel& model, const Command& cmd) { model.setApproval(false, approvalMode(word(cmd, 1))); });
    h[QStringLiteral("settings-shell")] = withModel(
        [](SettingsModel& model, const Command& cmd) { model.setApproval(true, approvalMode(word(cmd, 1))); });
}

// Handlers that change one part of a compound setting (approval configuration, behaviour,
// background) read the whole value, change that part and write the whole back. Setting a freshly
// made value instead would reset the other parts.
void addPreferenceCommands(std::map<QString, Handler>& h)
{
    // Written even when nothing changed: the file then holds the modes as the store has them.
    h[QStringLiteral("config")] = [](IslandController& c, const Command& cmd) {
        const std::shared_ptr<SessionStore>& store = c.services().store;
        if (!store)
            return;
        // Works on a copy, so the store sees the change only through setConfig.
        ApprovalConfig config = store->config();
        // The mode is the third word, after the name of the approval: "config edits 1" gives
        // follow for edits, and "config shell" without a mode switches shell off.
        const ApprovalMode mode = approvalMode(word(cmd, 2));
        if (word(cmd, 1) == QStringLiteral("edits"))
            config.editsMode = mode;
        else if (word(cmd, 1) == QStringLiteral("shell"))
            config.shellMode = mode;
        store->setConfig(config);
    };
    h[QStringLiteral("behavior")] = [](IslandController& c, const Command& cmd) {
        c.prefs().setBehavior(behaviorAfter(c.prefs().behavior(), cmd));
    };
    // Here and in "provider" and "style" an unknown value keeps the stored one, unlike the flag
    // words below, where it means off.
    h[QStringLiteral("lang")] = [](IslandController& c, const Command& cmd) {
        if (std::optional<AppLanguage> language = AppLanguages::fromRawValue(word(cmd, 1)))
            c.prefs().setLanguage(*language);
    };
    h[QStringLiteral("provider")] = [](IslandController& c, const Command& cmd) {
        if (std::optional<ProviderID> id = provider(word(cmd, 1)))
            c.prefs().setProvider(*id);
    };
    h[QStringLiteral("style")] = [](IslandController& c, const Command& cmd) {
        if (std::optional<IslandStyle> style = IslandStyles::fromRawValue(word(cmd, 1)))
            c.prefs().setStyle(*style);
    };
    h[QStringLiteral("hoverglow")]
        = [](IslandController& c, const Command& cmd) { c.prefs().setHoverGlow(flag(cmd, 1)); };
    h[QStringLiteral("border")] = [](IslandController& c, const Command& cmd) { c.prefs().setBorder(flag(cmd, 1)); };
    h[QStringLiteral("caton")] = [](IslandController& c, const Command& cmd) { c.prefs().setCatOn(flag(cmd, 1)); };
    // Not stored: the forced value lasts until the program quits.
    h[QStringLiteral("reduce-motion")] = [](IslandController&, const Command& cmd) {
        const QString value = word(cmd, 1);
        // There are three outcomes: "auto" or no word removes the override, "1" forces reduced
        // motion on, and any other word, "0" among them, forces it off.
        if (cmd.words.size() < 2 || value == QStringLiteral("auto"))
            ReduceMotion::setForced(std::nullopt);
        else
            ReduceMotion::setForced(value == QStringLiteral("1"));
    };
    h[QStringLiteral("bg")] = [](IslandController& c, const Command& cmd) {
        std::optional<BackgroundKind> kind = BackgroundKinds::fromRawValue(word(cmd, 1));
        if (!kind)
            return;
        // With a third word the command imports a file for that kind; with only the kind it
        // switches the kind and keeps the rest of the background's settings.
        if (cmd.words.size() >= 3) {
            // Words were split at single spaces, so joining them again gives back a path with spaces.
            const QString path = cmd.words.mid(2).join(QLatin1Char(' '));
            // The import reports through a callback that may come after the island is gone; the
            // guarded pointer is then null and the message is dropped.
            QPointer<IslandController> island(&c);
            c.prefs().importBackground(path, *kind, [island](const BackgroundImport& result) {
                if (island && !result.ok())
                    island->logInput(QStringLiteral("bg import failed ") + result.error);
            });
            // The import has been given the kind. Going on to the code below would store the kind
            // straight away, whatever the outcome of the import.
            return;
        }
        BackgroundConfig background = c.prefs().background();
        background.kind = *kind;
        c.prefs().setBackground(background);
    };
    h[QStringLiteral("bgstrength")] = [](IslandController& c, const Command& cmd) {
        if (std::optional<double> value = CommandFile::number(word(cmd, 1))) {
            BackgroundConfig background = c.prefs().background();
            background.strength = *value;
            c.prefs().setBackground(background);
        }
    };
    h[QStringLiteral("bgblur")] = [](IslandController& c, const Command& cmd) {
        if (std::optional<double> value = CommandFile::number(word(cmd, 1))) {
            BackgroundConfig background = c.prefs().background();
            background.blur = *value;
            c.prefs().setBackground(background);
        }
    };
}

// These handlers leave the island parameter unnamed because they work on the shared wizard
// controller and on the captured update source.
void addWizardCommands(std::map<QString, Handler>& h, std::shared_ptr<UpdateSource> updates)
{
    h[QStringLiteral("wizard")] = [](IslandController&, const Command& cmd) {
        OnboardWizardController::shared().show(true, OnboardSteps::named(word(cmd, 1)));
    };
    h[QStringLiteral("wizard-test")]
        = [](IslandController&, const Command&) { OnboardWizardController::shared().sendTestNotice(); };
    h[QStringLiteral("wizard-connect")]
        = [](IslandController&, const Command& cmd) { OnboardWizardController::shared().connect(word(cmd, 1)); };
    h[QStringLiteral("wizard-appearance")] = [](IslandController&, const Command& cmd) {
        OnboardWizardController::shared().setAppearance(cmd.words.size() > 1 ? word(cmd, 1) : QStringLiteral("system"));
    };
    // The handler holds a shared pointer of its own, so the update source lives at least as long
    // as the installed command. Only the word "alert" turns on the second argument of check; a
    // bare "update-check" still checks.
    h[QStringLiteral("update-check")] = [updates](IslandController&, const Command& cmd) {
        if (updates)
            updates->check(true, word(cmd, 1) == QStringLiteral("alert"));
    };
}

} // namespace

// Call this once the dispatcher exists; the controller, model and store may come later because the
// handlers test for them. Since all groups write into one map, a word used by two groups would end
// up with the handler of the later one.
void SettingsCommands::install(SelfTestCommands& commands, Environment env)
{
    std::map<QString, Handler> h;
    addWindowCommands(h);
    addPreferenceCommands(h);
    addWizardCommands(h, std::move(env.updates));
    // The handlers are moved out, which leaves the map with empty ones; it is dropped right after
    // the loop.
    for (auto& [name, handler] : h)
        commands.add(name, std::move(handler));
}
