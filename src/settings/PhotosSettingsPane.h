#pragma once

#include "settings/kit/KitLabel.h"

#include <QObject>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class BrandSwitch;
class PhotoWall;
class PillButton;
class PillPicker;
class SettingsModel;

// Counts the wall's "PhotoWallDidChange", calling `changed` for each. The observer is owned by the
// model, so it goes with it.
class PhotosSettingsModel : public QObject {
public:
    explicit PhotosSettingsModel(std::function<void()> changed, QObject* parent = nullptr);

    int tick() const { return m_tick; }

private:
    int m_tick = 0;
    std::function<void()> m_changed;
};

// A one-line kit label cut in the middle, so both ends of a path stay readable; right-aligned.
class MiddleElidedLabel : public KitLabel {
public:
    MiddleElidedLabel(const QFont& font, TextRole role, QWidget* parent = nullptr);
    // The text as drawn in the current width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent*) override;
};

// The photo wall's settings page: the placement card, the folder card (folder, count, choose and reveal,
// subfolders, shuffle) and the slideshow interval. Every change goes through the wall's update; the
// page follows the wall in place.
class PhotosSettingsPane : public QWidget {
public:
    struct Environment {
        // The folder dialog: the chosen folder, none when cancelled.
        std::function<std::optional<QString>(QWidget* parent)> chooseFolder;
        // The home folder that paths are shown relative to.
        std::function<QString()> home;

        // A folder dialog starting in the XDG Pictures folder; the user's home.
        static Environment standard();
    };

    PhotosSettingsPane(SettingsModel& model, PhotoWall& wall, Environment environment, QWidget* parent = nullptr);

    // The page as the widgets tab's page table makes it, over the shared wall.
    static QWidget* make(SettingsModel& model);

    void refresh();
    // Runs the folder dialog and stores the choice.
    void pick();

    PhotosSettingsModel* live() const { return m_live; }
    MiddleElidedLabel* folderLabel() const { return m_folder; }
    QWidget* countRow() const { return m_countRow; }
    KitLabel* countLabel() const { return m_count; }
    PillButton* chooseButton() const { return m_choose; }
    PillButton* revealButton() const { return m_reveal; }
    BrandSwitch* subfoldersSwitch() const { return m_subfolders; }
    BrandSwitch* shuffleSwitch() const { return m_shuffle; }
    PillPicker* intervalPicker() const { return m_interval; }

private:
    PhotoWall& m_wall;
    Environment m_env;
    PhotosSettingsModel* m_live = nullptr;
    MiddleElidedLabel* m_folder;
    QWidget* m_countRow;
    KitLabel* m_count;
    PillButton* m_choose;
    PillButton* m_reveal;
    BrandSwitch* m_subfolders;
    BrandSwitch* m_shuffle;
    PillPicker* m_interval;
};
