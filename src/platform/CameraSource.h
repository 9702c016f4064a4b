#pragma once

#include <QImage>
#include <QString>
#include <functional>

class QVideoFrame;

// Whether the program may use the camera. Linux asks nobody: access is the device node's permissions,
// so it is never notDetermined there; the value exists for the flow that handles a first request.
enum class CameraPermission { notDetermined, restricted, denied, authorized };

// The camera that feeds the mirror: started and stopped on a thread of its own, delivering its newest
// frame, already mirrored, to the main thread. All calls and every handler are on the main thread.
//
//   source.setHandlers({ .started = [](bool ok) { … }, .frame = [](QImage f) { … }, .lost = [] { … } });
//   source.start();   // later: started(true), then frames until stop()
class CameraSource {
public:
    struct Handlers {
        // Answers each start(): whether the camera now runs. false when there is no camera or it
        // cannot be opened; nothing is left running then.
        std::function<void(bool ok)> started;
        // The newest frame while running, mirrored horizontally. Frames that arrive while one is still
        // on its way to the main thread replace it, so a slow main thread never builds a queue.
        std::function<void(QImage frame)> frame;
        // The running camera failed (unplugged, an error of the device); it is stopped.
        std::function<void()> lost;
    };

    virtual ~CameraSource() = default;

    virtual CameraPermission permission() const = 0;
    // Asks for access where a system asks the user; `done` gets the answer on the main thread.
    virtual void requestAccess(std::function<void(bool granted)> done) = 0;

    virtual void setHandlers(Handlers handlers) = 0;
    // Both return at once; the camera's thread does the work, in the order asked.
    virtual void start() = 0;
    virtual void stop() = 0;

    // Authorized when the folder holds no video device node (the start then finds no camera) or one
    // that this user may read and write; denied when every one is closed to it (usually: not in the
    // "video" group). Only the nodes' permissions are looked at, nothing is opened.
    static CameraPermission nodePermission(const QString& deviceFolder = QStringLiteral("/dev"));

    // The frame as an image, mirrored horizontally; null when its format does not convert.
    static QImage mirroredImage(const QVideoFrame& frame);
};
