#pragma once

#include "platform/LocationSource.h"

#include <QDBusConnection>
#include <QString>

// The device's position from GeoClue2 on the system bus: a client per request, named by our desktop
// entry, at city accuracy, started until its first LocationUpdated and stopped again. A refusal is
// `denied`; no GeoClue on the bus is `unavailable`; no fix within the time limit is `failed`.
class GeoClueLocation final : public LocationSource {
public:
    explicit GeoClueLocation(QDBusConnection bus = QDBusConnection::systemBus(), int timeoutMs = 30000);

    void requestFix(Done done) override;

    static constexpr unsigned cityAccuracy = 4;

private:
    QDBusConnection m_bus;
    int m_timeoutMs;
};
