#include "platform/LauncherBadges.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QVariantMap>

namespace {

const QString unityName = QStringLiteral("com.canonical.Unity");
const QString entryInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");
const QString uriPrefix = QStringLiteral("application://");

}

DBusLauncherBadges::DBusLauncherBadges(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    m_bus.connect(QString(), QString(), entryInterface, QStringLiteral("Update"), this, SLOT(update(QDBusMessage)));
    m_watcher = new QDBusServiceWatcher(this);
    m_watcher->setConnection(m_bus);
    m_watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &DBusLauncherBadges::senderLeft);
    if (QDBusConnectionInterface* names = m_bus.interface(); names && !names->isServiceRegistered(unityName).value())
        names->registerService(unityName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::AllowReplacement);
}

DBusLauncherBadges::~DBusLauncherBadges() = default;

DBusLauncherBadges& DBusLauncherBadges::system()
{
    static auto* badges = new DBusLauncherBadges();
    return *badges;
}

bool DBusLauncherBadges::ownsUnityName() const
{
    QDBusConnectionInterface* names = m_bus.interface();
    return names && names->serviceOwner(unityName).value() == m_bus.baseService();
}

QString DBusLauncherBadges::label(const QString& desktopID) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_badges.constFind(desktopID);
    if (it == m_badges.constEnd() || !it->visible || it->count <= 0)
        return QString();
    return QString::number(it->count);
}

void DBusLauncherBadges::update(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2 || args[0].metaType().id() != QMetaType::QString)
        return;
    const QString uri = args[0].toString();
    if (!uri.startsWith(uriPrefix) || uri.size() == uriPrefix.size())
        return;
    const QString id = uri.mid(uriPrefix.size());
    if (!args[1].canConvert<QDBusArgument>())
        return;
    const QDBusArgument argument = args[1].value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("a{sv}"))
        return;
    QVariantMap properties;
    argument >> properties;

    std::lock_guard lock(m_mutex);
    Badge badge = m_badges.value(id);
    badge.sender = message.service();
    if (auto count = properties.constFind(QStringLiteral("count")); count != properties.constEnd()) {
        if (count->metaType().id() == QMetaType::LongLong && count->toLongLong() >= 0)
            badge.count = count->toLongLong();
    }
    if (auto visible = properties.constFind(QStringLiteral("count-visible")); visible != properties.constEnd()) {
        if (visible->metaType().id() == QMetaType::Bool)
            badge.visible = visible->toBool();
    }
    m_badges.insert(id, badge);
    if (m_watcher && !m_watcher->watchedServices().contains(badge.sender))
        m_watcher->addWatchedService(badge.sender);
}

void DBusLauncherBadges::senderLeft(const QString& name)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_badges.begin(); it != m_badges.end();)
        it = it->sender == name ? m_badges.erase(it) : std::next(it);
    m_watcher->removeWatchedService(name);
}
