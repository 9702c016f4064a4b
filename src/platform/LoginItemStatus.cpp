#include "platform/LoginItemStatus.h"

#include "platform/MainThread.h"
#include "platform/SerialQueue.h"
#include "records/MonotonicClock.h"

#include <QPointer>

LoginItemStatus::LoginItemStatus(Query query, Clock uptime, QObject* parent)
    : QObject(parent)
    , m_query(query ? std::move(query) : Query([] { return DesktopEntries::readLoginStatus(); }))
    , m_uptime(uptime ? std::move(uptime) : Clock(monotonicNow))
    , m_queue(std::make_unique<SerialQueue>("tarnlight.login-item-status", SerialQueue::Priority::Utility))
{
}

LoginItemStatus::~LoginItemStatus()
{
    m_queue->stop();
}

LoginItemStatus& LoginItemStatus::shared()
{
    static LoginItemStatus* instance = new LoginItemStatus();
    return *instance;
}

void LoginItemStatus::refresh(bool force)
{
    if (force)
        m_nextRead = 0;
    double now = m_uptime();
    if (m_reading || now < m_nextRead)
        return;
    m_reading = true;
    m_nextRead = now + 10;
    QPointer<LoginItemStatus> self = this;
    Query query = m_query;
    m_queue->async([self, query] {
        auto status = query();
        runOnMain(self.data(), [self, status] {
            if (self)
                self->store(status);
        });
    });
}

void LoginItemStatus::store(DesktopEntries::LoginStatus status)
{
    bool changed = status != m_value;
    m_value = status;
    m_reading = false;
    if (changed)
        emit valueChanged();
    // A forced refresh that arrived while this read ran clears the schedule: read again at once.
    if (m_nextRead == 0)
        refresh(false);
}
