#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <mutex>
#include <optional>

class QDBusMessage;
class QDBusServiceWatcher;

// Unread badges that applications publish for their launcher entries: the
// com.canonical.Unity.LauncherEntry Update(s app_uri, a{sv} properties) signal, as docks and panels
// read it. Callable from any thread.
class LauncherBadges {
public:
    virtual ~LauncherBadges() = default;

    // The badge of the app with this desktop-entry id ("org.telegram.desktop.desktop"): its count in
    // decimal while visible and above 0, else "" (an app that sent nothing shows no badge).
    virtual QString label(const QString& desktopID) const = 0;
};

// Listens on a bus for Update signals from any sender. Per app "application://<desktop id>" it keeps
// "count" (int64) and "count-visible" (bool) with the sender's name, and forgets them when that sender
// leaves the bus. Apps publish through libunity only while someone owns "com.canonical.Unity", so it
// owns that name while nobody else does, allowing replacement. Values of other types, negative counts
// and other URIs are ignored.
class DBusLauncherBadges final : public QObject, public LauncherBadges {
    Q_OBJECT
public:
    explicit DBusLauncherBadges(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~DBusLauncherBadges() override;

    QString label(const QString& desktopID) const override;
    bool ownsUnityName() const;

    static DBusLauncherBadges& system();

private slots:
    void update(const QDBusMessage& message);
    void senderLeft(const QString& name);

private:
    struct Badge {
        qint64 count = 0;
        bool visible = false;
        QString sender;
    };

    QDBusConnection m_bus;
    QDBusServiceWatcher* m_watcher = nullptr;
    mutable std::mutex m_mutex;
    QHash<QString, Badge> m_badges;
};

// For tests: the labels it was given.
class FakeLauncherBadges final : public LauncherBadges {
public:
    QHash<QString, QString> labels;
    QString label(const QString& desktopID) const override { return labels.value(desktopID); }
};
