#pragma once

#include "settings/kit/KitContext.h"
#include "widgets/SettingsPane.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class IslandController;
class NotificationCenter;
class ScheduledTask;
class Scheduler;
class ScreenSource;
class UserDefaults;

// What the controller asks of the settings model: the page, the refresh, the opening animation's flag
// and whether the window can be seen.
class SettingsControllerModel {
public:
    virtual ~SettingsControllerModel() = default;
    virtual std::optional<SettingsPane> pane() const = 0;
    // Selects a page and runs the model's page-change step with the page shown before.
    virtual void selectPane(SettingsPane pane, std::optional<SettingsPane> previous) = 0;
    // Recomputes the model's status fields.
    virtual void refresh() = 0;
    virtual void setIsland(IslandController* island) = 0;
    virtual void setIntroPending(bool pending) = 0;
    virtual bool windowVisible() const = 0;
    virtual void setWindowVisible(bool visible) = 0;
    // Lets the preview decide again whether the compact island must be rendered.
    virtual void updateCompactPreviewVisibility() = 0;
    // The island backdrop announced a new cover still or still error.
    virtual void backdropStillChanged() { }
};

// The settings window as the controller drives it; the real one is SettingsWindow, tests give a fake.
// Frames are in Qt's global coordinates.
class SettingsSurface {
public:
    virtual ~SettingsSurface() = default;

    // Builds the window; called once, on the first showing.
    virtual void makeWindow() = 0;
    // Shown, not minimised and exposed. A compositing desktop never says that a window is covered, so
    // there a covered window still counts as visible.
    virtual bool windowVisible() const = 0;
    virtual QRect windowFrame() const = 0;
    virtual void setWindowFrame(const QRect& frame) = 0;
    virtual void centerWindow() = 0;
    virtual void bringToFront() = 0;
    virtual void setTitle(const QString& title) = 0;
    // Builds the window's menu bar anew; removeMenu empties it.
    virtual void installMenu() = 0;
    virtual void removeMenu() = 0;
    // A forced colour scheme, or nothing to follow the desktop's.
    virtual void setAppearance(std::optional<ColorScheme> scheme) = 0;
    // As if the close button were pressed: the window hides and willClose runs.
    virtual void performClose() = 0;

    // Set by the controller: the window's visibility may have changed; the window is about to close;
    // the text a frame is saved as (the frame alone while unset).
    std::function<void()> visibilityChanged;
    std::function<void()> willClose;
    std::function<std::string(const QRect& frame)> frameText;
};

// The settings window's controller: owns the model for the application's life, builds the window on its
// first showing, keeps the model fresh once a second while the window can be seen, follows preference
// changes, and shows the window on a page, restoring its saved frame fitted to the screens of the day.
// Main thread only.
class SettingsController : public QObject {
    Q_OBJECT
public:
    // Where the window's frame is saved, as "x y width height" and the available area of its screen as
    // four more numbers (SettingsFrame).
    static constexpr const char* frameKey = "NSWindow Frame tarnlight.settings.v2";
    static constexpr int minimumWidth = 880;
    static constexpr int minimumHeight = 600;

    struct Parts {
        std::unique_ptr<SettingsSurface> window;
        std::unique_ptr<SettingsControllerModel> model;
        // The default centre and single-shot timers when absent.
        NotificationCenter* center = nullptr;
        Scheduler* scheduler = nullptr;
    };

    SettingsController(Parts parts, UserDefaults& defaults, std::shared_ptr<ScreenSource> screens,
        QObject* parent = nullptr);
    ~SettingsController() override;

    // The primary island: the model's island, and where the open and close lines are logged.
    void setIsland(IslandController* island);
    IslandController* island() const;

    // No page keeps the page the window shows.
    void show(std::optional<SettingsPane> pane = std::nullopt);

    // Re-evaluates whether the window can be seen: the model's flag follows it, and the refresh timer
    // runs exactly while it is true.
    void updateWindowActivity();

    // For the self-test command file; each does nothing before the window was first shown.
    // "light" and "dark" force that scheme, any other word follows the desktop again.
    void setAppearance(const QString& name);
    // At least 880 × 600, each side clamped up on its own; the top-left corner stays.
    void setSize(double width, double height);
    void close();

    SettingsSurface& surface() { return *m_window; }
    SettingsControllerModel& model() { return *m_model; }
    bool timerRunning() const { return m_timer != nullptr; }

    static QString rawValue(SettingsPane pane);
    // The window's frame of a saved text; nothing for a text that is no saved frame.
    static std::optional<QRect> parseFrame(const QString& text);

public slots:
    // Menu actions; the sender is ignored.
    void showAbout();
    void showSettings();

private:
    void preferencesChanged();
    void windowWillClose();
    void scheduleTick();
    void stopTimer();
    void log(const QString& line);

    // The model outlives the window, whose views read it to the end.
    std::unique_ptr<SettingsControllerModel> m_model;
    std::unique_ptr<SettingsSurface> m_window;
    UserDefaults& m_defaults;
    std::shared_ptr<ScreenSource> m_screens;
    NotificationCenter* m_center;
    std::unique_ptr<Scheduler> m_ownScheduler;
    Scheduler* m_scheduler;
    std::unique_ptr<ScheduledTask> m_timer;
    // The tick that is running, kept until the next one: a timer is not destroyed inside its own firing.
    std::unique_ptr<ScheduledTask> m_firedTimer;
    std::unique_ptr<ScheduledTask> m_closeTask;
    QPointer<IslandController> m_island;
    bool m_windowMade = false;
};
