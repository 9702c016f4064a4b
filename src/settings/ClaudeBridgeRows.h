#pragma once

#include <QWidget>

class KitLabel;
class PillButton;
class SettingsModel;
class Spinner;

// The Claude Code status-line link: why it is needed, a warning when another program's status line is
// set, the spinner while the script runs, Connect or Disconnect, and the last run's outcome. Derived
// afresh from the model on every change; it keeps no state of its own.
class ClaudeBridgeRows : public QWidget {
public:
    explicit ClaudeBridgeRows(SettingsModel& model, QWidget* parent = nullptr);

    KitLabel* warningLabel() const { return m_warning; }
    Spinner* spinner() const { return m_spinner; }
    PillButton* connectButton() const { return m_connect; }
    PillButton* disconnectButton() const { return m_disconnect; }
    KitLabel* messageLabel() const { return m_message; }
    // Why Connect is disabled, under the buttons; hidden while it is enabled or a run shows its spinner.
    KitLabel* reasonLabel() const { return m_reason; }

    // The warning for another program's status-line command, on one line whatever the command holds.
    static QString warningText(const QString& command);

    void update();

private:
    SettingsModel& m_model;
    KitLabel* m_warning;
    Spinner* m_spinner;
    PillButton* m_connect;
    PillButton* m_disconnect;
    KitLabel* m_message;
    KitLabel* m_reason;
};
