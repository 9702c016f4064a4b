#pragma once

#include <QImage>
#include <QObject>
#include <deque>
#include <functional>
#include <string>

// The self-test's picture making (cat shots, the widget gallery, the big cat), one step per turn of the
// event loop. A command file may hold many such commands, and they all arrive in one tick: drawn at
// once, they held the main thread for seconds, the once-a-second session round stopped touching the
// heartbeat, and hooks waiting on the island sent their approvals back to the terminal. Between steps
// the frame loop and the timers run; the PNGs are encoded and written on a worker, 0600 like every
// other file of the self-test folder. Main thread only.
class PictureWork {
public:
    PictureWork();
    ~PictureWork();
    PictureWork(const PictureWork&) = delete;
    PictureWork& operator=(const PictureWork&) = delete;

    // Queues a step behind every step queued before; it runs on a later turn of the loop, never inline.
    void add(std::function<void()> step);
    // Encodes `image` as PNG and writes it at `path` on the worker, after every file handed over before.
    // A null image or a failed write leaves the file missing or stale, which the script sees.
    static void writePNG(QImage image, std::string path);
    // The same at once, on the calling thread.
    static bool writePNGNow(const QImage& image, const std::string& path);
    // Runs `done` on the main thread once every file handed over before is written, unless `context` is
    // gone by then.
    static void afterWrites(QObject* context, std::function<void()> done);

    // Steps not yet run.
    std::size_t pending() const { return m_steps.size(); }
    // An object that lives as long as the work, for timers that queue steps later.
    QObject* context() { return &m_turns; }

private:
    void schedule();
    void runNext();

    std::deque<std::function<void()>> m_steps;
    bool m_scheduled = false;
    // The target of the turns; pending steps go with it.
    QObject m_turns;
};
