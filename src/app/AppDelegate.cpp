#include "app/AppDelegate.h"

#include "app/InstanceChannel.h"
#include "app/IslandMounter.h"
#include "app/MenuBarController.h"
#include "app/UpdateChecker.h"
#include "settings/SettingsController.h"
#include "app/UrlIntake.h"
#include "island/IslandController.h"
#include "island/IslandScreens.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <cmath>

AppDelegate::AppDelegate(Environment environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_displayPolicy(RuntimePrefs::display(*m_env.defaults))
{
    if (!m_env.menuBar && m_env.makeMenuBar)
        m_env.menuBar = m_env.makeMenuBar(this);
    Q_ASSERT(m_env.menuBar);
    QPointer<AppDelegate> self(this);
    IslandMounter::Environment mount;
    mount.screens = m_env.screens;
    mount.policy = [defaults = m_env.defaults] { return RuntimePrefs::display(*defaults); };
    mount.makeIsland = m_env.makeIsland;
    mount.primaryMade = [self](IslandController& island) {
        if (self)
            self->settingsController().setIsland(&island);
    };
    mount.setMenuIsland = [self](IslandController* island) {
        if (self)
            self->m_env.menuBar->island = island;
    };
    m_mounter = std::make_unique<IslandMounter>(std::move(mount));
}

AppDelegate::~AppDelegate()
{
    if (m_env.center)
        m_env.center->removeObservers(this);
}

IslandController* AppDelegate::island() const
{
    return m_mounter->island();
}

SettingsController& AppDelegate::settingsController()
{
    if (!m_settings) {
        m_settings = m_env.makeSettingsController();
        m_settings->setIsland(island());
    }
    return *m_settings;
}

void AppDelegate::logToIsland(const QString& line)
{
    if (IslandController* primary = island())
        primary->logInput(line);
}

bool AppDelegate::willFinishLaunching(const std::vector<std::string>& arguments, InstanceChannel* channel)
{
    m_channel = channel;
    m_launch = SingleInstance::launchFromArguments(arguments);
    auto quiet = m_env.environment ? m_env.environment("TARNLIGHT_QUIET") : std::nullopt;
    m_launch.quiet = quiet == std::optional<std::string>("1");
    const SingleInstance::Outcome outcome
        = m_env.enforce ? m_env.enforce(m_launch, channel) : SingleInstance::Outcome::goOn;
    if (outcome == SingleInstance::Outcome::handOverFailed) {
        m_exitStatus = 1;
        const QString path = channel ? channel->socketPath() : InstanceChannel::defaultSocketPath();
        const bool blocked = channel && channel->refusal() == InstanceChannel::Refusal::cannotServe;
        m_exitLine = blocked
            ? QStringLiteral("tarnlight: a copy is running but cannot be reached: %1").arg(channel->failure())
            : QStringLiteral("tarnlight: a copy is running but did not answer at %1").arg(path);
        return false;
    }
    if (outcome == SingleInstance::Outcome::exitNow)
        return false;
    if (m_env.migrateWeatherUnits)
        m_env.migrateWeatherUnits();
    return true;
}

void AppDelegate::didFinishLaunching()
{
    QPointer<AppDelegate> self(this);

    // The channel the single-instance rule used: it serves from now on, never a second one.
    bool channelServes = true;
    if (InstanceChannel* channel = m_channel.data()) {
        connect(channel, &InstanceChannel::reopenRequested, this, &AppDelegate::reopen);
        connect(channel, &InstanceChannel::urlReceived, this, [this](const QString& url) { openUrls({ url }); });
        connect(channel, &InstanceChannel::logLine, this, &AppDelegate::logToIsland);
        channelServes = channel->listen() || channel->refusal() != InstanceChannel::Refusal::cannotServe;
    }
    if (m_env.installUrlHandler)
        m_env.installUrlHandler();

    // 1–2.
    observeScreens();
    if (m_env.center) {
        m_env.center->addObserver(RuntimePrefs::didChange, this, [self](const Notification&) {
            if (!self)
                return;
            RuntimePrefs::Display now = RuntimePrefs::display(*self->m_env.defaults);
            if (now == self->m_displayPolicy)
                return;
            self->m_displayPolicy = now;
            self->mountIfNeeded();
        });
    }

    // 3.
    m_env.menuBar->install(
        [self] {
            if (self)
                self->settingsController().show();
        },
        [self] {
            if (self)
                self->settingsController().show(SettingsPane::general);
        });

    // 4–6.
    const bool capture = m_env.screenCaptureAllowed;
    mountIfNeeded();
    const double uptime = m_env.uptime();
    logToIsland(QStringLiteral("launch tarnlight screenCapture=%1 loginItem=%2 uptime=%3")
                    .arg(capture ? 1 : 0)
                    .arg(m_launch.asLoginItem ? 1 : 0)
                    .arg(qint64(std::trunc(uptime))));

    // Without its channel this copy runs, but a later start's links and "reopen" cannot reach it; the
    // user hears of it once, with the path to clear.
    if (!channelServes) {
        logToIsland(QStringLiteral("instance channel: ") + m_channel->failure());
        if (IslandController* primary = island())
            primary->noteChannelUnavailable(m_channel->socketPath());
    }

    // Links this copy was started with (no running copy took them).
    if (!m_launch.urls.empty()) {
        QStringList urls;
        for (const std::string& url : m_launch.urls)
            urls << QString::fromStdString(url);
        openUrls(urls);
    }

    // 7. A login at boot never shows the window; a manual start later does.
    if (!m_launch.asLoginItem && m_launch.urls.empty() && !m_launch.quiet && uptime >= 120)
        settingsController().show();

    // 8.
    if (m_env.presentWizard) {
        m_env.presentWizard([self]() -> IslandController* { return self ? self->island() : nullptr; },
            [self]() -> SettingsController* { return self ? &self->settingsController() : nullptr; });
    }

    // 9.
    if (m_env.updates) {
        m_env.updates->announce = [self](const QString& version) {
            if (self && self->island())
                self->island()->noteUpdate(version);
        };
        m_env.updates->checkOnLaunchIfNeeded(m_launch.asLoginItem);
    }

    // 10.
    if (m_env.refreshHelpers) {
        m_env.refreshHelpers([self](const QString& line) {
            if (self)
                self->logToIsland(line);
        });
    }
}

void AppDelegate::observeScreens()
{
    if (!qGuiApp)
        return;
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watchScreen(screen);
        screensChanged();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &AppDelegate::screensChanged);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &AppDelegate::screensChanged);
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);
}

void AppDelegate::watchScreen(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, &AppDelegate::screensChanged);
    connect(screen, &QScreen::availableGeometryChanged, this, &AppDelegate::screensChanged);
}

void AppDelegate::screensChanged()
{
    // Screens settle over a moment after a change: mount now, on the next turn, and twice more.
    mountIfNeeded();
    QPointer<AppDelegate> self(this);
    for (double delay : { 0.0, 0.35, 0.9 }) {
        m_env.schedule(delay, [self] {
            if (self)
                self->mountIfNeeded();
        });
    }
}

void AppDelegate::mountIfNeeded()
{
    m_mounter->mountIfNeeded();
}

void AppDelegate::stopIslands()
{
    m_mounter->stopAll();
    m_env.menuBar->island = nullptr;
}

void AppDelegate::reopen()
{
    logToIsland(QStringLiteral("reopen"));
    settingsController().show();
}

void AppDelegate::openUrls(const QStringList& urls)
{
    IslandController* primary = island();
    if (!primary) {
        UrlIntake::open(urls, nullptr);
        return;
    }
    QPointer<IslandController> target(primary);
    UrlIntake::Island sink;
    sink.noteExternal = [target](const ExternalNotice& notice) {
        if (target)
            target->noteExternal(notice);
    };
    sink.logInput = [target](const QString& line) {
        if (target)
            target->logInput(line);
    };
    UrlIntake::open(urls, &sink);
}
