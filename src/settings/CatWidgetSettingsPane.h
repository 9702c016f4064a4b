#pragma once

#include <QObject>
#include <QWidget>
#include <functional>

class BrandSwitch;
class CatPreview;
class CatWidgetCenter;
class KitLabel;
class PillButton;
class SettingsModel;

// Turns the cat widget's "CatWidgetDidChange" into a call of `changed`, counting them. The observer is
// owned by the model, so a notification after the model is gone reaches nothing.
class CatWidgetSettingsModel : public QObject {
public:
    explicit CatWidgetSettingsModel(std::function<void()> changed, QObject* parent = nullptr);

    int tick() const { return m_tick; }

private:
    int m_tick = 0;
    std::function<void()> m_changed;
};

// The cat widget's settings page: where the widget sits, a live cat in the widget's current mood with
// its reasons, what each size shows, and whether the live cat follows the pointer. Built once; every
// change of the widget's centre updates it in place.
class CatWidgetSettingsPane : public QWidget {
public:
    static constexpr double previewHeight = 76;
    static constexpr int reasonLines = 3;

    CatWidgetSettingsPane(SettingsModel& model, CatWidgetCenter& center, QWidget* parent = nullptr);

    // The page as the widgets tab's page table makes it, over the shared centre.
    static QWidget* make(SettingsModel& model);

    // The line under the title: the reasons joined, or what brings the mood on when there are none.
    static QString reasonText(const CatWidgetCenter& center);

    // Reads the centre again into every control.
    void refresh();

    CatWidgetSettingsModel* live() const { return m_live; }
    CatPreview* preview() const { return m_preview; }
    QWidget* previewFrame() const { return m_previewFrame; }
    KitLabel* titleLabel() const { return m_title; }
    KitLabel* reasonLabel() const { return m_reason; }
    BrandSwitch* followSwitch() const { return m_follow; }
    PillButton* catPageButton() const { return m_catPage; }

private:
    SettingsModel& m_model;
    CatWidgetCenter& m_center;
    CatWidgetSettingsModel* m_live;
    QWidget* m_previewFrame;
    CatPreview* m_preview;
    KitLabel* m_title;
    KitLabel* m_reason;
    BrandSwitch* m_follow;
    PillButton* m_catPage;
};
