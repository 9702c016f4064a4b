#pragma once

#include "platform/UserDefaults.h"

#include <QMetaObject>
#include <QObject>
#include <QtGlobal>
#include <atomic>
#include <memory>

// Counts the writes to one user defaults store, so what is read from it every frame can be kept until
// the next write. The count moves on the writer's own thread, before its write returns; read it before
// the values it guards, so a write in between makes the next read take them again.
class DefaultsWrites {
public:
    DefaultsWrites() = default;
    ~DefaultsWrites() { QObject::disconnect(m_connection); }
    DefaultsWrites(const DefaultsWrites&) = delete;
    DefaultsWrites& operator=(const DefaultsWrites&) = delete;

    // The writes to `defaults` counted so far. Asked about another store, the count starts over from a
    // number it never gave before, so nothing kept for the old store matches.
    quint64 of(const UserDefaults& defaults)
    {
        if (m_defaults != &defaults) {
            QObject::disconnect(m_connection);
            m_defaults = &defaults;
            // Shared with the connection, which reports on the writer's thread.
            auto writes = std::make_shared<std::atomic<quint64>>(m_writes->load() + 1);
            m_writes = writes;
            m_connection = QObject::connect(&defaults, &UserDefaults::changed, [writes](const QString&) { ++*writes; });
        }
        return m_writes->load();
    }

private:
    const UserDefaults* m_defaults = nullptr;
    std::shared_ptr<std::atomic<quint64>> m_writes = std::make_shared<std::atomic<quint64>>(0);
    QMetaObject::Connection m_connection;
};
