#include "app/HeapTrim.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QPaintEvent>
#include <malloc.h>
#include <unistd.h>

namespace HeapTrim {

void configure()
{
    mallopt(M_MMAP_THRESHOLD, ownMappingBytes);
}

void trim()
{
    malloc_trim(0);
}

qint64 residentBytes()
{
    // The second field of statm: resident pages.
    QFile file(QStringLiteral("/proc/self/statm"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = file.read(256).split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : 0;
}

AfterPaints::AfterPaints(QObject* parent, std::function<void()> trim, std::function<qint64()> resident, int quietMs)
    : QObject(parent)
    , m_trim(std::move(trim))
    , m_resident(std::move(resident))
    , m_trimmedTo(m_resident())
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(quietMs);
    connect(&m_quiet, &QTimer::timeout, this, [this] { quietCheck(); });
}

bool AfterPaints::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        const QRect rect = static_cast<QPaintEvent*>(event)->rect();
        // The timer runs once per quiet period, not once per paint: a frame costs a flag.
        if (qint64(rect.width()) * rect.height() >= largePaintPixels) {
            m_painted = true;
            if (!m_quiet.isActive())
                m_quiet.start();
        }
    }
    return QObject::eventFilter(watched, event);
}

void AfterPaints::quietCheck()
{
    if (m_painted) {
        m_painted = false;
        m_quiet.start();
        return;
    }
    if (m_resident() - m_trimmedTo >= afterPaintsGrowth)
        trimNow();
}

void AfterPaints::trimNow()
{
    ++m_trims;
    m_trim();
    m_trimmedTo = m_resident();
}

void start(QObject* parent)
{
    configure();
    auto* after = new AfterPaints(parent);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(after);
    auto* timer = new QTimer(parent);
    timer->setTimerType(Qt::VeryCoarseTimer);
    timer->setInterval(intervalMs);
    QObject::connect(timer, &QTimer::timeout, after, [after] { after->trimNow(); });
    timer->start();
    QTimer::singleShot(firstAfterMs, Qt::VeryCoarseTimer, after, [after] { after->trimNow(); });
}

}
