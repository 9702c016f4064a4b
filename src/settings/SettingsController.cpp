#include "settings/SettingsController.h"

#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "island/IslandBackdrop.h"
#include "island/IslandController.h"
#include "island/IslandScreens.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsFrame.h"
#include "settings/kit/KitServices.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>

SettingsController::SettingsController(
    Parts parts, UserDefaults& defaults, std::shared_ptr<ScreenSource> screens, QObject* parent)
    : QObject(parent)
    , m_model(std::move(parts.model))
    , m_window(std::move(parts.window))
    , m_defaults(defaults)
    , m_screens(std::move(screens))
    , m_center(parts.center ? parts.center : &NotificationCenter::defaultCenter())
    , m_scheduler(parts.scheduler)
{
    if (!m_scheduler) {
        m_ownScheduler = std::make_unique<TimerScheduler>();
        m_scheduler = m_ownScheduler.get();
    }
    // The observer is owned by this controller, so it is dropped with it; the area of the change does
    // not matter, every change refreshes.
    m_center->addObserver(Prefs::didChange, this, [this](const Notification&) { preferencesChanged(); });
    m_center->addObserver(IslandBackdrop::snapshotDidChange, this, [this](const Notification&) {
        m_model->backdropStillChanged();
    });
    m_window->visibilityChanged = [this] { updateWindowActivity(); };
    m_window->willClose = [this] { windowWillClose(); };
    // The screen's area goes with the frame, so a frame saved on a layout or scale that has gone keeps
    // its place on the screen it opens on.
    m_window->frameText = [this](const QRect& frame) {
        return SettingsFrame::text(frame, SettingsFrame::screenUnder(frame, m_screens->screens()));
    };
}

SettingsController::~SettingsController()
{
    m_center->removeObservers(this);
    stopTimer();
    if (m_closeTask)
        m_closeTask->cancel();
    m_window->visibilityChanged = nullptr;
    m_window->willClose = nullptr;
    m_window->frameText = nullptr;
}

void SettingsController::setIsland(IslandController* island)
{
    m_island = island;
    m_model->setIsland(island);
}

IslandController* SettingsController::island() const
{
    return m_island.data();
}

QString SettingsController::rawValue(SettingsPane pane)
{
    static const std::array<const char*, 25> names = { "home", "island", "compact", "activity", "fileShelf",
        "appearance", "cat", "widgets", "music", "system", "weather", "pomodoro", "notes", "todo", "stickies",
        "launcher", "shortcuts", "photos", "mirror", "catWidget", "stats", "providers", "terminal", "sound",
        "general" };
    size_t index = static_cast<size_t>(pane);
    return index < names.size() ? QString::fromLatin1(names[index]) : QString();
}

std::optional<QRect> SettingsController::parseFrame(const QString& text)
{
    if (std::optional<SettingsFrame::Saved> saved = SettingsFrame::parse(text))
        return saved->frame;
    return std::nullopt;
}

void SettingsController::show(std::optional<SettingsPane> pane)
{
    if (pane) {
        std::optional<SettingsPane> previous = m_model->pane();
        m_model->selectPane(*pane, previous);
    }
    m_model->refresh();

    if (!m_windowMade) {
        m_window->makeWindow();
        m_window->setTitle(L(QStringLiteral("tarnlight 设置")));
        m_windowMade = true;
    }
    // There is no activation policy to switch; the menu bar belongs to the window and follows the
    // language of the moment it is built.
    m_window->installMenu();

    // A hidden window comes back where it was saved, fitted to the screens as they are now: a frame saved
    // on another layout or at another scale may straddle two screens, lie off every one or be too large.
    if (!m_window->windowVisible()) {
        std::optional<SettingsFrame::Saved> saved;
        if (std::optional<std::string> text = m_defaults.string(frameKey))
            saved = SettingsFrame::parse(QString::fromStdString(*text));
        if (saved)
            m_window->setWindowFrame(
                SettingsFrame::fit(*saved, m_screens->screens(), QSize(minimumWidth, minimumHeight)));
        else
            m_window->centerWindow();
        m_model->setIntroPending(true);
    }

    m_window->bringToFront();
    updateWindowActivity();
    std::optional<SettingsPane> shown = m_model->pane();
    log(QStringLiteral("settings open pane=") + (shown ? rawValue(*shown) : QStringLiteral("-")));
}

void SettingsController::updateWindowActivity()
{
    const bool visible = m_windowMade && m_window->windowVisible();
    if (visible != m_model->windowVisible()) {
        m_model->setWindowVisible(visible);
        m_model->updateCompactPreviewVisibility();
    }
    stopTimer();
    if (visible) {
        m_model->refresh();
        scheduleTick();
    }
}

void SettingsController::scheduleTick()
{
    // A repeating second, re-armed on each firing; the task is cancelled with the controller.
    m_timer = m_scheduler->after(1.0, [this] {
        m_firedTimer = std::move(m_timer);
        m_model->refresh();
        scheduleTick();
    });
}

void SettingsController::stopTimer()
{
    if (m_timer)
        m_timer->cancel();
    m_timer.reset();
}

void SettingsController::preferencesChanged()
{
    m_model->refresh();
    if (!m_windowMade)
        return;
    m_window->setTitle(L(QStringLiteral("tarnlight 设置")));
    if (m_window->windowVisible())
        m_window->installMenu();
}

void SettingsController::windowWillClose()
{
    if (m_model->windowVisible()) {
        m_model->setWindowVisible(false);
        m_model->updateCompactPreviewVisibility();
    }
    stopTimer();
    // The menu goes on the next turn, unless the window was shown again by then.
    if (m_closeTask)
        m_closeTask->cancel();
    m_closeTask = m_scheduler->after(0, [this] {
        if (!m_window->windowVisible())
            m_window->removeMenu();
    });
    log(QStringLiteral("settings closed"));
}

void SettingsController::showAbout()
{
    show(SettingsPane::general);
}

void SettingsController::showSettings()
{
    show(std::nullopt);
}

void SettingsController::setAppearance(const QString& name)
{
    if (!m_windowMade)
        return;
    if (name == QLatin1String("light"))
        m_window->setAppearance(ColorScheme::light);
    else if (name == QLatin1String("dark"))
        m_window->setAppearance(ColorScheme::dark);
    else
        m_window->setAppearance(std::nullopt);
}

void SettingsController::setSize(double width, double height)
{
    if (!m_windowMade)
        return;
    const auto side = [](double value, int least) {
        return std::isfinite(value) ? std::max(least, int(std::lround(std::min(value, 1e5)))) : least;
    };
    QRect frame = m_window->windowFrame();
    frame.setSize(QSize(side(width, minimumWidth), side(height, minimumHeight)));
    m_window->setWindowFrame(frame);
}

void SettingsController::close()
{
    if (m_windowMade)
        m_window->performClose();
}

void SettingsController::log(const QString& line)
{
    if (m_island)
        m_island->logInput(line);
}
