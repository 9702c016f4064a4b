#pragma once

#include "widgets/system/SystemMetric.h"

#include <QObject>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>

class KitLabel;
class NotificationCenter;
class PillPicker;
class RowToggle;
class SettingsModel;
class SystemStats;

// Turns each "SystemStatsDidChange" into a call of `changed`, counting them. The observer is owned by
// the model, so it goes with it.
class SystemSettingsModel : public QObject {
public:
    SystemSettingsModel(NotificationCenter& center, std::function<void()> changed, QObject* parent = nullptr);

    int tick() const { return m_tick; }
    // Counts a change the page made itself and shows it.
    void bump();

private:
    int m_tick = 0;
    std::function<void()> m_changed;
};

// The system monitor's settings page: which metrics show, each with its value now, and how often the
// sampler reads. While it is on screen it is one of the sampler's viewers, so its values move with the
// island closed. Built once and updated in place after every sample.
class SystemSettingsPane : public QWidget {
public:
    SystemSettingsPane(SettingsModel& model, SystemStats& stats, NotificationCenter& center, QWidget* parent = nullptr);
    ~SystemSettingsPane() override;

    // The page as the widgets tab's page table makes it, over the shared sampler.
    static QWidget* make(SettingsModel& model);

    // A metric's line under its title: "Now 37% · Average of all cores", "Now ↓ 1.2 MB/s  ↑ 35 KB/s".
    static QString detailLine(const SystemStats& stats, SystemMetric metric);

    // Reads the sampler again into every control.
    void refresh();

    SystemSettingsModel* live() const { return m_live; }
    RowToggle* metricToggle(SystemMetric metric) const { return m_toggles[std::size_t(metric)]; }
    KitLabel* detailLabel(SystemMetric metric) const { return m_details[std::size_t(metric)]; }
    PillPicker* intervalPicker() const { return m_interval; }
    bool viewing() const { return m_viewing; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setMetric(SystemMetric metric, bool on);

    SettingsModel& m_model;
    SystemStats& m_stats;
    SystemSettingsModel* m_live;
    std::array<RowToggle*, 4> m_toggles {};
    std::array<KitLabel*, 4> m_details {};
    PillPicker* m_interval;
    bool m_viewing = false;
};
