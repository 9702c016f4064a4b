#include "platform/SystemChangeWatcher.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>

namespace {

const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString timedateInterface = QStringLiteral("org.freedesktop.timedate1");
const QString localeInterface = QStringLiteral("org.freedesktop.locale1");

}

SystemChangeWatcher::SystemChangeWatcher(QObject* parent)
    : SystemChangeWatcher(Options {}, parent)
{
}

SystemChangeWatcher::SystemChangeWatcher(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_files(new QFileSystemWatcher(this))
{
    m_lastLocaltime = localtimeIdentity();
    rewatch();
    connect(m_files, &QFileSystemWatcher::fileChanged, this, &SystemChangeWatcher::pathChanged);
    connect(m_files, &QFileSystemWatcher::directoryChanged, this, &SystemChangeWatcher::pathChanged);

    if (m_options.watchSystemBus) {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (bus.isConnected()) {
            bus.connect(timedateInterface, QStringLiteral("/org/freedesktop/timedate1"), propertiesInterface,
                QStringLiteral("PropertiesChanged"), this,
                SLOT(systemPropertiesChanged(QString, QVariantMap, QStringList)));
            bus.connect(localeInterface, QStringLiteral("/org/freedesktop/locale1"), propertiesInterface,
                QStringLiteral("PropertiesChanged"), this,
                SLOT(systemPropertiesChanged(QString, QVariantMap, QStringList)));
        }
    }
}

SystemChangeWatcher::~SystemChangeWatcher() = default;

// What the zone file stands for: the link's target when it is a link, else a digest of its bytes (some
// systems copy the zone file instead of linking it).
QString SystemChangeWatcher::localtimeIdentity() const
{
    const QFileInfo info(m_options.localtimePath);
    if (info.isSymLink())
        return QStringLiteral("link:") + info.symLinkTarget();
    QFile file(m_options.localtimePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QStringLiteral("file:")
        + QString::fromLatin1(QCryptographicHash::hash(file.read(1 << 20), QCryptographicHash::Sha1).toHex());
}

void SystemChangeWatcher::rewatch()
{
    // A replaced link is a new file: the watch on the old one is gone, so it is set again on every change.
    const QString folder = QFileInfo(m_options.localtimePath).absolutePath();
    if (!m_files->directories().contains(folder))
        m_files->addPath(folder);
    if (QFileInfo::exists(m_options.localtimePath) && !m_files->files().contains(m_options.localtimePath))
        m_files->addPath(m_options.localtimePath);
}

void SystemChangeWatcher::pathChanged()
{
    rewatch();
    // The folder (usually /etc) changes for many reasons; only a different zone file counts.
    const QString identity = localtimeIdentity();
    if (identity == m_lastLocaltime)
        return;
    m_lastLocaltime = identity;
    emit timeZoneChanged();
}

void SystemChangeWatcher::systemPropertiesChanged(
    const QString& interface, const QVariantMap& changed, const QStringList& invalidated)
{
    if (interface == timedateInterface
        && (changed.contains(QStringLiteral("Timezone")) || invalidated.contains(QStringLiteral("Timezone")))) {
        // The file watch usually reports the same change; the zone is compared so it counts once.
        const QString identity = localtimeIdentity();
        if (identity != m_lastLocaltime || identity.isEmpty()) {
            m_lastLocaltime = identity;
            emit timeZoneChanged();
        }
    } else if (interface == localeInterface
        && (changed.contains(QStringLiteral("Locale")) || invalidated.contains(QStringLiteral("Locale")))) {
        emit localeChanged();
    }
}
