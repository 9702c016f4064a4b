#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class IslandController;
class NotificationCenter;
class QAction;
class QIcon;
class QMenu;
class QSystemTrayIcon;
class UserDefaults;

// The menu-bar item: a tray icon (the application's own) whose menu shows or hides the island, opens the settings window and
// its About page, checks for updates and quits. Its menu is rebuilt each time it opens, so the first
// title always follows the stored key. Main thread only.
class MenuBarController : public QObject {
    Q_OBJECT
public:
    struct Environment {
        UserDefaults* defaults = nullptr;
        NotificationCenter* center = nullptr;
        // The user asked for an update check.
        std::function<void()> checkUpdates;
        // Whether an update source is set; without one the check item says so and is off. Unset: a
        // source is taken to be set.
        std::function<bool()> updateSourceSet;
        std::function<void()> quit;

        // The standard defaults and centre, the shared update checker and the application's quit.
        static Environment standard();
    };

    static constexpr const char* hiddenKey = "tarnlight.island.hidden";

    explicit MenuBarController(Environment environment = Environment::standard(), QObject* parent = nullptr);
    ~MenuBarController() override;

    // The primary island, set by every mount; none while no island is mounted.
    QPointer<IslandController> island;

    // Stores both actions; the item itself is made once.
    void install(std::function<void()> showSettings, std::function<void()> showAbout);
    // Refills the menu, as just before it opens.
    void menuNeedsUpdate();

    void toggleIsland();
    void openSettings();
    void openAbout();
    void checkUpdates();
    void quit();

    QSystemTrayIcon* item() const { return m_item; }
    // The item's icon: the application's icon drawn at each size in `iconSizes()` (pixels); empty when
    // the icon cannot be read.
    static QIcon trayIcon();
    static const std::vector<int>& iconSizes();
    QMenu* menu() const { return m_menu; }
    // The menu's titles in order, a separator as "-".
    QStringList titles() const;
    // The item's tooltip, which the tray also shows as the item's name.
    QString accessibleName() const { return m_accessibleName; }

private:
    void applyIcon();

    Environment m_env;
    std::function<void()> m_showSettings;
    std::function<void()> m_showAbout;
    QSystemTrayIcon* m_item = nullptr;
    QMenu* m_menu = nullptr;
    QString m_accessibleName;
    bool m_observing = false;
};
