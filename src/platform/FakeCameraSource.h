#pragma once

#include "platform/CameraSource.h"

#include <optional>

// For tests: counts starts and stops and answers when the test says so, or at once when
// `answerStarts` holds a value.
class FakeCameraSource final : public CameraSource {
public:
    CameraPermission currentPermission = CameraPermission::authorized;
    // The answer a request for access gets when the test calls answerAccess(); requests wait until then.
    std::function<void(bool)> pendingAccess;
    std::optional<bool> answerStarts;
    int starts = 0;
    int stops = 0;
    int accessRequests = 0;
    Handlers handlers;

    CameraPermission permission() const override { return currentPermission; }
    void requestAccess(std::function<void(bool granted)> done) override
    {
        ++accessRequests;
        pendingAccess = std::move(done);
    }
    void answerAccess(bool granted)
    {
        currentPermission = granted ? CameraPermission::authorized : CameraPermission::denied;
        if (auto done = std::exchange(pendingAccess, {}))
            done(granted);
    }
    void setHandlers(Handlers h) override { handlers = std::move(h); }
    void start() override
    {
        ++starts;
        if (answerStarts)
            answerStart(*answerStarts);
    }
    void stop() override { ++stops; }

    void answerStart(bool ok)
    {
        if (handlers.started)
            handlers.started(ok);
    }
    void sendFrame(const QImage& frame)
    {
        if (handlers.frame)
            handlers.frame(frame);
    }
    void lose()
    {
        if (handlers.lost)
            handlers.lost();
    }
};
