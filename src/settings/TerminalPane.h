#pragma once

#include "foundation/AgentID.h"
#include "settings/HookStatus.h"
#include "settings/WizardAgentProbe.h"

#include <QColor>
#include <QWidget>
#include <functional>
#include <map>

class BrandSwitch;
class KitLabel;
class NotifyCard;
class PillButton;
class PillPicker;
class SettingsModel;
class Spinner;

// Which agents the island follows. Both maps are read when the card comes on screen, so before that
// every switch shows on and no agent shows as missing.
class AgentSwitchCard : public QWidget {
public:
    using Probe = std::function<WizardAgentState(AgentID)>;
    explicit AgentSwitchCard(QWidget* parent = nullptr, Probe probe = {});

    BrandSwitch* toggle(AgentID agent) const { return m_switches.at(agent); }
    KitLabel* missingLabel(AgentID agent) const { return m_missing.at(agent); }
    // Reads the switched-off list and the probe again.
    void load();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void show(AgentID agent);

    Probe m_probe;
    std::map<AgentID, bool> m_on;
    std::map<AgentID, bool> m_installed;
    std::map<AgentID, BrandSwitch*> m_switches;
    std::map<AgentID, KitLabel*> m_missing;
};

// One hook's card: its state with a coloured dot, its file, the install buttons and the last
// outcome. Grok's hook and Claude Code's hooks share it.
class HookCard : public QWidget {
public:
    struct Fields {
        QString title;
        QString footer;
        QString fileLabel;
        QString file;
        std::function<HookStatus()> status;
        std::function<bool()> busy;
        std::function<QString()> message;
        std::function<QString(const HookStatus&)> text;
        std::function<void(bool install)> run;
    };
    HookCard(Fields fields, QWidget* parent = nullptr);

    void update();
    QColor dotColor() const;
    QWidget* dot() const { return m_dot; }
    KitLabel* statusLabel() const { return m_status; }
    PillButton* uninstallButton() const { return m_uninstall; }
    PillButton* installButton() const { return m_install; }
    Spinner* spinner() const { return m_spinner; }
    KitLabel* messageLabel() const { return m_message; }

    static QColor dotColor(const HookStatus& status);

private:
    Fields m_fields;
    QWidget* m_dot;
    KitLabel* m_status;
    Spinner* m_spinner;
    PillButton* m_uninstall;
    PillButton* m_install;
    KitLabel* m_message;
};

// The terminal page of the AI tab: the agents followed, how edits and commands are approved, the two
// hooks, the notice command line and what jumping back to a terminal can do. It follows the model and
// keeps no state of its own.
class TerminalPane : public QWidget {
public:
    explicit TerminalPane(SettingsModel& model, QWidget* parent = nullptr, AgentSwitchCard::Probe probe = {});

    static QString hookText(const HookStatus& status);
    static QString claudeHookText(const HookStatus& status);
    // "settings.json" in Claude Code's folder, the home folder written "~".
    static QString claudeSettingsPath();

    AgentSwitchCard* agents() const { return m_agents; }
    PillPicker* editsPicker() const { return m_edits; }
    PillPicker* shellPicker() const { return m_shell; }
    HookCard* grokCard() const { return m_grok; }
    HookCard* claudeCard() const { return m_claude; }
    NotifyCard* notifyCard() const { return m_notify; }
    QWidget* jumpCard() const { return m_jump; }
    KitLabel* automationValue() const { return m_automation; }
    KitLabel* screenValue() const { return m_screen; }
    // The cards top to bottom.
    QList<QWidget*> cards() const;

private:
    void update();

    SettingsModel& m_model;
    QWidget* m_column;
    AgentSwitchCard* m_agents;
    QWidget* m_approval;
    PillPicker* m_edits;
    PillPicker* m_shell;
    HookCard* m_grok;
    HookCard* m_claude;
    NotifyCard* m_notify;
    QWidget* m_jump;
    KitLabel* m_automation;
    KitLabel* m_screen;
};
