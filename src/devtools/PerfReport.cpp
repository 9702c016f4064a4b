#include "devtools/PerfReport.h"

#include "devtools/EventLog.h"
#include "island/PerfProbe.h"
#include "platform/FixedText.h"
#include "records/JsonFile.h"

#include <algorithm>
#include <cmath>

namespace {

void appendInt(std::string& out, long long value)
{
    out += std::to_string(value);
}

struct Stats {
    double sum = 0;
    double max = 0;
    int count = 0;
    void add(double v)
    {
        sum += v;
        max = count == 0 ? v : std::max(max, v);
        ++count;
    }
    double average() const { return count ? sum / count : 0; }
};

} // namespace

std::string PerfReport::summary(const PerfProbe& probe, bool cut, const Context& context)
{
    const std::vector<PerfProbe::Frame>& frames = probe.frames;
    const double period = 1000 / (context.refreshRate > 0 ? context.refreshRate : 60);

    int painted = 0;
    long long dropped = 0;
    long long settleDrop = 0;
    double worst = 0;
    const PerfProbe::Frame* previous = nullptr;
    for (const PerfProbe::Frame& f : frames) {
        if (!(f.commit > 0))
            continue;
        ++painted;
        if (previous) {
            const double interval = (f.commit - previous->commit) * 1000;
            const bool moving = std::fabs(f.progress - previous->progress) > 0.0005
                || std::fabs(f.width - previous->width) > 0.05 || std::fabs(f.height - previous->height) > 0.05;
            // std::round takes halves away from zero.
            const long long missed = std::llround(std::round(interval / period)) - 1;
            if (moving) {
                worst = std::max(worst, interval);
                if (missed >= 1)
                    dropped += missed;
            } else if (missed >= 1) {
                settleDrop += missed;
            }
        }
        previous = &f;
    }

    int late = 0;
    Stats work, draw, cpu;
    for (const PerfProbe::Frame& f : frames) {
        if (f.target > 0 && f.commit > f.target)
            ++late;
        work.add(f.work);
        cpu.add(f.work + f.draw);
        if (f.commit > 0)
            draw.add(f.draw);
    }
    const double duration = frames.empty() ? 0 : (frames.back().tick - probe.start) * 1000;

    std::string line;
    line.reserve(256);
    line += context.stamp;
    line += ' ';
    line += probe.label.toStdString();
    line += ' ';
    line += probe.opening ? "open " : "close";
    line += " speed=";
    line += context.speed;
    line += " dur=";
    appendFixed(line, duration, 0);
    line += "ms frames=";
    appendInt(line, static_cast<long long>(frames.size()));
    line += " painted=";
    appendInt(line, painted);
    line += " dropped=";
    appendInt(line, dropped);
    line += " worst=";
    appendFixed(line, worst, 1);
    line += "ms settleDrop=";
    appendInt(line, settleDrop);
    line += " late=";
    appendInt(line, late);
    line += " work avg=";
    appendFixed(line, work.average(), 2);
    line += " max=";
    appendFixed(line, work.max, 2);
    line += " draw avg=";
    appendFixed(line, draw.average(), 2);
    line += " max=";
    appendFixed(line, draw.max, 2);
    line += " frameCPU max=";
    appendFixed(line, cpu.max, 2);
    if (cut)
        line += " (cut)";
    if (!probe.notes.isEmpty()) {
        line += ' ';
        line += probe.notes.join(QLatin1Char(',')).toStdString();
    }
    line += '\n';
    return line;
}

std::string PerfReport::csv(const PerfProbe& probe)
{
    std::string text = "t_ms,interval_ms,work_ms,draw_ms,progress,late,band,width,height\n";
    text.reserve(text.size() + probe.frames.size() * 64);
    double previous = probe.start;
    for (const PerfProbe::Frame& f : probe.frames) {
        appendFixed(text, (f.tick - probe.start) * 1000, 2);
        text += ',';
        appendFixed(text, (f.tick - previous) * 1000, 2);
        text += ',';
        appendFixed(text, f.work, 2);
        text += ',';
        appendFixed(text, f.draw, 2);
        text += ',';
        appendFixed(text, f.progress, 4);
        text += f.target > 0 && f.commit > f.target ? ",1," : ",0,";
        appendFixed(text, f.band, 4);
        text += ',';
        appendFixed(text, f.width, 3);
        text += ',';
        appendFixed(text, f.height, 3);
        text += '\n';
        previous = f.tick;
    }
    return text;
}

void PerfReport::write(const std::string& folder, const PerfProbe& probe, bool cut, const Context& context)
{
    if (probe.frames.size() < 2)
        return;
    makeFolders(folder);
    EventLog::appendTo(folder + "/frames.log", summary(probe, cut, context));
    writeFileAtomically(folder + (probe.opening ? "/last-open.csv" : "/last-close.csv"), csv(probe));
}

void PerfReport::install(PerfProbe& probe, Environment environment)
{
    probe.onFinish = [environment = std::move(environment)](PerfProbe& p, bool cut) {
        if (p.frames.size() < 2)
            return;
        Context context;
        context.stamp = environment.stamp ? environment.stamp() : std::string();
        context.speed = environment.speed ? environment.speed() : std::string("medium");
        context.refreshRate = environment.refreshRate ? environment.refreshRate() : 60;
        write(environment.folder, p, cut, context);
    };
}
