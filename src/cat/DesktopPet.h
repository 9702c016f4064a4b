#pragma once

#include "cat/CatState.h"
#include "cat/DesktopPetFile.h"
#include "cat/DesktopPetGeometry.h"
#include "foundation/Cadence.h"
#include "platform/layers/Layer.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CatRig;
class NotificationCenter;
class QMenu;

// The desktop pet's window as the pet drives it: a frame in global points (y up), the screen it is on,
// whether it takes the mouse, whether it can be seen, and the layer it hosts. The real one is a frameless
// always-on-top tool window; tests use a fake.
class PetWindow {
public:
    virtual ~PetWindow() = default;
    virtual RectF frame() const = 0;
    virtual void setFrame(const RectF& frame) = 0;
    // The identifier of the screen the window is on; nothing when it is on none.
    virtual std::optional<QString> screenID() const = 0;
    virtual bool ignoresMouse() const = 0;
    virtual void setIgnoresMouse(bool ignores) = 0;
    // False while the window is hidden or fully covered.
    virtual bool exposed() const = 0;
    // Hosts the stage (which holds the cat) and shows the window without activating anything.
    virtual void present(const layers::LayerPtr& stage) = 0;
    virtual void close() = 0;
};

// The island's cat a second time, alone in a small floating window: the same state as the notch cat,
// dragged anywhere and remembered per screen, stretching now and then while idle, looking at the pointer,
// and paused whenever it cannot be seen. Main thread only.
class DesktopPet {
public:
    static inline const QString didChange = QStringLiteral("DesktopPetDidChange");
    static constexpr const char* fileName = "desktoppet.json";

    struct ScreenFlags {
        bool lockedOrAsleep = false;
        bool simulatedLock = false;
    };

    struct Environment {
        std::function<std::optional<DesktopPetFile>()> load;
        std::function<void(const DesktopPetFile&)> save;
        std::function<std::unique_ptr<PetWindow>(SizeF size)> makeWindow;
        std::function<std::vector<PetScreen>()> screens;
        std::function<std::optional<std::size_t>()> mainScreen;
        // System uptime in seconds; a uniform draw in [low, high] for the stretch times.
        std::function<double()> uptime;
        std::function<double(double low, double high)> uniform;
        std::function<bool()> reduceMotion;
        std::function<ScreenFlags()> screenFlags;
        std::function<bool()> optionHeld;
        // Runs a step after some seconds on the main thread.
        std::function<void(double seconds, std::function<void()> step)> after;
        std::function<void(const QString&)> log;
        NotificationCenter* center = nullptr;
        // The backing scale the rig is drawn for.
        double scale = 2;
    };

    explicit DesktopPet(Environment environment);
    ~DesktopPet();
    DesktopPet(const DesktopPet&) = delete;
    DesktopPet& operator=(const DesktopPet&) = delete;

    const DesktopPetFile& file() const { return m_file; }
    CatState state() const { return m_state; }
    bool running() const { return m_running; }
    bool occluded() const { return m_occluded; }
    bool shown() const { return m_window != nullptr; }
    double nextStretch() const { return m_nextStretch; }
    PetWindow* window() const { return m_window.get(); }
    CatRig* rig() const { return m_rig.get(); }
    const layers::LayerPtr& stage() const { return m_stage; }

    void setEnabled(bool on);
    void setSize(DesktopPetSize size);
    void setClickThrough(bool on);
    void setState(CatState state);
    // One frame: `mouse` in global points (y up), `now` system uptime. The step acts at most 15 times a
    // second; `nextStep` is the time it acts again, which the island asks a frame for while the pet shows.
    void step(PointF mouse, double now);
    double nextStep() const { return m_step.dueFrom(); }
    void stretch();
    // The window moved (a drag or the system): the place is saved 0.4 s after the last move.
    void windowMoved();
    // The window's exposure changed.
    void updateRunning();
    // The screens changed.
    void restorePosition();
    void remember();
    // The menu's hide.
    void hideFromMenu();
    // The right-click menu: size, click-through, hide, cat settings. The caller owns it.
    QMenu* menu();
    // Developer tooling: the next menu closes by itself after this many seconds.
    std::optional<double> debugMenuSeconds;
    // Developer tooling: the top-left corner at (x, y) from the main screen's top-left corner.
    void debugMove(double x, double y);
    QString debugLine() const;

private:
    double height() const { return DesktopPetSizes::height(m_file.size); }
    void show();
    void hide();
    void makeRig();
    void pause();
    void changed();
    std::optional<PetScreen> screenOf(const std::optional<QString>& id) const;

    Environment m_env;
    DesktopPetFile m_file;
    std::unique_ptr<PetWindow> m_window;
    std::unique_ptr<CatRig> m_rig;
    layers::LayerPtr m_stage;
    CatState m_state = CatState::fishing;
    bool m_running = false;
    bool m_occluded = false;
    double m_nextStretch = 0;
    Cadence m_step { 1.0 / 15 };
    std::int64_t m_moveGeneration = 0;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
