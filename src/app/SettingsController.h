#pragma once

#include "widgets/SettingsPane.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class IslandController;
class ScreenSource;
class UserDefaults;

// The settings window and its model as the launch and the menu-bar item reach them; the settings window
// itself implements it, tests give a fake.
class SettingsSurface {
public:
    virtual ~SettingsSurface() = default;
    virtual std::optional<SettingsPane> pane() const = 0;
    // Selects a page and runs the window's page-change handling with the page shown before.
    virtual void selectPane(SettingsPane pane, std::optional<SettingsPane> previous) = 0;
    // Recomputes the model's status fields.
    virtual void refresh() = 0;
    virtual void setIsland(IslandController* island) = 0;
    virtual void setIntroPending(bool pending) = 0;

    // The window, built on first use by makeWindow(). Frames are in Qt's global coordinates.
    virtual void makeWindow() = 0;
    virtual bool windowVisible() const = 0;
    virtual QRect windowFrame() const = 0;
    virtual void setWindowFrame(const QRect& frame) = 0;
    virtual void centerWindow() = 0;
    virtual void bringToFront() = 0;
    // Refreshes the model every second while the window shows.
    virtual void updateWindowActivity() = 0;
};

// The settings window's controller: shows the window on a page, restoring its saved frame when that
// still lies on a screen. Main thread only.
class SettingsController : public QObject {
    Q_OBJECT
public:
    // Where the window's frame is saved, as "x y width height".
    static constexpr const char* frameKey = "NSWindow Frame tarnlight.settings.v2";

    SettingsController(std::unique_ptr<SettingsSurface> surface, UserDefaults& defaults,
        std::shared_ptr<ScreenSource> screens, QObject* parent = nullptr);
    ~SettingsController() override;

    // The primary island: the model's island, and where the open line is logged.
    void setIsland(IslandController* island);
    IslandController* island() const;

    // No page keeps the page the window shows.
    void show(std::optional<SettingsPane> pane = std::nullopt);

    SettingsSurface& surface() { return *m_surface; }

    static QString rawValue(SettingsPane pane);
    // "x y width height" as saved; nothing for any other text.
    static std::optional<QRect> parseFrame(const QString& text);

private:
    std::unique_ptr<SettingsSurface> m_surface;
    UserDefaults& m_defaults;
    std::shared_ptr<ScreenSource> m_screens;
    QPointer<IslandController> m_island;
    bool m_windowMade = false;
};
