#pragma once

#include "settings/SettingsPages.h"

#include <QWidget>
#include <array>
#include <functional>

class QStackedLayout;
class SettingsModel;

// The current tab's view. Each tab's view comes from the factory its pane registers and is built the
// first time the tab shows, then kept; a tab without a factory is empty. Everything below takes the
// embedded layout (pages without their own header or scroll area).
class SettingsTabContent : public QWidget {
public:
    using Factory = std::function<QWidget*(SettingsModel& model)>;
    // Registers (or with an empty function removes) the view of a tab for contents made later.
    static void setFactory(SettingsTab tab, Factory factory);

    SettingsTabContent(SettingsModel& model, QWidget* parent = nullptr);

    SettingsTab shown() const { return m_shown; }
    // The tab's view once built; null before.
    QWidget* view(SettingsTab tab) const { return m_views[size_t(tab)]; }

private:
    void follow();

    SettingsModel& m_model;
    QStackedLayout* m_stack;
    std::array<QWidget*, 5> m_views {};
    SettingsTab m_shown = SettingsTab::island;
};
