#include "settings/SettingsWindow.h"
#include "settings/kit/WheelGuard.h"

#include "cat/CatPreview.h"
#include "settings/IslandCards.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsAppearance.h"
#include "settings/SettingsBackdrop.h"
#include "settings/ControlledSettingsModel.h"
#include "settings/SettingsMenu.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsPreview.h"
#include "settings/SettingsView.h"
#include "settings/WidgetsTab.h"
#include "settings/kit/CatTip.h"
#include "settings/kit/KitServices.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {

// Keeps the backdrop and the root view filling the content, the backdrop below.
class SettingsContent final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent*) override
    {
        for (QObject* child : children()) {
            if (auto* w = qobject_cast<QWidget*>(child); w && w->isWindow() == false)
                w->setGeometry(rect());
        }
    }
};

class SettingsMainWindow final : public QMainWindow {
public:
    explicit SettingsMainWindow(SettingsWindow& owner)
        : m_owner(owner)
    {
    }

protected:
    bool event(QEvent* event) override
    {
        const bool handled = QMainWindow::event(event);
        switch (event->type()) {
        case QEvent::Show:
            if (windowHandle() && !m_watching) {
                windowHandle()->installEventFilter(this);
                m_watching = true;
            }
            [[fallthrough]];
        case QEvent::Hide:
        case QEvent::WindowStateChange:
        case QEvent::Move:
        case QEvent::Resize:
            m_owner.windowEvent(int(event->type()));
            break;
        default:
            break;
        }
        return handled;
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == windowHandle() && event->type() == QEvent::Expose)
            QMetaObject::invokeMethod(this, [this] { m_owner.windowEvent(int(QEvent::Expose)); }, Qt::QueuedConnection);
        return QMainWindow::eventFilter(watched, event);
    }
    void closeEvent(QCloseEvent* event) override
    {
        m_owner.saveFrame();
        if (m_owner.willClose)
            m_owner.willClose();
        // Only hidden: the window, its content and the model outlive every closing.
        event->accept();
    }

private:
    SettingsWindow& m_owner;
    bool m_watching = false;
};

// How long the frame must rest before it is written.
constexpr double frameSaveDelay = 0.5;

} // namespace

std::unique_ptr<SettingsController> SettingsWindow::makeController(
    UserDefaults& defaults, std::shared_ptr<ScreenSource> screens, std::unique_ptr<SettingsControllerModel> model)
{
    // The settings kit's cats are live ones.
    setCatPreviewFactory([](CatState state, double height) { return new CatPreview(state, height); });
    // The Island tab and the cards it places.
    IslandCards::installStandard();
    auto window = std::make_unique<SettingsWindow>(defaults);
    SettingsWindow* w = window.get();
    SettingsController::Parts parts;
    parts.window = std::move(window);
    parts.model = std::move(model);
    auto controller = std::make_unique<SettingsController>(std::move(parts), defaults, std::move(screens));
    w->setMenuHook([target = controller.get()](QMenuBar* bar) { SettingsMenu::make(bar, target); });
    return controller;
}

std::unique_ptr<SettingsController> SettingsWindow::makeProgramController(
    UserDefaults& defaults, std::shared_ptr<ScreenSource> screens, std::unique_ptr<SettingsModel> model)
{
    SettingsModel* m = model.get();
    // The Island and Widgets tabs show the live preview stage.
    SettingsView::setPreviewFactory([](SettingsModel& model) { return new SettingsPreview(model); });
    WidgetsTab::install();
    auto controller = makeController(defaults, std::move(screens), std::make_unique<ControlledSettingsModel>(std::move(model)));
    auto* window = static_cast<SettingsWindow*>(&controller->surface());
    SettingsAppearance* appearance = window->m_appearance;
    window->setRootViewFactory([m, appearance] { return new SettingsView(*m, *appearance); });
    // Never inside the signal of a control the new view replaces: on the next turn.
    QObject::connect(m, &SettingsModel::languageRevisionChanged, controller.get(), [window, m, appearance] {
        QTimer::singleShot(0, m, [window, m, appearance] {
            if (window->window())
                window->setRootView(new SettingsView(*m, *appearance));
        });
    });
    return controller;
}

SettingsWindow::SettingsWindow(UserDefaults& defaults, SettingsAppearance* appearance, Scheduler* scheduler)
    : m_defaults(defaults)
    , m_appearance(appearance ? appearance : &SettingsAppearance::shared())
    , m_scheduler(scheduler)
{
    if (!m_scheduler) {
        m_ownScheduler = std::make_unique<TimerScheduler>();
        m_scheduler = m_ownScheduler.get();
    }
}

SettingsWindow::~SettingsWindow()
{
    if (m_saveTask)
        m_saveTask->cancel();
    m_schemeLink.reset();
    delete m_window.data();
}

QMainWindow* SettingsWindow::window() const
{
    return static_cast<QMainWindow*>(m_window.data());
}

void SettingsWindow::makeWindow()
{
    if (m_window)
        return;
    auto* main = new SettingsMainWindow(*this);
    m_window = main;
    m_window->setObjectName(QStringLiteral("settingsWindow"));
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->setMinimumSize(SettingsController::minimumWidth, SettingsController::minimumHeight);
    WheelGuard::install(m_window);
    auto* content = new SettingsContent(m_window);
    content->setObjectName(QStringLiteral("settingsContent"));
    m_backdrop = new SettingsBackdrop(content);
    main->setCentralWidget(content);
    // The content is 980 × 720; the menu bar sits above it, inside the frame, so it is measured filled.
    installMenu();
    main->resize(contentWidth, contentHeight + main->menuBar()->sizeHint().height());

    m_schemeLink = std::make_unique<QObject>();
    QObject::connect(m_appearance, &SettingsAppearance::schemeChanged, m_schemeLink.get(), [this] { applyScheme(); });
    applyScheme();
    if (m_rootFactory)
        setRootView(m_rootFactory());
}

void SettingsWindow::setRootView(QWidget* view)
{
    if (!m_window || view == m_root)
        return;
    QWidget* content = window()->centralWidget();
    if (QWidget* old = m_root.data()) {
        old->hide();
        old->deleteLater();
    }
    m_root = view;
    if (!view)
        return;
    view->setParent(content);
    view->setGeometry(content->rect());
    view->raise();
    view->show();
    if (m_window->isVisible())
        view->setFocus(Qt::OtherFocusReason);
}

bool SettingsWindow::windowVisible() const
{
    return m_window && m_window->isVisible() && !m_window->isMinimized() && m_window->windowHandle()
        && m_window->windowHandle()->isExposed();
}

QRect SettingsWindow::windowFrame() const
{
    return m_window ? m_window->geometry() : QRect();
}

void SettingsWindow::setWindowFrame(const QRect& frame)
{
    if (m_window)
        m_window->setGeometry(frame);
}

void SettingsWindow::centerWindow()
{
    if (!m_window)
        return;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = m_window->geometry();
        frame.moveCenter(screen->availableGeometry().center());
        m_window->setGeometry(frame);
    }
}

void SettingsWindow::bringToFront()
{
    if (!m_window)
        return;
    if (m_window->isMinimized())
        m_window->showNormal();
    else
        m_window->show();
    m_window->raise();
    m_window->activateWindow();
    if (!m_focusGiven && m_root) {
        m_root->setFocus(Qt::OtherFocusReason);
        m_focusGiven = true;
    }
}

void SettingsWindow::setTitle(const QString& title)
{
    if (m_window)
        m_window->setWindowTitle(title);
}

void SettingsWindow::installMenu()
{
    if (!m_window)
        return;
    removeMenu();
    if (m_menuHook)
        m_menuHook(window()->menuBar());
}

void SettingsWindow::removeMenu()
{
    if (!m_window)
        return;
    QMenuBar* bar = window()->menuBar();
    // Menus of the old bar may be open or inside their own signal: they go later, hidden at once.
    const QList<QAction*> actions = bar->actions();
    bar->clear();
    for (QAction* action : actions) {
        if (QMenu* menu = action->menu(); menu && menu->parent() == bar) {
            menu->hide();
            // Out of the bar at once, so nothing finds the old menus in it.
            menu->setParent(nullptr, menu->windowFlags());
            menu->deleteLater();
        }
    }
}

void SettingsWindow::setAppearance(std::optional<ColorScheme> scheme)
{
    m_appearance->setForced(scheme);
}

void SettingsWindow::performClose()
{
    if (m_window)
        m_window->close();
}

void SettingsWindow::applyScheme()
{
    if (!m_window)
        return;
    QWidget* content = window()->centralWidget();
    SettingsContext context = settingsContext(content);
    context.scheme = m_appearance->scheme();
    setSettingsContext(content, context);
}

void SettingsWindow::windowEvent(int type)
{
    switch (QEvent::Type(type)) {
    case QEvent::Move:
    case QEvent::Resize:
        frameMoved();
        break;
    default:
        // Showing, restoring and exposing arrive as several events; the controller hears each change once.
        if (windowVisible() != m_reportedVisible) {
            m_reportedVisible = windowVisible();
            if (visibilityChanged)
                visibilityChanged();
        }
        break;
    }
}

void SettingsWindow::frameMoved()
{
    if (!m_window || !m_window->isVisible() || m_window->isMinimized())
        return;
    if (m_saveTask)
        m_saveTask->cancel();
    m_saveTask = m_scheduler->after(frameSaveDelay, [this] { saveFrame(); });
}

void SettingsWindow::saveFrame()
{
    if (!m_window)
        return;
    if (m_saveTask)
        m_saveTask->cancel();
    const QRect f = m_window->geometry();
    if (f.width() <= 0 || f.height() <= 0)
        return;
    const std::string text = frameText
        ? frameText(f)
        : QStringLiteral("%1 %2 %3 %4").arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height()).toStdString();
    if (m_defaults.string(SettingsController::frameKey) != text)
        m_defaults.setString(SettingsController::frameKey, text);
}
