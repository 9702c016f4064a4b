#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>

// A muted, looping film for the island backdrop. It starts paused; its frames and a failure to play
// arrive through the callbacks on the main thread. A frame is handed over as the work that makes its
// image, so the caller can run that work off the main thread.
class BackdropVideo {
public:
    virtual ~BackdropVideo() = default;
    virtual void play() = 0;
    virtual void pause() = 0;
    // The playback position in seconds.
    virtual double position() const = 0;

    std::function<void(std::function<QImage()> frame)> onFrame;
    std::function<void(const QString& error)> onError;

    // Qt Multimedia into a video sink, with no audio output at all.
    static std::unique_ptr<BackdropVideo> open(const QString& path);
};

// Takes one still frame out of a film at a playback time, asynchronously.
class BackdropFrameGrabber {
public:
    struct Result {
        // Either a decoded image or the encoded bytes of one (decoded by the receiver, off the main
        // thread); neither on failure, with `error` saying why.
        QImage image;
        QByteArray encoded;
        QString error;
    };
    // A running extraction; cancelling it ends the work and no result arrives.
    class Job {
    public:
        virtual ~Job() = default;
        virtual void cancel() = 0;
    };

    virtual ~BackdropFrameGrabber() = default;
    // `done` runs once on the main thread unless the job is cancelled first. The frame is at most
    // `maxPixels` on either side.
    virtual std::unique_ptr<Job> grab(
        const QString& file, double seconds, int maxPixels, std::function<void(Result)> done)
        = 0;

    // The `ffmpeg` program: found on the PATH and run by its absolute path with an argument vector,
    // `-nostdin`, one frame as PNG on standard output, ended after `timeoutMs` or on cancel.
    static std::shared_ptr<BackdropFrameGrabber> ffmpeg(int timeoutMs = 10000);
};
