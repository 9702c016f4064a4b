#pragma once

#include "settings/SettingsController.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QMainWindow;
class QMenuBar;
class Scheduler;
class ScreenSource;
class SettingsAppearance;
class SettingsBackdrop;
class UserDefaults;

// The settings window on Linux: a window-manager decorated main window with 980 × 720 points of
// content, at least 880 × 600, hidden on close and never deleted. Its central widget is the opaque
// backdrop with the root view over it; its menu bar is filled by the menu hook. The frame is saved
// half a second after the last move or resize and on close.
class SettingsWindow final : public SettingsSurface {
public:
    static constexpr int contentWidth = 980;
    static constexpr int contentHeight = 720;

    // The program's controller over a settings window: its menu bar is the settings menu.
    static std::unique_ptr<SettingsController> makeController(UserDefaults& defaults,
        std::shared_ptr<ScreenSource> screens, std::unique_ptr<SettingsControllerModel> model);

    // The shared appearance and single-shot timers when absent.
    explicit SettingsWindow(UserDefaults& defaults, SettingsAppearance* appearance = nullptr,
        Scheduler* scheduler = nullptr);
    ~SettingsWindow() override;

    // The view that fills the window over the backdrop; made by the factory when the window is built.
    // Replacing it deletes the previous one later, outside any of its own signals.
    void setRootViewFactory(std::function<QWidget*()> factory) { m_rootFactory = std::move(factory); }
    void setRootView(QWidget* view);
    QWidget* rootView() const { return m_root; }
    // Fills the freshly emptied menu bar; runs whenever the menu is installed.
    void setMenuHook(std::function<void(QMenuBar*)> hook) { m_menuHook = std::move(hook); }

    QMainWindow* window() const;
    SettingsBackdrop* backdrop() const { return m_backdrop; }

    void makeWindow() override;
    bool windowVisible() const override;
    QRect windowFrame() const override;
    void setWindowFrame(const QRect& frame) override;
    void centerWindow() override;
    void bringToFront() override;
    void setTitle(const QString& title) override;
    void installMenu() override;
    void removeMenu() override;
    void setAppearance(std::optional<ColorScheme> scheme) override;
    void performClose() override;

    // Called by the window itself.
    void windowEvent(int type);
    void saveFrame();

private:
    void applyScheme();
    void frameMoved();

    UserDefaults& m_defaults;
    SettingsAppearance* m_appearance;
    std::unique_ptr<Scheduler> m_ownScheduler;
    Scheduler* m_scheduler;
    std::unique_ptr<class ScheduledTask> m_saveTask;
    std::function<QWidget*()> m_rootFactory;
    std::function<void(QMenuBar*)> m_menuHook;
    // The main window; a QWidget pointer keeps QMainWindow out of this header.
    QPointer<QWidget> m_window;
    SettingsBackdrop* m_backdrop = nullptr;
    QPointer<QWidget> m_root;
    std::unique_ptr<QObject> m_schemeLink;
    bool m_focusGiven = false;
    bool m_reportedVisible = false;
};
