#include "platform/NotificationCenter.h"

#include <QMetaObject>
#include <QThread>

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, QObject* owner, Handler handler)
{
    std::lock_guard lock(m_mutex);
    Token token = m_nextToken++;
    m_observers.push_back({ token, name, QPointer<QObject>(owner), std::move(handler) });
    return token;
}

void NotificationCenter::removeObserver(Token token)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_observers, [token](const Observer& o) { return o.token == token; });
}

void NotificationCenter::removeObservers(QObject* owner)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_observers, [owner](const Observer& o) { return o.owner == owner || o.owner.isNull(); });
}

void NotificationCenter::post(const QString& name, QObject* sender, const QVariantMap& userInfo)
{
    std::vector<Observer> targets;
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_observers, [](const Observer& o) { return o.owner.isNull(); });
        for (const auto& o : m_observers) {
            if (o.name.isEmpty() || o.name == name)
                targets.push_back(o);
        }
    }
    Notification note { name, sender, userInfo };
    for (auto& o : targets) {
        QObject* owner = o.owner.data();
        if (!owner)
            continue;
        if (owner->thread() == QThread::currentThread()) {
            o.handler(note);
        } else {
            QPointer<QObject> guard = owner;
            QMetaObject::invokeMethod(
                owner,
                [guard, handler = o.handler, note] {
                    if (guard)
                        handler(note);
                },
                Qt::QueuedConnection);
        }
    }
}
