#pragma once

#include "foundation/AgentID.h"
#include "settings/OnboardStep.h"
#include "settings/WizardAgentProbe.h"

#include <QString>
#include <QWidget>
#include <functional>

class OnboardWizardModel;
class QVBoxLayout;

// The wizard window's content: one sticky-note card per step (icon, title, explanation, the step's own
// controls, the step dots) and the footer with the buttons that move on. It keeps no state of its own:
// every model change rebuilds the page from the model, and every action calls the model.
//
// Controls carry object names ("wizard.main", "wizard.skip", "wizard.connect.grok", …) and accessible
// names (their texts), and take the keyboard focus in visual order.
class OnboardWizardView : public QWidget {
public:
    explicit OnboardWizardView(OnboardWizardModel& model, QWidget* parent = nullptr);

    // Builds the page now rather than on the next turn of the event loop.
    void rebuildNow();
    // How many times the page was built; a benchmark and tests read it.
    int builds() const { return m_builds; }
    // The height the tallest step's page needs at `width`, in the interface language now chosen: the
    // window takes it for every step, so the footer stays in one place and no text is cut.
    int tallestPage(int width);

    static QString title(OnboardStep step);
    static QString explanation(OnboardStep step);
    static QString symbol(OnboardStep step);
    static QString displayName(AgentID agent);
    static inline const char* automationUrl
        = "x-apple.systempreferences:com.apple.preference.security?Privacy_Automation";

private:
    void scheduleRebuild();
    QWidget* makePage(OnboardStep step);
    QWidget* stickyCard(OnboardStep step);
    QWidget* agentRows();
    QWidget* agentStatus(AgentID agent, WizardAgentState state);
    QWidget* footer(OnboardStep step);

    OnboardWizardModel& m_model;
    QVBoxLayout* m_layout;
    QWidget* m_page = nullptr;
    bool m_pending = false;
    int m_builds = 0;
};
