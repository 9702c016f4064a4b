#pragma once

#include "foundation/SoundEvent.h"
#include "settings/kit/TabScroll.h"

#include <QWidget>
#include <memory>
#include <vector>

class BrandSwitch;
class KitLabel;
class PillButton;
class QComboBox;
class RowToggle;
class ScheduledTask;
class SettingsModel;
class SoundCenter;
class ValueSlider;

// The island's pop-up notices, for agent sessions and for chat apps, with a sample notice.
class NoticeCard : public QWidget {
public:
    explicit NoticeCard(SettingsModel& model, QWidget* parent = nullptr);

    PillButton* previewButton() const { return m_preview; }
    BrandSwitch* noticesSwitch() const { return m_notices; }
    BrandSwitch* chatSwitch() const { return m_chat; }

private:
    void update();

    SettingsModel& m_model;
    PillButton* m_preview;
    BrandSwitch* m_notices;
    BrandSwitch* m_chat;
};

// One sound event: whether it sounds, which sound it plays and a preview. Rebuilt from the sound
// centre whenever a switch or a choice changes.
class SoundEventRow : public QWidget {
public:
    SoundEventRow(SoundCenter& sound, SoundEvent event, QWidget* parent = nullptr);

    SoundEvent event() const { return m_event; }
    QComboBox* picker() const { return m_picker; }
    PillButton* previewButton() const { return m_preview; }
    BrandSwitch* toggle() const { return m_switch; }
    // Shows the centre's values again; touches nothing when they did not change.
    void update();

private:
    SoundCenter& m_sound;
    SoundEvent m_event;
    QComboBox* m_picker;
    PillButton* m_preview;
    BrandSwitch* m_switch;
    int m_choiceCount = 0;
};

// The alert sounds (switch, volume, quiet hours), the interface sounds and one row per sound event.
class SoundPane : public QWidget {
public:
    explicit SoundPane(SoundCenter& sound, QWidget* parent = nullptr);
    ~SoundPane() override;

    BrandSwitch* enabledSwitch() const { return m_enabled; }
    QWidget* volumeRow() const { return m_volumeRow; }
    ValueSlider* volumeSlider() const { return m_volume; }
    KitLabel* volumeText() const { return m_volumeText; }
    BrandSwitch* quietSwitch() const { return m_quiet; }
    QWidget* quietRow() const { return m_quietRow; }
    BrandSwitch* uiSwitch() const { return m_ui; }
    PillButton* uiPreview() const { return m_uiPreview; }
    PillButton* ratchetButton() const { return m_ratchet; }
    const std::vector<SoundEventRow*>& rows() const { return m_rows; }
    // The per-alert card's rows and dividers, top to bottom.
    QWidget* eventCard() const { return m_eventCard; }

    static QString percentText(double volume);
    // Replays a slider drag from end to end: six ticks, then the end stop.
    void playRatchet();

    void update();

private:
    SoundCenter& m_sound;
    BrandSwitch* m_enabled;
    QWidget* m_volumeRow;
    ValueSlider* m_volume;
    KitLabel* m_volumeText;
    QWidget* m_quietRow;
    BrandSwitch* m_quiet;
    BrandSwitch* m_ui;
    PillButton* m_uiPreview;
    PillButton* m_ratchet;
    QWidget* m_eventCard;
    std::vector<SoundEventRow*> m_rows;
    std::vector<std::unique_ptr<ScheduledTask>> m_ratchetTasks;
};

// The Notifications tab: the notices card over the sound page.
class NotifyTab : public TabScroll {
public:
    static constexpr double maxWidth = 900;
    static constexpr double splitWidth = 800;

    NotifyTab(SettingsModel& model, SoundCenter& sound, QWidget* parent);

    // Made the way the window's tab content asks for a tab (under the embedded context).
    static NotifyTab* make(SettingsModel& model, SoundCenter& sound);
    // Registers the tab with the window's tab content, on the shared sound centre.
    static void install();

    NoticeCard* notices() const { return m_notices; }
    SoundPane* sound() const { return m_sound; }

private:
    NoticeCard* m_notices;
    SoundPane* m_sound;
};
