/*
 * Owns the first-run wizard's window and model and keeps them current while the window is up.
 * show() makes the window on first use, brings it forward and starts a half-second timer that
 * polls the screen permission. Closing stops that timer and hides the window, so the next show()
 * finds the same view and model. Preference changes reach the pages through the model's revision,
 * and scheme changes go through applyScheme().
 */
#include "settings/OnboardWizardController.h"

#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "platform/NotificationCenter.h"
#include "settings/OnboardWizardView.h"
#include "settings/SettingsAppearance.h"
#include "settings/kit/KitContext.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <functional>

namespace {

// The wizard's window: a title and a close button, hidden rather than destroyed when closed.
class WizardWindow : public QWidget {
public:
    // Qt::CustomizeWindowHint turns off the default decorations, so only the title and close
    // button named here remain.
    explicit WizardWindow(std::function<void()> willClose)
        : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
        , m_willClose(std::move(willClose))
    {
        setObjectName(QStringLiteral("wizard.window"));
        // The controller's unique_ptr owns the window; if Qt deleted it on close, that pointer
        // would dangle.
        setAttribute(Qt::WA_DeleteOnClose, false);
        setAutoFillBackground(true);
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // Accepting lets Qt hide the window. Both the close button and the model's onFinish, which
        // calls close(), come through here.
        event->accept();
        m_willClose();
    }

private:
    std::function<void()> m_willClose;
};

// A function rather than a constant, so each call takes the text in the language chosen at that
// moment.
QString windowTitle()
{
    return L(QStringLiteral("欢迎使用 tarnlight"));
}

} // namespace

// screenAllowed and center are copied out before services is moved into the model. Members are
// initialised in declaration order, so the class has to declare them ahead of m_model.
OnboardWizardController::OnboardWizardController(OnboardWizardModel::Services services, QObject* parent)
    : QObject(parent)
    , m_screenAllowed(services.screenAllowed)
    , m_center(services.center)
    , m_model(std::make_unique<OnboardWizardModel>(std::move(services)))
    , m_appearance(new SettingsAppearance(this))
{
    // The QPointer turns null when the controller is destroyed, so a late callback does nothing.
    QPointer<OnboardWizardController> self(this);
    m_model->onFinish = [self] {
        if (self && self->m_window)
            self->m_window->close();
    };
    // The wizard follows the desktop's scheme as the settings window hears it, but keeps its own forced
    // scheme: a scheme chosen for this window reaches no other.
    m_appearance->setSystem(SettingsAppearance::shared().system());
    QObject::connect(&SettingsAppearance::shared(), &SettingsAppearance::schemeChanged, this,
        [this] { m_appearance->setSystem(SettingsAppearance::shared().system()); });
    QObject::connect(m_appearance, &SettingsAppearance::schemeChanged, this, [this] { applyScheme(); });
}

OnboardWizardController::~OnboardWizardController()
{
    // The view reads the model: it goes first.
    m_window.reset();
}

OnboardWizardController& OnboardWizardController::shared()
{
    // Never deleted, so no widgets are torn down during static destruction, after the application
    // object is gone.
    static auto* controller = new OnboardWizardController();
    return *controller;
}

QWidget* OnboardWizardController::window() const
{
    return m_window.get();
}

bool OnboardWizardController::timerRunning() const
{
    return m_timer && m_timer->isActive();
}

void OnboardWizardController::show(bool forced, std::optional<OnboardStep> step)
{
    (void)forced;
    // The step is set before the window is made, so a new view starts on the right page. Without a
    // step the model stays on its current one.
    if (step) {
        if (*step == OnboardStep::agents) {
            m_model->setAgentNote(WizardNote());
            m_model->refreshAgents();
        }
        m_model->setStep(*step);
    }
    if (!m_window)
        makeWindow();

    if (!m_window->isVisible()) {
        // Centred only when it comes up: a second show leaves the window where the user put it.
        QRect frame(0, 0, width, height());
        if (QScreen* screen = QGuiApplication::primaryScreen())
            frame.moveCenter(screen->availableGeometry().center());
        // A fixed size keeps the user from resizing the window; fitLanguage() has to set it anew
        // to change the height.
        m_window->setFixedSize(frame.size());
        m_window->setGeometry(frame);
    }
    m_window->show();
    // A window manager may refuse to raise or focus it; the window is shown either way.
    m_window->raise();
    m_window->activateWindow();

    // Checked at once, so the page does not show an old permission until the timer first fires.
    checkScreen();
    if (m_model->step() == OnboardStep::agents)
        m_model->refreshAgents();

    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setInterval(500);
        QObject::connect(m_timer, &QTimer::timeout, this, [this] { checkScreen(); });
    }
    m_timer->start();
    if (!m_watchingActivation) {
        // The flag keeps repeated shows from adding connections, each of which would refresh the
        // agents again on activation.
        m_watchingActivation = true;
        QObject::connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive)
                return;
            checkScreen();
            if (m_model->step() == OnboardStep::agents)
                m_model->refreshAgents();
        });
    }
}

// Runs once per controller, since closing keeps m_window set and show() tests it. The preferences
// observer is therefore added once too.
void OnboardWizardController::makeWindow()
{
    QPointer<OnboardWizardController> self(this);
    m_window = std::make_unique<WizardWindow>([self] {
        if (self)
            self->windowWillClose();
    });
    m_window->setWindowTitle(windowTitle());
    m_view = new OnboardWizardView(*m_model, m_window.get());
    // m_view is already assigned, so height() measures the pages here instead of falling back to
    // minimumHeight.
    m_view->setGeometry(0, 0, width, height());
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // Catches up with scheme changes that arrived before there was a window, which applyScheme()
    // ignores.
    applyScheme();

    NotificationCenter* center = m_center ? m_center : &NotificationCenter::defaultCenter();
    center->addObserver(Prefs::didChange, this, [this](const Notification&) {
        // The pages rebuild in the language now chosen, and the title follows.
        m_model->bumpRevision();
        if (m_window) {
            m_window->setWindowTitle(windowTitle());
            fitLanguage();
        }
    });
}

// The tallest page sets the height for all of them, so the window keeps its size from step to
// step.
int OnboardWizardController::height() const
{
    return m_view ? std::max(minimumHeight, m_view->tallestPage(width)) : minimumHeight;
}

// Needs an existing window; the preferences observer checks for one before calling.
void OnboardWizardController::fitLanguage()
{
    const int target = height();
    QRect frame = m_window->geometry();
    if (frame.height() == target)
        return;
    // Qt's geometry is the content's, measured down from the top: keeping its top keeps the frame's top.
    frame.setHeight(target);
    m_window->setFixedSize(frame.size());
    m_window->setGeometry(frame);
}

void OnboardWizardController::checkScreen()
{
    // Without a permission callback the model keeps the value it has.
    if (m_screenAllowed)
        m_model->setScreenAllowed(m_screenAllowed());
}

void OnboardWizardController::windowWillClose()
{
    if (m_timer)
        m_timer->stop();
}

void OnboardWizardController::sendTestNotice()
{
    m_model->sendTestNotice();
}

// Hides QObject::connect, which is why the signal connections in this class are written with the
// QObject:: prefix. A name that matches no agent is ignored.
void OnboardWizardController::connect(const QString& agent)
{
    if (std::optional<AgentID> id = AgentIDs::fromRawValue(agent))
        m_model->connect(*id);
}

// Any name other than "light" or "dark" removes the forced scheme, so the window follows the
// desktop again. Before the first show the call has no effect.
void OnboardWizardController::setAppearance(const QString& name)
{
    if (!m_window)
        return;
    if (name == QLatin1String("light"))
        m_appearance->setForced(ColorScheme::light);
    else if (name == QLatin1String("dark"))
        m_appearance->setForced(ColorScheme::dark);
    else
        m_appearance->setForced(std::nullopt);
}

void OnboardWizardController::applyScheme()
{
    if (!m_window)
        return;
    ColorScheme scheme = m_appearance->scheme();
    // The context is read, changed in one field and written back, so its other fields survive.
    SettingsContext context = settingsContext(m_window.get());
    context.scheme = scheme;
    setSettingsContext(m_window.get(), context);
    // The Window colour shows because WizardWindow turns on autoFillBackground.
    QPalette palette = m_window->palette();
    palette.setColor(
        QPalette::Window, scheme == ColorScheme::dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(0xf2, 0xf2, 0xf2));
    m_window->setPalette(palette);
}
