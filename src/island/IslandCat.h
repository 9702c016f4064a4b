#pragma once

#include "cat/CatMood.h"
#include "foundation/Cadence.h"
#include "foundation/Geometry.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CatRig;
class IslandController;
struct HostInfo;

// The text last handed to a notch cat's label; the cat step compares it to know when a running clock or
// count in the label has moved on.
struct CatLabelCache {
    static QString last;
};

// What the cat beside the notch reads and feeds beyond the island: the pomodoro, the music, the chat
// watcher, the user's idle time and the clocks it reads, and the cat widget centre, the desktop pet and
// the developer's enlarged cat it hands each new mood to. The defaults read nothing and feed nobody, so
// tests override only what they look at; program() serves the real ones.
class IslandCatSources {
public:
    virtual ~IslandCatSources() = default;

    virtual bool focusing() { return false; }
    virtual double pomodoroRemaining() { return 0; }
    virtual bool musicPlaying() { return false; }
    // The now-playing record's title and artist; empty when there is none.
    virtual std::pair<QString, QString> nowPlaying() { return {}; }
    // The chosen chat apps in the user's order, each with its unread count.
    virtual std::vector<CatChatUnread> chats() { return {}; }

    // Seconds since the last keyboard or mouse input; asked on the full step only, and only once it could
    // have grown to where it decides the mood.
    virtual double idleSeconds() { return 0; }
    // Wall time in seconds since 1970, and the local hour (0 … 23) at a wall time.
    virtual double wallNow();
    virtual int localHour(double wallNow);
    virtual QString hostName(const HostInfo&) { return {}; }

    virtual bool reduceMotion();
    // Locked, asleep or in simulated lock.
    virtual bool screenUnavailable() { return false; }
    // The cat's sound event, with the new state's id as its note.
    virtual void sound(const QString& /*note*/) { }

    // The cat widget centre: a new state with its lines, fresh lines for the shown one, when the shown
    // state began (wall time), and what it recorded of the last finished and failed session and quota reset.
    virtual void centreUpdate(CatState, const QStringList& /*reason*/, bool /*preview*/) { }
    virtual void centreRefresh(const QStringList& /*reason*/) { }
    virtual std::optional<double> centreSince() { return std::nullopt; }
    virtual std::optional<QStringList> lastDone() { return std::nullopt; }
    virtual std::optional<QStringList> lastError() { return std::nullopt; }
    virtual std::optional<QString> quotaChange() { return std::nullopt; }

    virtual void petState(CatState) { }
    // The desktop pet's window exists, and its frame step (pointer in global points, y up; system uptime),
    // which answers when it acts next.
    virtual bool petShown() { return false; }
    virtual std::optional<double> petStep(PointF /*screenPoint*/, double /*now*/) { return std::nullopt; }
    // The enlarged developer cat, when the developer tool opened it.
    virtual CatRig* bigCat() { return nullptr; }

    // The program's own pomodoro, music centre, chat watcher, X idle time, screen state and sound centre.
    // The terminal names come from the caller, which knows the terminal hosts.
    static std::shared_ptr<IslandCatSources> program(std::function<QString(const HostInfo&)> hostName = {});
};

// A change of the cat's mood that is held back, and the island time it was first computed.
struct CatPending {
    CatState state = CatState::fishing;
    double since = 0;

    bool operator==(const CatPending&) const = default;
};

// What the cat alone keeps of an island, with the values a fresh island starts from. Times are island
// time.
struct CatMoodState {
    // A state forced by the settings' preview, the self-test or the promo film, shown until `forcedUntil`.
    std::optional<CatState> forcedCatState;
    double forcedUntil = 0;
    // The next frame takes the full mood step: a verb changed what the mood reads. Between such frames
    // the island's mood timer takes it every `moodPeriod`.
    bool stepSoon = true;
    // The island time of the last full mood step.
    double lastFullStep = -std::numeric_limits<double>::infinity();
    // The pointer following looks at most 15 times a second; it keeps the island time of its next run.
    Cadence follow { 1.0 / 15 };
    // When the pointer left the cat's range while it still looked; its look, for the geometry report.
    std::optional<double> catFarSince;
    QString catLookDebug = QStringLiteral("-");
    // The state shown, and whether the mood step has shown one yet.
    CatState catState = CatState::fishing;
    bool catPrimed = false;
    std::optional<CatPending> catPending;
    // The cat is happy, shows an error and eats until these times.
    double happyUntil = 0;
    double errorUntil = 0;
    double eatUntil = 0;
    // The user's switch for the cat beside the notch.
    bool catOn = true;
};

// The cat beside the notch: its mood step (primary island), its label and the pointer following of every
// island. It owns the cat's mood state (`CatMoodState`): its readers are const, and each verb that changes
// what the cat shows asks the island's frame requests for the cat stage (and the end of a timed hold at
// its time). The frame loop and the preferences step it; the session refresh and the notice intake hold
// its happy and error looks, the notices its eating look after a quota reset, the settings window, the
// self-test and the promo film force a state, and a further island shows the primary's state. Main thread
// only.
class IslandCat {
public:
    // The label's room between the text and the island edge is measured on this clock face: the text
    // keeps its width while the clock ticks.
    static constexpr double clockRoom = 2;
    // The full mood step runs at least this often, in seconds: on the island's mood timer, outside the
    // frames, so a still island runs no frame for a mood that stays.
    static constexpr double moodPeriod = 0.5;

    explicit IslandCat(std::shared_ptr<IslandCatSources> sources = std::make_shared<IslandCatSources>());

    IslandCatSources& sources() { return *m_sources; }

    // Reading.
    CatState catState() const { return m_state.catState; }
    bool catOn() const { return m_state.catOn; }
    bool primed() const { return m_state.catPrimed; }
    const std::optional<CatPending>& pending() const { return m_state.catPending; }
    const std::optional<CatState>& forcedCatState() const { return m_state.forcedCatState; }
    double forcedUntil() const { return m_state.forcedUntil; }
    double happyUntil() const { return m_state.happyUntil; }
    double errorUntil() const { return m_state.errorUntil; }
    double eatUntil() const { return m_state.eatUntil; }
    const std::optional<double>& farSince() const { return m_state.catFarSince; }
    // "x,y" of the cat's look, "-" while it looks ahead.
    const QString& lookDebug() const { return m_state.catLookDebug; }
    const CatMoodState& state() const { return m_state; }

    // Shows `state` until island time `until`, whatever the mood computes; nothing ends a forced state.
    void force(IslandController& c, std::optional<CatState> state, double until);
    // Keeps the cat happy, in its error look or eating until island time `until`.
    void holdHappy(IslandController& c, double until);
    void holdError(IslandController& c, double until);
    void holdEating(IslandController& c, double until);
    // The user's switch for the cat beside the notch.
    void setCatOn(IslandController& c, bool on);
    // Shows a state without the mood step: a further island shows the primary's.
    void showState(IslandController& c, CatState state);
    // The next frame takes the full mood step, whenever the last one was: the promo film's cut to a new
    // shot.
    void stepFullyNextFrame(IslandController& c);

    // The full mood step (steps 2 to 10): reads every signal the mood reads and shows what it computes.
    // The primary island's mood timer takes it every `moodPeriod`; everything it changes in the picture
    // goes through verbs that ask their stage, so a mood that stays asks for no frame.
    void stepMood(IslandController& c, double now);

    // The frame loop's steps: the label's clock and, when asked for or before the cat has a state, the
    // full mood step (primary island); the label; the pointer following.
    void stepPet(IslandController& c, double now);
    void refreshCatLabel(IslandController& c);
    void stepCatFollow(IslandController& c, PointF mouse, double now);
    // The width the closed island keeps for the cat's label.
    double catLabelWidth(IslandController& c);
    bool desktopPetShown() { return m_sources->petShown(); }
    // `screenPoint` as for mouse acceptance. Asks the cat stage for the pet's next step.
    void stepDesktopPet(IslandController& c, PointF screenPoint, double now);

    // The label's text for the shown state and whether its dots show.
    std::pair<QString, bool> catLabelText(IslandController& c);
    // Everything the mood reads, as it is at island time `now`.
    CatSignals catSignals(IslandController& c, double now);
    CatState computeCatState(IslandController& c, double now);
    QStringList catReason(IslandController& c, CatState state, double now);
    static QColor labelColor(CatState state);

    // Whole seconds since a session's turn began, 0 … 10⁷; a start that is not a number counts as absent.
    static double stopwatchSeconds(std::optional<double> start, std::optional<double> since, double wallNow);
    // "m:ss", minutes not wrapped into hours.
    static QString stopwatchText(double seconds);
    // Seconds from `wallNow` until the stopwatch shows its next second; nothing while it shows no clock or
    // stands at its limit.
    static std::optional<double> stopwatchTurnIn(
        std::optional<double> start, std::optional<double> since, double wallNow);
    // Seconds until the label's running clock (a session's stopwatch, the pomodoro's countdown) shows
    // another text; nothing while the label shows no clock.
    std::optional<double> labelClockTurnIn(IslandController& c);
    // The clock face a label is measured on: "00:00", one more "0" for each minute digit beyond two.
    static QString widestClock(double seconds);
    // The number of minute digits on that face: at least 2.
    static int clockDigits(double seconds);

private:
    // The user's idle time for the mood: read from the sources only when the last reading, grown by the
    // island time since, could have reached the shortest idle time that puts the cat to sleep.
    double idleSeconds(double now);
    // The ends of the timed looks, of a forced state and of a held-back change's hold; whether one came
    // due since the last full step, and the soonest still to come.
    std::vector<double> timesDue() const;
    bool timeCameDue(double now) const;
    std::optional<double> nextTimeDue(double now) const;

    std::shared_ptr<IslandCatSources> m_sources;
    CatMoodState m_state;
    // What the measured text is made of. The closed geometry asks for the label's width many times a
    // frame: the text is built and measured again only when one of these changes.
    struct WidthInputs {
        CatState state = CatState::working;
        quint64 language = 0; // L10n::revision()
        bool clock = false; // a running session's stopwatch
        std::string agent; // that session's agent
        int number = 0; // the clock face's minute digits, or the running count of the busy state
        bool operator==(const WidthInputs&) const = default;
    };
    std::optional<WidthInputs> m_widthInputs;
    double m_width = 0;
    double m_widthExtra = 0;
    // The label's width at its last refresh.
    double m_labelWidthShown = -1;
    // The last idle time read from the sources, and the island time it was read at.
    struct IdleRead {
        double seconds = 0;
        double at = 0;
    };
    std::optional<IdleRead> m_idleRead;
};
