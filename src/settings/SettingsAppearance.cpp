/*
 * Settles two inputs, a forced scheme and the desktop's, into one effective scheme and announces
 * it when it changes. The desktop's value arrives from the portal twice over, as the reply to one
 * read and through the change signal; both are decoded by schemeFromPortal() and stored by
 * setSystem().
 */
#include "settings/SettingsAppearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString schemeKey = QStringLiteral("color-scheme");

} // namespace

SettingsAppearance::SettingsAppearance(QObject* parent)
    : QObject(parent)
{
}

// Made and connected to the session bus on the first call, and never deleted.
SettingsAppearance& SettingsAppearance::shared()
{
    static SettingsAppearance* appearance = [] {
        auto* a = new SettingsAppearance();
        a->watchPortal(QDBusConnection::sessionBus());
        return a;
    }();
    return *appearance;
}

void SettingsAppearance::setForced(std::optional<ColorScheme> scheme)
{
    ColorScheme before = this->scheme();
    m_forced = scheme;
    update(before);
}

void SettingsAppearance::setSystem(ColorScheme scheme)
{
    ColorScheme before = this->scheme();
    m_system = scheme;
    update(before);
}

// Callers take `before` ahead of their change. With light forced, a desktop turning dark is stored
// but emits nothing; lifting the force then emits dark.
void SettingsAppearance::update(ColorScheme before)
{
    if (scheme() != before)
        emit schemeChanged(scheme());
}

std::optional<ColorScheme> SettingsAppearance::schemeFromPortal(const QVariant& value)
{
    // Read wraps the value in one more variant than the change signal does; unwrap until a plain value.
    QVariant v = value;
    // A doubly wrapped 1 is plain after two rounds. The limit ends the loop on deeper nesting,
    // which then counts as no value.
    for (int depth = 0; depth < 4 && v.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        v = v.value<QDBusVariant>().variant();
    switch (v.typeId()) {
    case QMetaType::UInt:
    case QMetaType::Int:
    case QMetaType::UShort:
    case QMetaType::Short:
    case QMetaType::UChar:
    case QMetaType::ULongLong:
    case QMetaType::LongLong:
        return v.toLongLong() == 1 ? ColorScheme::dark : ColorScheme::light;
    default:
        return std::nullopt;
    }
}

void SettingsAppearance::watchPortal(const QDBusConnection& bus)
{
    // An unconnected bus leaves the flag unset, so a later call with a connected one still starts
    // watching.
    if (m_watching || !bus.isConnected())
        return;
    m_watching = true;
    // The slot's parameter type is matched by name, which needs the type registered first.
    qRegisterMetaType<QDBusVariant>();
    QDBusConnection connection = bus;
    // Subscribed before the read is sent, so a change in between is not missed.
    connection.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
        SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage call
        = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << appearanceGroup << schemeKey;
    auto* pending = new QDBusPendingCallWatcher(connection.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QVariant> reply = *w;
        // On an error, as without a portal, the scheme stays as it was.
        if (!reply.isValid())
            return;
        if (std::optional<ColorScheme> scheme = schemeFromPortal(reply.argumentAt(0)))
            setSystem(*scheme);
    });
}

void SettingsAppearance::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    // The signal reports other settings too, so both names must match.
    if (group != appearanceGroup || key != schemeKey)
        return;
    if (std::optional<ColorScheme> scheme = schemeFromPortal(value.variant()))
        setSystem(*scheme);
}
