#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <mutex>
#include <vector>

struct Notification {
    QString name;
    QObject* sender = nullptr;
    QVariantMap userInfo;
};

// A small hub for the system's named notifications ("tarnlight.prefs.changed", "TodoDidChange", …).
// Every observer has an owner; it is dropped when the owner is destroyed, so a handler never runs for
// an object that is gone. Handlers run on the owner's thread: at once when the post comes from that
// thread, queued otherwise.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;
    using Token = quint64;

    static NotificationCenter& defaultCenter();

    // An empty `name` observes every notification.
    Token addObserver(const QString& name, QObject* owner, Handler handler);
    void removeObserver(Token token);
    void removeObservers(QObject* owner);

    void post(const QString& name, QObject* sender = nullptr, const QVariantMap& userInfo = {});

private:
    struct Observer {
        Token token;
        QString name;
        QPointer<QObject> owner;
        Handler handler;
    };

    std::mutex m_mutex;
    std::vector<Observer> m_observers;
    Token m_nextToken = 1;
};
