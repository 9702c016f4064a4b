#include "devtools/PictureWork.h"

#include "platform/MainThread.h"
#include "platform/SerialQueue.h"
#include "records/JsonFile.h"

#include <QBuffer>
#include <QPointer>
#include <QTimer>

namespace {

// The pictures' worker: one file at a time, in the order they were handed over.
SerialQueue& pictureWriter()
{
    static SerialQueue& queue = SerialQueue::lasting("tarnlight.selftest-pictures");
    return queue;
}

}

PictureWork::PictureWork() = default;

PictureWork::~PictureWork() = default;

void PictureWork::add(std::function<void()> step)
{
    m_steps.push_back(std::move(step));
    schedule();
}

void PictureWork::schedule()
{
    if (m_scheduled || m_steps.empty())
        return;
    m_scheduled = true;
    // A zero timer yields to the events already waiting, the session round's timer among them.
    QTimer::singleShot(0, &m_turns, [this] { runNext(); });
}

void PictureWork::runNext()
{
    m_scheduled = false;
    if (m_steps.empty())
        return;
    std::function<void()> step = std::move(m_steps.front());
    m_steps.pop_front();
    step();
    schedule();
}

bool PictureWork::writePNGNow(const QImage& image, const std::string& path)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG"))
        return false;
    return writeFileAtomically(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void PictureWork::writePNG(QImage image, std::string path)
{
    pictureWriter().async([image = std::move(image), path = std::move(path)] { writePNGNow(image, path); });
}

void PictureWork::afterWrites(QObject* context, std::function<void()> done)
{
    QPointer<QObject> weak(context);
    pictureWriter().async([weak, done = std::move(done)]() mutable {
        runOnMain(nullptr, [weak, done = std::move(done)] {
            if (weak)
                done();
        });
    });
}
