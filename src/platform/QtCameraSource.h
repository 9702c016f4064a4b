#pragma once

#include "platform/CameraSource.h"

#include <QString>
#include <memory>

class QObject;
class QThread;

// The camera through Qt Multimedia: the first video input at the front, else the default one, in the
// device format nearest 640 × 480. A thread named "tarnlight.mirror" with its own event loop owns the
// capture objects, which Qt Multimedia needs; start() and stop() are queued to it, so opening
// /dev/video* never blocks the main thread. Frames are converted and mirrored where they arrive; only the
// newest waits for the main thread.
class QtCameraSource final : public CameraSource {
public:
    explicit QtCameraSource(QString deviceFolder = QStringLiteral("/dev"));
    ~QtCameraSource() override;
    QtCameraSource(const QtCameraSource&) = delete;
    QtCameraSource& operator=(const QtCameraSource&) = delete;

    CameraPermission permission() const override;
    void requestAccess(std::function<void(bool granted)> done) override;
    void setHandlers(Handlers handlers) override;
    void start() override;
    void stop() override;

    // The camera thread's name, as the system names its serial queue.
    static constexpr const char* threadName = "tarnlight.mirror";

    class Worker;

private:
    QString m_deviceFolder;
    Handlers m_handlers;
    // Lives on the main thread: results are delivered through it and dropped once it is gone.
    std::unique_ptr<QObject> m_mainContext;
    std::unique_ptr<QThread> m_thread;
    Worker* m_worker = nullptr;
};
