/*
 * Keeps one small floating window with an animated cat in step with a settings file, the screens,
 * the pointer and a clock, all reached through the functions in the environment. The window, the
 * rig and the stage are made together in show() and dropped together in hide(), so most methods
 * begin by checking that they exist. Setters write the settings first and then act on the window.
 * updateRunning() alone starts the animation; step(), called per frame, rechecks that decision,
 * then drives mouse handling, gaze and the idle stretch. Callbacks that can fire late hold a weak
 * handle that expires with the pet.
 */
#include "cat/DesktopPet.h"

#include "cat/CatRig.h"
#include "foundation/L10n.h"
#include "platform/NotificationCenter.h"
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/Transaction.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetHost.h"

#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

// The pointer is looked at within this many points of the eyes.
constexpr double lookRadius = 520;
// Seconds between the last move and the save of the place.
constexpr double moveSaveDelay = 0.4;

void pauseLayer(const layers::LayerPtr& root)
{
    root->setTimeOffset(root->currentTime());
    root->setSpeed(0);
}

} // namespace

// Only loads the settings; no window opens here. Without a loader, or when loading yields nothing,
// the defaults apply: disabled, medium, not click-through. An enabled pet first appears with
// setEnabled() or the next setState().
DesktopPet::DesktopPet(Environment environment)
    : m_env(std::move(environment))
{
    if (m_env.load)
        m_file = m_env.load().value_or(DesktopPetFile {});
}

DesktopPet::~DesktopPet()
{
    hide();
}

// Saves before posting, so the new settings are already written when observers hear of the change.
void DesktopPet::changed()
{
    if (m_env.save)
        m_env.save(m_file);
    if (m_env.center)
        m_env.center->post(didChange);
}

// An identifier that matches no current screen falls back to the main one, as does a missing
// identifier. The main index is checked against the list: index 2 with two screens gives nothing.
std::optional<PetScreen> DesktopPet::screenOf(const std::optional<QString>& id) const
{
    std::vector<PetScreen> screens = m_env.screens ? m_env.screens() : std::vector<PetScreen> {};
    if (id) {
        for (const PetScreen& screen : screens) {
            if (screen.id == *id)
                return screen;
        }
    }
    std::optional<std::size_t> main = m_env.mainScreen ? m_env.mainScreen() : std::nullopt;
    if (main && *main < screens.size())
        return screens[*main];
    return std::nullopt;
}

// Used both for a new window and for a new size, so an old rig's layer is taken off the stage
// before its replacement goes on. Needs m_stage to exist, and callers must follow with
// updateRunning() or the cat stays still.
void DesktopPet::makeRig()
{
    const double h = height();
    if (m_rig)
        m_rig->root()->removeFromSuperlayer();
    m_rig = std::make_unique<CatRig>(h, m_env.scale > 0 ? m_env.scale : 2);
    m_rig->set(m_state, m_env.reduceMotion && m_env.reduceMotion());
    // A new rig starts paused: only updateRunning() lets it run.
    m_rig->setRunning(false);
    const SizeF size = DesktopPetGeometry::panelSize(h);
    layers::Transaction transaction;
    transaction.setDisableActions(true);
    m_stage->setBounds({ 0, 0, size.width, size.height });
    // Anchoring the middle of the edge at y = 0 keeps that edge in place when stretch() scales the
    // stage.
    m_stage->setAnchorPoint({ 0.5, 0 });
    m_stage->setPosition({ size.width / 2, 0 });
    m_rig->root()->setPosition(DesktopPetGeometry::rootPosition(h));
    m_stage->addSublayer(m_rig->root());
}

// Does nothing while a window exists, so repeated calls are harmless; if no window could be made,
// a later call tries again. The stage must come before makeRig(), which fills it, and the first
// stretch falls 20 to 40 seconds from now.
void DesktopPet::show()
{
    if (m_window || !m_env.makeWindow)
        return;
    const SizeF size = DesktopPetGeometry::panelSize(height());
    m_window = m_env.makeWindow(size);
    if (!m_window)
        return;
    m_stage = layers::Layer::create();
    makeRig();
    m_window->setIgnoresMouse(m_file.clickThrough);
    m_window->present(m_stage);
    restorePosition();
    const double now = m_env.uptime ? m_env.uptime() : 0;
    m_nextStretch = now + (m_env.uniform ? m_env.uniform(20, 40) : 30);
    updateRunning();
}

void DesktopPet::hide()
{
    ++m_moveGeneration; // a pending save of the place is dropped
    if (m_rig)
        m_rig->setRunning(false);
    if (m_window)
        m_window->close();
    m_window.reset();
    m_rig.reset();
    m_stage.reset();
    m_running = false;
}

void DesktopPet::pause()
{
    if (!m_rig)
        return;
    m_rig->setRunning(false);
    if (m_rig->following())
        m_rig->follow(std::nullopt);
    m_running = false;
}

// The cat runs only when the pet is enabled, its window is exposed, and neither lock flag is set.
// Any other case goes through pause(), which also lets go of the pointer so the gaze does not stay
// fixed on an old spot.
void DesktopPet::updateRunning()
{
    if (!m_window || !m_rig) {
        m_running = false;
        return;
    }
    m_occluded = !m_window->exposed();
    const ScreenFlags flags = m_env.screenFlags ? m_env.screenFlags() : ScreenFlags {};
    if (m_file.enabled && !m_occluded && !flags.lockedOrAsleep && !flags.simulatedLock) {
        m_rig->setRunning(true);
        m_running = true;
        return;
    }
    pause();
}

void DesktopPet::restorePosition()
{
    if (!m_window)
        return;
    const std::vector<PetScreen> screens = m_env.screens ? m_env.screens() : std::vector<PetScreen> {};
    const std::optional<std::size_t> main = m_env.mainScreen ? m_env.mainScreen() : std::nullopt;
    if (std::optional<RectF> frame
        = DesktopPetGeometry::restoredFrame(m_file, screens, main, DesktopPetGeometry::panelSize(height())))
        m_window->setFrame(*frame);
}

// The geometry step may hand back a different frame from the window's own; the window is moved
// only when the two differ. The updated settings replace m_file before changed() saves them.
void DesktopPet::remember()
{
    if (!m_window)
        return;
    std::optional<PetScreen> screen = screenOf(m_window->screenID());
    if (!screen)
        return;
    DesktopPetGeometry::Remembered r = DesktopPetGeometry::remember(m_file, *screen, m_window->frame());
    if (!(r.frame == m_window->frame()))
        m_window->setFrame(r.frame);
    if (m_env.log)
        m_env.log(r.logLine);
    m_file = std::move(r.file);
    changed();
}

// Each move takes a new generation number, and a delayed step saves only if its number is still
// the latest. Moves at 0, 0.1 and 0.3 s start three timers, but only the one firing at 0.7 s
// saves. The alive check comes first because reading m_moveGeneration after destruction would be
// invalid.
void DesktopPet::windowMoved()
{
    const std::int64_t generation = ++m_moveGeneration;
    if (!m_env.after)
        return;
    std::weak_ptr<int> alive = m_alive;
    m_env.after(moveSaveDelay, [this, alive, generation] {
        if (alive.lock() && generation == m_moveGeneration)
            remember();
    });
}

void DesktopPet::setEnabled(bool on)
{
    if (on == m_file.enabled)
        return;
    // Set before show(), because updateRunning() inside it reads this flag and would leave the cat
    // paused.
    m_file.enabled = on;
    if (on)
        show();
    else
        hide();
    changed();
}

void DesktopPet::hideFromMenu()
{
    if (!m_file.enabled)
        return;
    m_file.enabled = false;
    hide();
    changed();
}

void DesktopPet::setSize(DesktopPetSize size)
{
    if (size == m_file.size)
        return;
    // height() reads this field, so it must change before the new panel size and rig are worked
    // out below.
    m_file.size = size;
    if (m_window && m_stage) {
        std::optional<PetScreen> screen = screenOf(m_window->screenID());
        const RectF frame = DesktopPetGeometry::resized(m_window->frame(), DesktopPetGeometry::panelSize(height()),
            screen ? std::optional<RectF>(screen->visible) : std::nullopt);
        m_window->setFrame(frame);
        makeRig();
        updateRunning();
        remember();
        return;
    }
    changed();
}

void DesktopPet::setClickThrough(bool on)
{
    m_file.clickThrough = on;
    if (m_window)
        m_window->setIgnoresMouse(on);
    changed();
}

// The state is stored first because show() builds its rig from m_state. This is also how a pet
// enabled in the loaded settings gets its window.
void DesktopPet::setState(CatState state)
{
    m_state = state;
    if (m_file.enabled && !m_window)
        show();
    if (m_rig)
        m_rig->set(state, m_env.reduceMotion && m_env.reduceMotion());
}

void DesktopPet::step(PointF mouse, double now)
{
    if (!m_window || !m_rig)
        return;
    // 1. At most 15 times a second, starting with the first frame.
    if (!m_step.due(now))
        return;
    m_step.ran(now);
    // 2. The screen state no longer matches what runs.
    const ScreenFlags flags = m_env.screenFlags ? m_env.screenFlags() : ScreenFlags {};
    // While unlocked, this is true whenever the cat is paused without a simulated lock. A covered
    // pet is therefore checked for exposure again on every acting step, and resumes even if no
    // exposure event arrives.
    if ((flags.lockedOrAsleep && m_running) || (!flags.lockedOrAsleep && m_running == flags.simulatedLock))
        updateRunning();
    // 3. A click-through pet takes the mouse while the option (Alt) key is held over it.
    if (m_file.clickThrough) {
        // Runs before the paused check, so a still cat can be grabbed too. If the window ignores
        // the mouse (true) and should take it (true), the values are equal and the flag flips;
        // releasing the key or leaving the frame flips it back.
        const bool take = m_env.optionHeld && m_env.optionHeld() && m_window->frame().contains(mouse);
        if (m_window->ignoresMouse() == take)
            m_window->setIgnoresMouse(!take);
    } else if (m_window->ignoresMouse()) {
        m_window->setIgnoresMouse(false);
    }
    // 4.
    if (!m_running || (m_env.reduceMotion && m_env.reduceMotion()))
        return;
    // 5. Looking at the pointer while idle or waiting.
    const std::optional<CatState> shown = m_rig->state();
    if (shown == CatState::fishing || shown == CatState::waiting) {
        const double h = height();
        const double k = h / 100;
        const PointF root = DesktopPetGeometry::rootPosition(h);
        const RectF frame = m_window->frame();
        // Finds the eyes in global points from the rig's root and the cat's height; at height 84
        // they lie 16.8 points left of the root.
        const PointF eye { frame.x + root.x - 0.7 * h + 50 * k, frame.y + root.y + 0.5 * h - 50.3 * k };
        const double dx = mouse.x - eye.x;
        const double dy = eye.y - mouse.y;
        if (std::hypot(dx, dy) < lookRadius)
            m_rig->follow(PointF { std::clamp(dx / 180, -1.0, 1.0), std::clamp(dy / 130, -0.6, 1.0) });
        else if (m_rig->following())
            m_rig->follow(std::nullopt);
    }
    // 6. The idle stretch.
    if (shown == CatState::fishing && !m_rig->following() && now > m_nextStretch)
        stretch();
}

// Checks everything again because it can be called from outside step(). The next time is drawn
// only once a stretch really starts.
void DesktopPet::stretch()
{
    if (!m_rig || !m_stage || !m_running || (m_env.reduceMotion && m_env.reduceMotion())
        || m_rig->state() != CatState::fishing)
        return;
    const double now = m_env.uptime ? m_env.uptime() : 0;
    m_nextStretch = now + (m_env.uniform ? m_env.uniform(45, 90) : 60);
    const auto ease = layers::TimingFunction::easeInEaseOut();
    for (const auto& [path, values] :
        { std::pair<const char*, std::vector<double>> { "transform.scale.y", { 1, 1.06, 1.06, 1 } },
            std::pair<const char*, std::vector<double>> { "transform.scale.x", { 1, 0.97, 0.97, 1 } } }) {
        layers::KeyframeAnimation animation(path);
        std::vector<layers::AnimValue> keyed(values.begin(), values.end());
        animation.setValues(std::move(keyed));
        // Over 1.6 s the cat grows until 0.56 s, holds until 1.04 s and settles back. At 1.06
        // times, an 84-point height becomes about 89, while the width narrows to 0.97.
        animation.setKeyTimes({ 0, 0.35, 0.65, 1 });
        animation.setTimingFunctions({ ease, ease, ease });
        animation.setDuration(1.6);
        animation.setFrameRateRange({ 15, 30, 24 });
        m_stage->addAnimation(animation, std::string("stretch.") + path);
    }
    m_rig->yawn(1.6);
}

void DesktopPet::debugMove(double x, double y)
{
    if (!m_window)
        return;
    std::optional<PetScreen> main = screenOf(std::nullopt);
    if (!main)
        return;
    const RectF frame = m_window->frame();
    // Turns a distance from the top into a y-up bottom edge. With the screen's top at 1000, y = 20
    // and a height of 100, the bottom is 880 and the top 980.
    m_window->setFrame({ main->frame.minX() + x, main->frame.maxY() - y - frame.height, frame.width, frame.height });
    remember();
}

QString DesktopPet::debugLine() const
{
    const QString size = DesktopPetSizes::rawValue(m_file.size);
    std::optional<PetScreen> main = screenOf(std::nullopt);
    if (!m_window || !main)
        return QStringLiteral("pet=on:%1,shown:0,size:%2,ct:%3")
            .arg(int(m_file.enabled))
            .arg(size)
            .arg(int(m_file.clickThrough));
    const RectF f = m_window->frame();
    const std::optional<CatState> shown = m_rig ? m_rig->state() : std::nullopt;
    // Floating point throughout: a frame far off screen prints as a number, never overflows an integer.
    return QString::asprintf("pet=on:%d,shown:1,size:%s,ct:%d,ignores:%d,frame:%.0f,%.0f,%.0f,%.0f,running:%d,"
                             "occluded:%d,follow:%d,level:%d,state:%s",
        int(m_file.enabled), qPrintable(size), int(m_file.clickThrough), int(m_window->ignoresMouse()), f.minX(),
        main->frame.maxY() - f.maxY(), f.width, f.height, int(m_running), int(m_occluded),
        int(m_rig && m_rig->following()), 3, qPrintable(shown ? CatStates::rawValue(*shown) : QStringLiteral("-")));
}

QMenu* DesktopPet::menu()
{
    auto* menu = new QMenu;
    QMenu* sizes = menu->addMenu(L(QStringLiteral("尺寸")));
    for (DesktopPetSize size : DesktopPetSizes::allCases) {
        QAction* item = sizes->addAction(DesktopPetSizes::title(size));
        item->setData(DesktopPetSizes::rawValue(size));
        item->setCheckable(true);
        item->setChecked(size == m_file.size);
        std::weak_ptr<int> alive = m_alive;
        // The menu belongs to the caller and may outlive the pet, so its actions check the weak
        // handle before touching `this`.
        QObject::connect(item, &QAction::triggered, menu, [this, alive, item] {
            // A carried word that is not a size does nothing.
            if (!alive.lock())
                return;
            if (std::optional<DesktopPetSize> chosen = DesktopPetSizes::fromRawValue(item->data().toString()))
                setSize(*chosen);
        });
    }
    QAction* through = menu->addAction(L(QStringLiteral("点击穿透")));
    through->setCheckable(true);
    through->setChecked(m_file.clickThrough);
    through->setToolTip(L(QStringLiteral("开着时点击会落到下面的窗口；按住 ⌥ 再指向小猫就能拖动或右键")));
    menu->setToolTipsVisible(true);
    std::weak_ptr<int> alive = m_alive;
    QObject::connect(through, &QAction::triggered, menu, [this, alive] {
        if (alive.lock())
            setClickThrough(!m_file.clickThrough);
    });
    menu->addSeparator();
    QObject::connect(menu->addAction(L(QStringLiteral("隐藏桌宠"))), &QAction::triggered, menu, [this, alive] {
        if (alive.lock())
            hideFromMenu();
    });
    QObject::connect(menu->addAction(L(QStringLiteral("小猫设置…"))), &QAction::triggered, menu,
        [] { WidgetHost::openSettings(SettingsPane::cat); });
    if (debugMenuSeconds) {
        QPointer<QMenu> shown = menu;
        // With the menu as context, the timer is dropped if the menu is destroyed first. The
        // request is cleared afterwards, so it affects one menu only.
        QTimer::singleShot(int(std::lround(std::clamp(*debugMenuSeconds, 0.0, 3600.0) * 1000)), menu, [shown] {
            if (shown)
                shown->close();
        });
        debugMenuSeconds.reset();
    }
    return menu;
}
