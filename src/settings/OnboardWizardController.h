#pragma once

#include "settings/OnboardWizard.h"
#include "settings/OnboardWizardModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

class OnboardWizardView;
class QTimer;
class QWidget;
class SettingsAppearance;

// The single owner of the first-run wizard: the model, and the window that shows its pages. The window is
// made on the first show, one size for every step, and only hidden when closed; while it is up a
// half-second timer keeps the screen-recording permission fresh. Main thread only.
class OnboardWizardController : public QObject, public WizardPresenter {
    Q_OBJECT
public:
    // The model's services; the controller reads the permission through the same `screenAllowed`.
    explicit OnboardWizardController(
        OnboardWizardModel::Services services = OnboardWizardModel::Services::standard(), QObject* parent = nullptr);
    ~OnboardWizardController() override;

    // Made on first use, with the program's own services.
    static OnboardWizardController& shared();

    OnboardWizardModel& model() override { return *m_model; }
    void show(std::optional<OnboardStep> step) override { show(false, step); }
    // `forced` changes nothing here: whether the wizard is due was decided before.
    void show(bool forced, std::optional<OnboardStep> step);

    // The window's close: stops the timer; the window, model and step stay for the next show.
    void windowWillClose();
    void sendTestNotice();
    // By the agent's raw value ("grok"); any other text does nothing.
    void connect(const QString& agent);
    // "light", "dark", or anything else for the desktop's scheme. Nothing before the window exists.
    void setAppearance(const QString& name);

    // None until the first show.
    QWidget* window() const;
    OnboardWizardView* view() const { return m_view; }
    bool timerRunning() const;
    SettingsAppearance& appearance() { return *m_appearance; }

    // One size for every step: the footer, and the main button in it, stay under the pointer from step to
    // step. A window that grew for the agents list moved Next down, so a click aimed at it hit a switch.
    // The height is the tallest page's in the language chosen, and never below `minimumHeight`.
    static constexpr int width = 460;
    static constexpr int minimumHeight = 480;
    int height() const;

private:
    void makeWindow();
    // The window's height again, after a language change; the top edge stays.
    void fitLanguage();
    void checkScreen();
    void applyScheme();

    std::function<bool()> m_screenAllowed;
    NotificationCenter* m_center;
    std::unique_ptr<OnboardWizardModel> m_model;
    std::unique_ptr<QWidget> m_window;
    OnboardWizardView* m_view = nullptr;
    QTimer* m_timer = nullptr;
    SettingsAppearance* m_appearance;
    bool m_watchingActivation = false;
};
