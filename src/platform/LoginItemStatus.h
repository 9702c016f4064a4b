#pragma once

#include "platform/DesktopEntries.h"

#include <QObject>
#include <functional>
#include <memory>

class SerialQueue;

// Whether tarnlight opens at login, read off the main thread at most once every 10 s unless a caller
// forces it; callers read the last answer without waiting.
class LoginItemStatus : public QObject {
    Q_OBJECT
public:
    using Query = std::function<DesktopEntries::LoginStatus()>;
    using Clock = std::function<double()>; // system uptime in seconds

    explicit LoginItemStatus(Query query = Query(), Clock uptime = Clock(), QObject* parent = nullptr);
    ~LoginItemStatus() override;

    static LoginItemStatus& shared();

    // Main thread only; returns at once.
    void refresh(bool force = false);
    DesktopEntries::LoginStatus value() const { return m_value; }
    bool isReading() const { return m_reading; }

signals:
    void valueChanged();

private:
    void store(DesktopEntries::LoginStatus status);

    Query m_query;
    Clock m_uptime;
    std::unique_ptr<SerialQueue> m_queue;
    bool m_reading = false;
    double m_nextRead = 0;
    DesktopEntries::LoginStatus m_value = DesktopEntries::LoginStatus::notRegistered;
};
