#pragma once

#include "settings/kit/TabScroll.h"

#include <memory>

class GeneralPane;
class SettingsModel;
class UpdateSource;

// The General tab: the General page in the tab's scrolling column, one column at every width.
class GeneralTab : public TabScroll {
public:
    static constexpr double maxWidth = 900;
    static constexpr double splitWidth = 800;

    // The tab as the window's tab content asks for it: made before it has a parent, so it is built
    // under the embedded context the content gives its tabs.
    static GeneralTab* make(SettingsModel& model, UpdateSource& updates);
    // Registers the tab with the window's tab content; the source lives as long as the registration.
    static void install(std::shared_ptr<UpdateSource> updates);

    GeneralTab(SettingsModel& model, UpdateSource& updates, QWidget* parent);

    GeneralPane* pane() const { return m_pane; }

private:
    GeneralTab(GeneralPane* pane, QWidget* parent);

    GeneralPane* m_pane;
};
