#pragma once

#include "app/SingleInstance.h"
#include "foundation/RuntimePrefs.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class InstanceChannel;
class IslandController;
class IslandMounter;
class MenuBarController;
class NotificationCenter;
class QScreen;
class ScreenSource;
class SettingsController;
class UpdateChecker;
class UserDefaults;
struct NotchScreen;

// The application's start-up and lifetime: records how it was launched, keeps a single running copy,
// then installs the observers, the menu-bar item and the islands, opens the settings window on a manual
// launch, and starts the update check and the helper refresh. Main thread only.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    struct Environment {
        UserDefaults* defaults = nullptr;
        NotificationCenter* center = nullptr;
        std::shared_ptr<ScreenSource> screens;
        // System uptime in seconds.
        std::function<double()> uptime;
        std::function<std::optional<std::string>(const char*)> environment;
        // Constructs an island (nothing started).
        std::function<IslandController*(const NotchScreen&, IslandController* primary)> makeIsland;
        // The settings window's controller, made on first need.
        std::function<std::unique_ptr<SettingsController>()> makeSettingsController;
        // The menu-bar item: the one given, else the one this makes with the delegate as its owner.
        MenuBarController* menuBar = nullptr;
        std::function<MenuBarController*(QObject* owner)> makeMenuBar;
        UpdateChecker* updates = nullptr;
        // The single-instance rule; whether this copy goes on.
        std::function<SingleInstance::Outcome(const SingleInstance::Launch&, InstanceChannel*)> enforce;
        std::function<void()> migrateWeatherUnits;
        // Makes this executable the handler of "tarnlight:" links.
        std::function<void()> installUrlHandler;
        // Shows the first-run wizard unless it was completed; the island provider reads the current primary.
        // Given the current primary island and the settings controller (made when first asked).
        std::function<void(std::function<IslandController*()> island, std::function<SettingsController*()> settings)>
            presentWizard;
        // Refreshes the installed helper programs off the main thread; `log` gets the line back on it.
        std::function<void(std::function<void(const QString&)> log)> refreshHelpers;
        // Runs `work` after `seconds` on the main thread; 0 is the next turn of the loop.
        std::function<void(double seconds, std::function<void()> work)> schedule;
        // Whether this program may read other windows' titles (ScreenCapture::allowed() in the program).
        bool screenCaptureAllowed = true;
    };

    // The program's own environment is ProgramIsland::delegateEnvironment().
    explicit AppDelegate(Environment environment, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Before launching finishes: the launch kind, the single-instance rule over `channel` and the weather
    // units. False when this copy is to end, with exitStatus() (0, or 1 when its links or its "reopen"
    // reached no running copy: exitLine() then says where it looked).
    bool willFinishLaunching(const std::vector<std::string>& arguments, InstanceChannel* channel = nullptr);
    int exitStatus() const { return m_exitStatus; }
    const QString& exitLine() const { return m_exitLine; }
    // After: the channel the rule used starts serving here when it does not yet. A channel that cannot
    // serve is told once on the island, naming its path: later starts cannot reach this copy.
    void didFinishLaunching();

    // Another copy (or the desktop) asked the running one to come forward.
    void reopen();
    // Links of one open-URL event.
    void openUrls(const QStringList& urls);
    // A screen was added, removed, moved or resized.
    void screensChanged();
    void mountIfNeeded();
    // Every island stops drawing; the process is ending.
    void stopIslands();

    SettingsController& settingsController();
    IslandController* island() const;
    IslandMounter& mounter() { return *m_mounter; }
    const SingleInstance::Launch& launch() const { return m_launch; }
    bool launchedAsLoginItem() const { return m_launch.asLoginItem; }
    bool launchedForURL() const { return !m_launch.urls.empty(); }

private:
    void observeScreens();
    void watchScreen(QScreen* screen);
    void logToIsland(const QString& line);

    Environment m_env;
    SingleInstance::Launch m_launch;
    RuntimePrefs::Display m_displayPolicy;
    std::unique_ptr<IslandMounter> m_mounter;
    std::unique_ptr<SettingsController> m_settings;
    QPointer<InstanceChannel> m_channel;
    int m_exitStatus = 0;
    QString m_exitLine;
};
