#pragma once

#include <QObject>
#include <QString>
#include <QWidget>
#include <functional>

class KitLabel;
class MirrorCamera;
class RowToggle;
class SettingsModel;
class StatusDotLine;
enum class CameraPermission;

// Turns each "MirrorDidChange" into a call of `changed`, counting them. The observer is owned by the
// model, so it goes with it.
class MirrorSettingsModel : public QObject {
public:
    explicit MirrorSettingsModel(std::function<void()> changed, QObject* parent = nullptr);

    int tick() const { return m_tick; }

private:
    int m_tick = 0;
    std::function<void()> m_changed;
};

// The mirror widget's settings page: the on/off switch, whether the camera may be used and whether it
// runs now, and the camera's last failure. Built once and updated in place after every change of the
// camera.
class MirrorSettingsPane : public QWidget {
public:
    MirrorSettingsPane(SettingsModel& model, MirrorCamera& camera, QWidget* parent = nullptr);

    // The page as the widgets tab's page table makes it, over the shared camera.
    static QWidget* make(SettingsModel& model);

    // The Permissions row's value.
    static QString permissionText(CameraPermission permission);

    // Reads the camera again into every control.
    void refresh();

    MirrorSettingsModel* live() const { return m_live; }
    RowToggle* useToggle() const { return m_use; }
    KitLabel* permissionLabel() const { return m_permission; }
    StatusDotLine* nowLine() const { return m_now; }
    StatusDotLine* errorLine() const { return m_error; }

private:
    MirrorCamera& m_camera;
    MirrorSettingsModel* m_live;
    RowToggle* m_use;
    KitLabel* m_permission;
    StatusDotLine* m_now;
    StatusDotLine* m_error;
};
