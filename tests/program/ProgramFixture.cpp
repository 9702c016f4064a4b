/*
 * Launches the real application delegate inside a test process and lets a row drive it like a user
 * would. The constructor starts the program and the destructor takes it down in a fixed order; in
 * between, the accessors reach everything through the delegate. Pointer helpers turn view points
 * into Qt events that are delivered synchronously, while effects that need the event loop are
 * awaited by polling with turnUntil. Session files and the input log are reached through paths
 * under the private home.
 */
#include "program/ProgramFixture.h"

#include "app/AppDelegate.h"
#include "app/InstanceChannel.h"
#include "app/ProgramIsland.h"
#include "cat/CatRig.h"
#include "foundation/WidgetCanvas.h"
#include "island/IslandChromeDriver.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandInput.h"
#include "island/IslandView.h"
#include "platform/UserDefaults.h"
#include "records/AgentSession.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"
#include "settings/SettingsController.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// View points have y going up and widget points have y going down, so y is flipped against the
// current height: in a view 200 high, (40, 30) becomes (40, 170).
QPointF widgetPoint(IslandView& view, PointF p)
{
    return QPointF(p.x, view.height() - p.y);
}

// Here `button` is the one that caused the event and `buttons` the set held once it has happened.
// So a press carries left in both, a release carries left and then none, and a plain move carries
// neither. sendEvent returns only after the view has handled the event.
void sendMouse(IslandView& view, QEvent::Type type, PointF p, Qt::MouseButton button, Qt::MouseButtons buttons,
    Qt::KeyboardModifiers modifiers)
{
    QPointF local = widgetPoint(view, p);
    QMouseEvent event(type, local, view.mapToGlobal(local), button, buttons, modifiers);
    QCoreApplication::sendEvent(&view, &event);
}

// Every island of a row runs under the frame witness, whose report fails the row.
void underFrameWitness(IslandController::Environment& island)
{
    island.environment = ProgramFixture::withFrameWitness(std::move(island.environment));
    // ADD_FAILURE is not fatal: the row is marked failed but runs on, so one row can collect
    // several reports.
    island.frameWitnessFailed = [](const std::string& report) { ADD_FAILURE() << report; };
}

} // namespace

std::function<std::optional<std::string>(const char*)> ProgramFixture::withFrameWitness(
    std::function<std::optional<std::string>(const char*)> environment)
{
    return [environment = std::move(environment)](const char* name) -> std::optional<std::string> {
        if (std::string_view(name) == "TARNLIGHT_FRAME_WITNESS")
            return std::string("1");
        // An empty function is accepted and answers nothing for other names, since calling an
        // empty std::function would throw.
        return environment ? environment(name) : std::nullopt;
    };
}

ProgramFixture::ProgramFixture()
{
    ProgramIsland::installWidgetFamilies();
    AppDelegate::Environment env = ProgramIsland::delegateEnvironment(underFrameWitness);
    // Never yield to, nor end, another running copy: this process is the only program of the row.
    env.enforce = [](const SingleInstance::Launch&, InstanceChannel*) { return SingleInstance::Outcome::goOn; };
    // The update checker stays: its built-in addresses are empty, so a check asks nothing until a row
    // points "tarnlight.update.feed" at a local server.
    // The link handler entry is written by xdg-mime, outside the private home's reach.
    env.installUrlHandler = nullptr;
    // The channel is made first because the delegate is handed a plain pointer to it when
    // launching; ownership stays with the fixture.
    m_channel = std::make_unique<InstanceChannel>();
    m_delegate = std::make_unique<AppDelegate>(std::move(env));
    // ASSERT macros return from the function and so cannot be used in a constructor. These checks
    // record a failure and carry on.
    if (!m_delegate->willFinishLaunching({}, m_channel.get()))
        ADD_FAILURE() << "the program declined to start";
    m_delegate->didFinishLaunching();
    if (!m_delegate->island())
        ADD_FAILURE() << "the program mounted no island";
    // The first frames: the island lays itself out and draws.
    turn(100);
}

ProgramFixture::~ProgramFixture()
{
    // Teardown runs opposite to the launch: islands stop while the delegate still exists, and the
    // channel goes last because the delegate was given its pointer.
    m_delegate->stopIslands();
    m_delegate.reset();
    // Objects released with deleteLater wait for an event loop that may not turn again, so their
    // deletion is forced here, before the channel goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_channel.reset();
}

IslandController& ProgramFixture::island()
{
    // Needs a mounted primary island; the constructor has already failed the row if there is none.
    return *m_delegate->island();
}

IslandView& ProgramFixture::view()
{
    return *island().canvas();
}

UserDefaults& ProgramFixture::defaults()
{
    return island().defaults();
}

SettingsController& ProgramFixture::settings()
{
    return m_delegate->settingsController();
}

std::string ProgramFixture::home()
{
    const char* home = std::getenv("TARNLIGHT_PROGRAM_TEST_HOME");
    return home ? home : "";
}

std::string ProgramFixture::dataFolder()
{
    return home() + "/data";
}

std::string ProgramFixture::configFolder()
{
    return home() + "/config/tarnlight";
}

// The file is read afresh on each call, so a row can poll it through turnUntil. A file that does
// not exist yet gives no lines. "12:34:56.789 press" comes back as "press", and a line of 13
// characters or fewer is kept whole.
std::vector<std::string> ProgramFixture::logLines()
{
    std::vector<std::string> lines;
    std::ifstream in(home() + "/home/bright-moor/selftest/input.log");
    std::string line;
    while (std::getline(in, line))
        // Past the "HH:mm:ss.SSS " stamp.
        lines.push_back(line.size() > 13 ? line.substr(13) : line);
    return lines;
}

bool ProgramFixture::logHas(const std::string& needle)
{
    for (const std::string& line : logLines()) {
        if (line.find(needle) != std::string::npos)
            return true;
    }
    return false;
}

// The condition is tested before the first turn and once more at the end, so it runs at least
// twice and must bear repeating. One that comes true just as time runs out still counts.
bool ProgramFixture::turnUntil(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns as soon as the queue is empty, so this short sleep keeps the wait
        // from spinning at full load.
        QThread::msleep(2);
    }
    return done();
}

void ProgramFixture::turn(int ms)
{
    // A condition that never holds makes the wait last its full time.
    turnUntil([] { return false; }, ms);
}

void ProgramFixture::moveTo(PointF viewPoint)
{
    IslandView& v = view();
    QPointF local = widgetPoint(v, viewPoint);
    // The system cursor is moved as well as the event sent, because code that asks for the
    // cursor's position would not learn it from a synthetic event.
    QCursor::setPos(v.mapToGlobal(local).toPoint());
    sendMouse(v, QEvent::MouseMove, viewPoint, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
}

void ProgramFixture::press(PointF viewPoint, Qt::KeyboardModifiers modifiers)
{
    moveTo(viewPoint);
    sendMouse(view(), QEvent::MouseButtonPress, viewPoint, Qt::LeftButton, Qt::LeftButton, modifiers);
}

void ProgramFixture::drag(PointF viewPoint)
{
    IslandView& v = view();
    QCursor::setPos(v.mapToGlobal(widgetPoint(v, viewPoint)).toPoint());
    // The left button stays in the held set, which tells this move apart from the hover that
    // moveTo sends.
    sendMouse(v, QEvent::MouseMove, viewPoint, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
}

void ProgramFixture::release(PointF viewPoint)
{
    IslandView& v = view();
    QCursor::setPos(v.mapToGlobal(widgetPoint(v, viewPoint)).toPoint());
    sendMouse(v, QEvent::MouseButtonRelease, viewPoint, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
}

void ProgramFixture::click(PointF viewPoint)
{
    press(viewPoint);
    release(viewPoint);
}

void ProgramFixture::rightClick(PointF viewPoint)
{
    moveTo(viewPoint);
    sendMouse(view(), QEvent::MouseButtonPress, viewPoint, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    sendMouse(view(), QEvent::MouseButtonRelease, viewPoint, Qt::RightButton, Qt::NoButton, Qt::NoModifier);
}

void ProgramFixture::key(int qtKey, const QString& text, Qt::KeyboardModifiers modifiers)
{
    // Without a focused widget the key goes to the island view. The target is chosen once, so the
    // release reaches the same widget even if the press moves the focus.
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = &view();
    QKeyEvent down(QEvent::KeyPress, qtKey, modifiers, text);
    QCoreApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, qtKey, modifiers, text);
    QCoreApplication::sendEvent(target, &up);
}

void ProgramFixture::type(const QString& text)
{
    // Key code 0 leaves only the text to identify the key: "ab" sends press and release of "a",
    // then of "b".
    for (QChar ch : text)
        key(0, QString(ch));
}

std::shared_ptr<IslandController> ProgramFixture::furtherIsland()
{
    IslandController& primary = island();
    NotchScreen further = primary.notch();
    // Frame and hole shift by the same width, so the hole keeps its place within its screen: with
    // a frame at 0 of width 1440, a hole at 620 moves to 2060.
    further.frame.x += further.frame.width;
    further.holeScreen.x += further.frame.width;
    further.displayID = QStringLiteral("offscreen-2");
    IslandController::Environment env = ProgramIsland::environment(&primary, primary.input().settings());
    underFrameWitness(env);
    auto* made = new IslandController(further, &primary, std::move(env));
    made->startSecondary(primary);
    // The custom deleter stops drawing before the island is destroyed, whichever copy of the
    // pointer is the last to go.
    return std::shared_ptr<IslandController>(made, [](IslandController* island) {
        island->stopDrawing();
        delete island;
    });
}

void ProgramFixture::writeRunningSession(const std::string& id, const std::string& prompt)
{
    writeSession(id, prompt, SessionState::running);
}

void ProgramFixture::writeSession(const std::string& id, const std::string& prompt, SessionState state)
{
    AgentSession session;
    session.id = id;
    session.agent = "claude";
    // This process's own id names a process that is alive for as long as the row runs.
    session.pid = ::getpid();
    session.cwd = home() + "/project";
    session.state = state;
    session.prompt = prompt;
    // Milliseconds become seconds with the fraction kept: 1700000000500 is stored as 1700000000.5.
    session.updated = double(QDateTime::currentMSecsSinceEpoch()) / 1000;
    writeJSON(session, SessionPaths::file(SessionPaths::sessions(), session.id));
}

PointF ProgramFixture::closedCentre()
{
    IslandController& c = island();
    RectF closed = c.geometry().collapsedRect(c);
    return { closed.midX(), closed.midY() };
}

// Three conditions are checked in turn, and `why` is written only when one fails. The returned rig
// is not owned by the caller.
const CatRig* ProgramFixture::settleIdleCat(std::string& why)
{
    IslandController& c = island();
    const CatRig* rig = nullptr;
    if (!turnUntil([&] {
            rig = c.inspect().chrome().catRig();
            return rig && rig->state() == CatState::fishing;
        })) {
        why = "the notch cat never settled on its idle state";
        return nullptr;
    }
    // Past the first frames, when the island lays itself out and draws whole.
    turn(1500);
    if (!(c.inspect().open().progress() < 0.01)) {
        why = "the island is not closed";
        return nullptr;
    }
    // A start still settling on a busy machine keeps the frame loop above its idle rate.
    if (!turnUntil([&] { return c.inspect().frame().frameRatePreferred == 10; }, 30000)) {
        why = "the closed island never fell to its idle rate; it asks for "
            + std::to_string(c.inspect().frame().frameRatePreferred);
        return nullptr;
    }
    return rig;
}

bool ProgramFixture::openIsland()
{
    click(closedCentre());
    IslandController& c = island();
    // The click only starts the opening; progress rises towards 1 as the event loop turns, and
    // above 0.99 counts as open.
    return turnUntil([&] { return c.inspect().open().progress() > 0.99; }, 30000);
}

std::optional<PointF> ProgramFixture::terminalsPoint(const RectF& widgetRect)
{
    IslandController& c = island();
    // The canvas is asked for at each call, so a point taken before the layout changed should be
    // fetched again.
    std::optional<WidgetCanvas> canvas = c.geometry().terminalsCanvas(c);
    if (!canvas)
        return std::nullopt;
    const RectF view = canvas->rect(widgetRect);
    return PointF { view.midX(), view.midY() };
}
