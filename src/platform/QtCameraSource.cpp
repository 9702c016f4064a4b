/*
 * Runs the camera on a thread of its own and hands mirrored frames to the main thread. start() and
 * stop() only queue work for a Worker, made at the first start, which builds the capture objects
 * and follows the camera's signals. Outcomes come back through the Outbox callbacks, posted with
 * runOnMain. Frames pass through a single slot under a mutex, so a slow main thread skips frames
 * instead of piling them up. Destruction has to empty the worker on its own thread before that
 * thread ends.
 */
#include "platform/QtCameraSource.h"

#include "platform/MainThread.h"

#include <QCamera>
#include <QCameraDevice>
#include <QDir>
#include <QFile>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>
#include <cstdlib>
#include <atomic>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A camera that neither starts nor fails within this long counts as not found.
constexpr int startTimeoutMs = 5000;

QCameraDevice chooseDevice()
{
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    for (const QCameraDevice& device : inputs)
        if (device.position() == QCameraDevice::FrontFace)
            return device;
    return QMediaDevices::defaultVideoInput();
}

// The system's "medium" preset: the format nearest 640 × 480.
QCameraFormat mediumFormat(const QCameraDevice& device)
{
    QCameraFormat best;
    long long bestDistance = -1;
    for (const QCameraFormat& format : device.videoFormats()) {
        const QSize size = format.resolution();
        // Differences in width and height are added: 640 × 360 scores 0 + 120 = 120 and 1280 × 720
        // scores 640 + 240 = 880, so the former wins. Of equal scores the first listed stays. A
        // device that lists no formats yields a null format, and build() then leaves the camera's
        // own setting alone.
        const long long distance = std::llabs(size.width() - 640LL) + std::llabs(size.height() - 480LL);
        if (bestDistance < 0 || distance < bestDistance) {
            best = format;
            bestDistance = distance;
        }
    }
    return best;
}

}

// One node open to reading and writing is enough for authorized; denied needs at least one node
// and none that is accessible. With no nodes the answer is authorized too, so a missing camera is
// not mistaken for a refusal.
CameraPermission CameraSource::nodePermission(const QString& deviceFolder)
{
    const QStringList nodes = QDir(deviceFolder).entryList({ QStringLiteral("video*") }, QDir::System | QDir::Files);
    bool any = false;
    for (const QString& name : nodes) {
        bool digits = name.size() > 5;
        for (qsizetype i = 5; i < name.size(); ++i)
            digits = digits && name[i].isDigit();
        if (!digits)
            continue;
        const QByteArray path = QFile::encodeName(deviceFolder + QLatin1Char('/') + name);
        struct stat info {};
        if (::stat(path.constData(), &info) != 0 || !S_ISCHR(info.st_mode))
            continue;
        any = true;
        if (::access(path.constData(), R_OK | W_OK) == 0)
            return CameraPermission::authorized;
    }
    return any ? CameraPermission::denied : CameraPermission::authorized;
}

QImage CameraSource::mirroredImage(const QVideoFrame& frame)
{
    if (!frame.isValid())
        return {};
    const QImage image = frame.toImage();
    if (image.isNull())
        return {};
    return image.mirrored(true, false);
}

// Owns the capture objects on the camera thread. Results go to the main thread through the source's
// main context; frames wait in a one-image slot.
class QtCameraSource::Worker final : public QObject {
public:
    struct Outbox {
        QObject* mainContext = nullptr;
        std::function<void(bool)> started;
        std::function<void(QImage)> frame;
        std::function<void()> lost;
    };

    explicit Worker(Outbox outbox)
        : m_outbox(std::move(outbox))
    {
    }

    void start()
    {
        if (m_camera && m_camera->isActive()) {
            report(true);
            return;
        }
        // A camera kept by stop() is started again as it is; after a failed start or a loss there
        // is none, and build() picks a device afresh.
        if (!m_camera && !build()) {
            report(false);
            return;
        }
        m_starting = true;
        // The number ties the timeout to its own start. If start 1 is stopped after 2 s and start
        // 2 follows at 3 s, the first timer fires at 5 s, sees 1 against 2 and does nothing.
        const int number = ++m_startNumber;
        m_camera->start();
        if (m_camera->isActive()) {
            finishStart(true);
            return;
        }
        if (m_camera->error() != QCamera::NoError) {
            finishStart(false);
            return;
        }
        QTimer::singleShot(startTimeoutMs, this, [this, number] {
            if (m_starting && number == m_startNumber)
                finishStart(false);
        });
    }

    void stop()
    {
        // Cleared before the camera is stopped, so the inactive signal this causes is not taken
        // for a loss.
        m_wanted = false;
        // Every start gets its answer; a cancelled one is answered with false.
        if (m_starting)
            finishStart(false);
        if (m_camera)
            m_camera->stop();
        // A delivery already posted to the main thread then finds a null image and calls no
        // handler.
        std::lock_guard lock(m_slotMutex);
        m_slot = QImage();
    }

    // The capture objects go in this thread, which owns them.
    void tearDown()
    {
        // The session goes first because it refers to the camera and the sink without owning them.
        m_session.reset();
        m_camera.reset();
        m_sink.reset();
    }

private:
    bool build()
    {
        const QCameraDevice device = chooseDevice();
        if (device.isNull())
            return false;
        auto camera = std::make_unique<QCamera>(device);
        const QCameraFormat format = mediumFormat(device);
        if (!format.isNull())
            camera->setCameraFormat(format);
        auto sink = std::make_unique<QVideoSink>();
        auto session = std::make_unique<QMediaCaptureSession>();
        session->setCamera(camera.get());
        session->setVideoSink(sink.get());
        // Direct: frames are converted in whichever thread delivers them, never the main one.
        QObject::connect(sink.get(), &QVideoSink::videoFrameChanged, this,
            [this](const QVideoFrame& frame) { deliver(frame); }, Qt::DirectConnection);
        // Becoming active ends a pending start; becoming inactive counts as a loss only while
        // capture is wanted and no start is pending.
        QObject::connect(camera.get(), &QCamera::activeChanged, this, [this](bool active) {
            if (active && m_starting)
                finishStart(true);
            else if (!active && m_wanted && !m_starting)
                fail();
        });
        QObject::connect(camera.get(), &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString&) {
            if (error == QCamera::NoError)
                return;
            if (m_starting)
                finishStart(false);
            else if (m_wanted)
                fail();
        });
        m_camera = std::move(camera);
        m_sink = std::move(sink);
        m_session = std::move(session);
        return true;
    }

    void finishStart(bool ok)
    {
        // Both flags are settled before a failed camera is stopped below, so signals raised by
        // that stop match no branch in the handlers of build().
        m_starting = false;
        m_wanted = ok;
        if (!ok) {
            // A later start tries again from scratch, with whatever device is there then.
            if (m_camera)
                m_camera->stop();
            tearDown();
        }
        report(ok);
    }

    // The running camera went away: stopped, dropped, and the main thread told.
    void fail()
    {
        m_wanted = false;
        if (m_camera)
            m_camera->stop();
        tearDown();
        auto lost = m_outbox.lost;
        runOnMain(m_outbox.mainContext, [lost] {
            if (lost)
                lost();
        });
    }

    void report(bool ok)
    {
        auto started = m_outbox.started;
        runOnMain(m_outbox.mainContext, [started, ok] {
            if (started)
                started(ok);
        });
    }

    void deliver(const QVideoFrame& frame)
    {
        // Read in the delivering thread while the camera thread writes it, hence the atomic flag.
        if (!m_wanted)
            return;
        QImage image = CameraSource::mirroredImage(frame);
        // A frame that does not convert is dropped; the next one may.
        if (image.isNull())
            return;
        std::lock_guard lock(m_slotMutex);
        // A full slot means a delivery is already on its way, so the image is only replaced. Three
        // frames arriving while the main thread is busy post one call, which gets the third.
        const bool posted = !m_slot.isNull();
        m_slot = std::move(image);
        if (posted)
            return;
        auto frameHandler = m_outbox.frame;
        runOnMain(m_outbox.mainContext, [this, frameHandler] {
            QImage newest;
            {
                // Emptying the slot lets the next frame post again. The lock ends before the
                // handler runs, so a slow handler does not hold up the delivering thread.
                std::lock_guard lock(m_slotMutex);
                newest = std::exchange(m_slot, QImage());
            }
            if (!newest.isNull() && frameHandler)
                frameHandler(std::move(newest));
        });
    }

    Outbox m_outbox;
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QVideoSink> m_sink;
    std::unique_ptr<QMediaCaptureSession> m_session;
    bool m_starting = false;
    int m_startNumber = 0;
    // Capture is asked for: frames are passed on, an unexpected stop is a loss.
    std::atomic<bool> m_wanted { false };
    std::mutex m_slotMutex;
    QImage m_slot;
};

QtCameraSource::QtCameraSource(QString deviceFolder)
    : m_deviceFolder(std::move(deviceFolder))
    , m_mainContext(std::make_unique<QObject>())
    , m_thread(std::make_unique<QThread>())
{
    m_thread->setObjectName(QString::fromLatin1(threadName));
}

QtCameraSource::~QtCameraSource()
{
    if (m_worker) {
        Worker* worker = m_worker;
        // Blocks until the capture objects are gone; called on the camera thread itself it would
        // wait forever. The worker is deleted from here only once its thread has ended. Without a
        // worker the thread was never started.
        QMetaObject::invokeMethod(
            worker,
            [worker] {
                worker->stop();
                worker->tearDown();
            },
            Qt::BlockingQueuedConnection);
        m_thread->quit();
        m_thread->wait();
        delete worker;
    }
}

CameraPermission QtCameraSource::permission() const
{
    return nodePermission(m_deviceFolder);
}

void QtCameraSource::requestAccess(std::function<void(bool granted)> done)
{
    // Nobody to ask: the answer is the device nodes' permissions, given the way a system answers.
    const bool granted = permission() == CameraPermission::authorized;
    runOnMain(m_mainContext.get(), [done = std::move(done), granted] {
        if (done)
            done(granted);
    });
}

void QtCameraSource::setHandlers(Handlers handlers)
{
    // Call on the main thread: the callbacks made in start() read the handlers there, without a
    // lock.
    m_handlers = std::move(handlers);
}

void QtCameraSource::start()
{
    if (!m_worker) {
        // The handlers are read at delivery time, so they may be set again later.
        Worker::Outbox outbox;
        outbox.mainContext = m_mainContext.get();
        outbox.started = [this](bool ok) {
            if (m_handlers.started)
                m_handlers.started(ok);
        };
        outbox.frame = [this](QImage frame) {
            if (m_handlers.frame)
                m_handlers.frame(std::move(frame));
        };
        outbox.lost = [this] {
            if (m_handlers.lost)
                m_handlers.lost();
        };
        m_worker = new Worker(std::move(outbox));
        m_worker->moveToThread(m_thread.get());
        m_thread->start();
    }
    Worker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] { worker->start(); }, Qt::QueuedConnection);
}

void QtCameraSource::stop()
{
    // Before the first start there is nothing to stop. Later calls are queued in order, so a
    // stop() made after a start() also reaches the worker after it.
    if (!m_worker)
        return;
    Worker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] { worker->stop(); }, Qt::QueuedConnection);
}
