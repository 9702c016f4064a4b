#pragma once

#include "foundation/Geometry.h"
#include "records/SessionState.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AppDelegate;
class CatRig;
class IslandController;
class IslandView;
class InstanceChannel;
class SettingsController;
class UserDefaults;

// The running program as `tarnlight` builds it: the application delegate from the program's own
// environment, launched, with its islands, menu-bar item and settings controller, in the private home
// the test's main made. Only what would reach outside this machine or this process is left out: the
// single-instance rule (it would yield to or end other copies). The update checker asks nothing while no
// feed address is set (it has no built-in one).
//
// The rows drive it through its real entry points: mouse and key events on the island view, files in
// the data folder, the user defaults. Points are island view points (origin bottom-left, y up).
//
// Every island of it runs under the frame witness (TARNLIGHT_FRAME_WITNESS=1 in the environment it is
// given): a frame nothing asked for that would change the picture fails the row with the witness's report.
class ProgramFixture {
public:
    ProgramFixture();
    ~ProgramFixture();
    ProgramFixture(const ProgramFixture&) = delete;
    ProgramFixture& operator=(const ProgramFixture&) = delete;

    AppDelegate& delegate() { return *m_delegate; }
    // The primary island; every row has one.
    IslandController& island();
    IslandView& view();
    UserDefaults& defaults();
    SettingsController& settings();

    // `environment` with TARNLIGHT_FRAME_WITNESS=1 added, as the fixture gives it to its islands.
    static std::function<std::optional<std::string>(const char*)> withFrameWitness(
        std::function<std::optional<std::string>(const char*)> environment);

    // The private home and its folders.
    static std::string home();
    static std::string dataFolder();
    static std::string configFolder();
    // The input log's lines, without their time stamps.
    static std::vector<std::string> logLines();
    static bool logHas(const std::string& needle);

    // Turns the event loop until `done` holds or `ms` pass; whether it holds. The default is generous,
    // as a busy machine runs the program slowly; a condition that holds returns at once.
    static bool turnUntil(const std::function<bool()>& done, int ms = 30000);
    // Turns the event loop for `ms`.
    static void turn(int ms);

    // The pointer: moved to a view point (the frame loop reads it), pressed, dragged and released there.
    void moveTo(PointF viewPoint);
    void press(PointF viewPoint, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void drag(PointF viewPoint);
    void release(PointF viewPoint);
    void click(PointF viewPoint);
    // The right button pressed and released there. The press runs the island's context menu modally, so a
    // row chooses from the menu from a timer it starts before.
    void rightClick(PointF viewPoint);
    // A key on the island view, as the keyboard would send it.
    void key(int qtKey, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Text typed into whatever has the keyboard focus now.
    void type(const QString& text);

    // An island on a further screen beside the primary's, made and started as the program mounts one;
    // it stops and goes with the returned owner.
    std::shared_ptr<IslandController> furtherIsland();

    // A Claude Code session of this process, written where and as the hook writes it.
    static void writeSession(const std::string& id, const std::string& prompt, SessionState state);
    static void writeRunningSession(const std::string& id, const std::string& prompt);

    // The closed island's centre, and opening the island with a click there; whether it opened.
    PointF closedCentre();
    bool openIsland();
    // Waits for the closed island to idle: the notch cat fishing, the first frames that lay the island
    // out and draw it whole over, the frame loop at its idle rate. The cat's rig, or null with `why` set.
    const CatRig* settleIdleCat(std::string& why);
    // The view point at the middle of a rectangle of the terminals widget (a session row, a button of
    // the approval card or the detail page) as the widget is drawn now; nothing while it is not placed.
    std::optional<PointF> terminalsPoint(const RectF& widgetRect);

private:
    std::unique_ptr<InstanceChannel> m_channel;
    std::unique_ptr<AppDelegate> m_delegate;
};
