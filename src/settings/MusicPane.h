#pragma once

#include "widgets/music/MusicCatalog.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class Badge;
class CatTip;
class KitLabel;
class MusicSettings;
class PillButton;
class QComboBox;
class QHBoxLayout;
class SettingsCard;
class SettingsModel;

// A permission and whether it is given: title, detail, a badge, and an optional button.
class PermissionRow : public QWidget {
public:
    PermissionRow(const QString& title, const QString& detail, bool granted, std::function<void()> action,
        const QString& actionTitle, QWidget* parent = nullptr);

    bool granted() const { return m_granted; }
    QString badgeText() const;
    PillButton* button() const { return m_button; }

private:
    bool m_granted;
    PillButton* m_button = nullptr;
};

// One player of the catalog: its icon, name and state badge, how its song is read, how it can be
// controlled and, for the players controlled over their interface, whether that works. Everything is
// read from the music centre again whenever the settings' counter moves; painting reads nothing.
class MusicPlayerRow : public QWidget {
public:
    MusicPlayerRow(MusicPlayerID player, MusicSettings& music, QWidget* parent = nullptr);

    MusicPlayerID player() const { return m_player; }
    void showCurrent();

    // The shown state, for tests.
    QString badgeText() const { return m_badgeText; }
    QColor badgeColor() const { return m_badgeColor; }
    Badge* badge() const { return m_badge; }
    KitLabel* readLine() const { return m_read; }
    KitLabel* controlLine() const { return m_control; }
    // Hidden when the row has no automation line.
    KitLabel* automationLine() const { return m_automation; }
    QWidget* icon() const { return m_icon; }
    bool showsFallbackIcon() const { return m_fallback; }

    static QString readText(const MusicPlayer& player);
    static QString controlText(const MusicPlayer& player);
    static QString automationText(std::optional<AutomationStatus> status);

private:
    MusicPlayerID m_player;
    MusicSettings& m_music;
    QWidget* m_icon;
    KitLabel* m_name;
    QHBoxLayout* m_nameRow;
    Badge* m_badge = nullptr;
    QString m_badgeText;
    QColor m_badgeColor;
    KitLabel* m_read;
    KitLabel* m_control;
    KitLabel* m_automation;
    bool m_fallback = false;
};

// The music widget's page: which player the island shows and what plays now, every player of the
// catalog, and the window-title permission the browser reader relies on. It follows the settings'
// counter and checks the players' control again each time it comes on screen.
class MusicPane : public QWidget {
public:
    MusicPane(MusicSettings& music, QWidget* parent = nullptr);

    // The page as the widgets tab's page table makes it, over the shared music settings.
    static QWidget* make(SettingsModel& model);

    void showCurrent();

    QComboBox* picker() const { return m_picker; }
    const std::vector<MusicPlayerRow*>& rows() const { return m_rows; }
    CatTip* nothingPlaying() const { return m_tip; }
    QWidget* nowRow() const { return m_nowRow; }
    KitLabel* nowValue() const { return m_nowValue; }
    PermissionRow* permission() const { return m_permission; }
    const std::vector<SettingsCard*>& cards() const { return m_cards; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillPicker();
    void showChoice();

    MusicSettings& m_music;
    QComboBox* m_picker;
    CatTip* m_tip;
    QWidget* m_nowRow;
    KitLabel* m_nowValue;
    std::vector<MusicPlayerRow*> m_rows;
    PermissionRow* m_permission;
    std::vector<SettingsCard*> m_cards;
};
