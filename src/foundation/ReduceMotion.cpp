/*
 * Keeps two values, a forced one and the desktop's, and answers from the forced one while it is
 * set. A watcher object asks the settings portal once over D-Bus and listens for its change
 * signal; both paths unwrap the value and store its negation, since the desktop says whether
 * animations are enabled and this code keeps whether motion is reduced. The state is plain globals
 * without a lock, and storing a value notifies nobody: callers see a change when they next ask.
 */
#include "foundation/ReduceMotion.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString interfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");

std::optional<bool> s_forced;
bool s_system = false;

// Follows the portal's setting for the life of the application.
class ReduceMotionPortal : public QObject {
    Q_OBJECT
public:
    explicit ReduceMotionPortal(const QDBusConnection& bus, QObject* parent = nullptr);

private slots:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    QDBusConnection m_bus;
};

ReduceMotionPortal* s_portal = nullptr;

// The portal wraps the setting's value in one more variant than the signal does; unwrap until a plain
// value shows.
std::optional<bool> animationsEnabled(QVariant value)
{
    // At most four layers are removed, which bounds the loop. A plain true passes at depth 0, and
    // one wrapped twice needs two rounds.
    for (int depth = 0;
         depth < 4 && value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    // A string or number is refused, not converted; the callers then keep the last known setting.
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

} // namespace

namespace ReduceMotion {

std::optional<bool> forced()
{
    return s_forced;
}

void setForced(std::optional<bool> value)
{
    s_forced = value;
}

bool systemSetting()
{
    return s_system;
}

void setSystemSetting(bool reduced)
{
    s_system = reduced;
}

bool on()
{
    return s_forced.value_or(s_system);
}

void watchPortal()
{
    watchPortal(QDBusConnection::sessionBus());
}

void watchPortal(const QDBusConnection& bus)
{
    // The watcher becomes a child of the application, so that must exist first. A call made too
    // early leaves s_portal null, and a later one can still start the watch.
    if (s_portal || !bus.isConnected() || !QCoreApplication::instance())
        return;
    s_portal = new ReduceMotionPortal(bus, QCoreApplication::instance());
}

}

ReduceMotionPortal::ReduceMotionPortal(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
{
    // The slot's variant parameter is found by its type name, which Qt knows only once the type is
    // registered; unregistered, the connection silently fails and no change ever arrives.
    qRegisterMetaType<QDBusVariant>();
    // Subscribed before the read is sent, so a change made while the answer is under way is not
    // missed.
    m_bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
        SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage call
        = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << interfaceGroup << animationsKey;
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QVariant> reply = *w;
        // An error reply leaves the setting as it was, which is false at the start.
        if (!reply.isValid())
            return;
        if (std::optional<bool> enabled = animationsEnabled(reply.argumentAt(0)))
            ReduceMotion::setSystemSetting(!*enabled);
    });
}

void ReduceMotionPortal::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    // The signal covers the portal's other settings too, so anything but this group and key is
    // dropped.
    if (group != interfaceGroup || key != animationsKey)
        return;
    if (std::optional<bool> enabled = animationsEnabled(value.variant()))
        ReduceMotion::setSystemSetting(!*enabled);
}

#include "ReduceMotion.moc"
