#include "island/PerfProbe.h"

PerfProbe& PerfProbe::shared()
{
    static PerfProbe probe;
    return probe;
}

void PerfProbe::mark(const char* label, double mediaTime)
{
    double ms = (mediaTime - lastMark) * 1000;
    if (ms > slowest.ms)
        slowest = { QString::fromLatin1(label), ms };
    lastMark = mediaTime;
}

void PerfProbe::note(const QString& text, double mediaTime)
{
    if (!active)
        return;
    notes.append(QStringLiteral("%1@%2ms").arg(text).arg((mediaTime - start) * 1000, 0, 'f', 0));
}

void PerfProbe::finish(bool cut)
{
    active = false;
    if (onFinish)
        onFinish(*this, cut);
}
