#pragma once

#include <QString>
#include <functional>
#include <memory>

// The platform's haptic patterns the settings controls ask for.
enum class HapticPattern { alignment, levelChange };

// Haptic feedback. Linux desktops have none, so the application's one does nothing; tests record.
class Haptics {
public:
    virtual ~Haptics() = default;
    virtual void perform(HapticPattern pattern) = 0;
};

class InertHaptics : public Haptics {
public:
    void perform(HapticPattern) override { }
};

// A delayed task on the main thread; cancelling it before it runs keeps it from running.
class ScheduledTask {
public:
    virtual ~ScheduledTask() = default;
    virtual void cancel() = 0;
};

class Scheduler {
public:
    virtual ~Scheduler() = default;
    virtual std::unique_ptr<ScheduledTask> after(double seconds, std::function<void()> work) = 0;
};

// Single-shot QTimers on the main thread.
class TimerScheduler : public Scheduler {
public:
    std::unique_ptr<ScheduledTask> after(double seconds, std::function<void()> work) override;
};

// Everything the settings kit reaches outside itself. The application uses the standard set; tests
// replace it (KitServices::Scope) with recorders and fake clocks. Main thread only.
struct KitServices {
    // An interface sound through the sound centre, which applies its own gates.
    std::function<void(const QString& name, float gain, double minGap)> sound;
    // Seconds of system uptime.
    std::function<double()> uptime;
    std::function<bool()> reduceMotion;
    // The user default "island.haptics".
    std::function<bool()> hapticsOn;
    Haptics* haptics = nullptr;
    Scheduler* scheduler = nullptr;

    static KitServices standard();
    static const KitServices& current();

    // Puts a set in place for its lifetime and restores the previous one after.
    class Scope {
    public:
        explicit Scope(KitServices services);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::unique_ptr<KitServices> m_previous;
    };
};

// The settings kit's one feedback clock: slider ticks and end-of-range feedback of every slider share
// it, so a fast drag or two sliders at once never flood the sound player.
namespace UIFeedback {
double lastTick();
void setLastTick(double uptime);
// A tick at a position in the slider's range, 0 at the lower bound and 1 at the upper.
void tick(double position);
// The end-of-range feedback, under the same spacing.
void limit();
}
