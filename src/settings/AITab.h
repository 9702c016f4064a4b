#pragma once

#include "settings/kit/TabScroll.h"
#include "widgets/SettingsPane.h"

#include <QWidget>
#include <map>

class PillPicker;
class QVBoxLayout;
class SettingsModel;

// The AI tab: a pill picker over its three pages (AI tools, usage, terminals and approvals). The current
// page is the model's pane, the AI tools page when the model has none; a page is made the first time it
// shows and then kept, so only the shown page is visible.
class AITab : public TabScroll {
public:
    static constexpr double maxWidth = 900;
    static constexpr double splitWidth = 800;

    AITab(SettingsModel& model, QWidget* parent);

    // Made the way the window's tab content asks for a tab (under the embedded context).
    static AITab* make(SettingsModel& model);
    // Registers the tab with the window's tab content.
    static void install();

    // The pane the tab shows for the model's pane: any pane but usage and terminal is the AI tools page.
    static SettingsPane shownPane(const std::optional<SettingsPane>& pane);

    PillPicker* picker() const { return m_picker; }
    SettingsPane current() const { return m_current; }
    // The page of a pane once made; null before.
    QWidget* page(SettingsPane pane) const;

private:
    void follow();
    QWidget* makePage(SettingsPane pane);

    SettingsModel& m_model;
    PillPicker* m_picker;
    QWidget* m_pages;
    QVBoxLayout* m_stack;
    std::map<SettingsPane, QWidget*> m_made;
    SettingsPane m_current = SettingsPane::providers;
};
