#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

class QFileSystemWatcher;

// Tells when the system's time zone or locale changes. Linux has no one notification for either: the
// time zone is "/etc/localtime" (a symbolic link that timedated replaces, so its folder is watched as well)
// and timedated's "Timezone" property; the system locale is localed's "Locale" property. Both D-Bus services
// are optional: without a system bus only the file is watched.
class SystemChangeWatcher : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString localtimePath = QStringLiteral("/etc/localtime");
        bool watchSystemBus = true;
    };

    explicit SystemChangeWatcher(QObject* parent = nullptr);
    SystemChangeWatcher(Options options, QObject* parent = nullptr);
    ~SystemChangeWatcher() override;

signals:
    void timeZoneChanged();
    void localeChanged();

private slots:
    void pathChanged();
    void systemPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    QString localtimeIdentity() const;
    void rewatch();

    Options m_options;
    QFileSystemWatcher* m_files = nullptr;
    QString m_lastLocaltime;
};
