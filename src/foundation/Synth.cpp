#include "foundation/Synth.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using Voice = Synth::Voice;
using Click = Synth::Click;
using Frequency = Synth::Frequency;

const std::vector<Synth::Partial> plain { { 1, 1 } };

// One step of a recipe. Steps are added in their order: single-precision sums depend on it.
struct Step {
    Step(Voice v)
        : voice(std::move(v))
    {
    }
    Step(Click c)
        : click(c)
    {
    }
    std::optional<Voice> voice;
    std::optional<Click> click;
};

std::vector<float> render(int length, const std::vector<Step>& steps)
{
    std::vector<float> buffer(length, 0.0f);
    for (const Step& step : steps) {
        if (step.voice)
            Synth::addVoice(buffer, *step.voice);
        else
            Synth::addClick(buffer, *step.click);
    }
    Synth::normalize(buffer);
    return buffer;
}

std::optional<std::vector<float>> alertSamples(const QString& name)
{
    if (name == "synth.bubble") {
        return render(12348,
            {
                Voice { 0, 0.13, 0.045, Frequency::sweep(620, 960, 0.035), plain, 0.9 },
                Voice { 3969, 0.18, 0.05, Frequency::sweep(900, 1380, 0.035), plain, 0.75 },
            });
    }
    if (name == "synth.chime") {
        const std::vector<Synth::Partial> bell { { 1, 1 }, { 2, 0.28 }, { 3.01, 0.08 }, { 4.2, 0.04 } };
        return render(33075,
            {
                Voice { 0, 0.5, 0.16, Frequency::steady(987.8), bell, 0.6 },
                Voice { 7497, 0.58, 0.2, Frequency::steady(784.0), bell, 0.6 },
            });
    }
    if (name == "synth.rise") {
        const std::vector<Synth::Partial> partials { { 1, 1 }, { 2, 0.12 } };
        const int starts[] = { 0, 3087, 6174 };
        const double notes[] = { 1046.5, 1318.5, 1568.0 };
        std::vector<Step> voices;
        for (int k = 0; k < 3; ++k)
            voices.push_back(Voice { starts[k], 0.4, 0.09 + 0.03 * k, Frequency::steady(notes[k]), partials, 0.55 });
        return render(24255, voices);
    }
    if (name == "synth.low") {
        const std::vector<Synth::Partial> partials { { 1, 1 }, { 2, 0.35 }, { 3, 0.12 } };
        return render(22050,
            {
                Voice { 0, 0.24, 0.09, Frequency::steady(329.6), partials, 0.8 },
                Voice { 6174, 0.34, 0.12, Frequency::steady(261.6), partials, 0.8 },
            });
    }
    if (name == "synth.sparkle") {
        const int starts[] = { 0, 1984, 3969, 5953 };
        const double notes[] = { 1568.0, 2093.0, 2637.0, 3136.0 };
        std::vector<Step> voices;
        for (int k = 0; k < 4; ++k)
            voices.push_back(Voice { starts[k], 0.25, 0.07, Frequency::steady(notes[k]), plain, 0.5 - 0.08 * k });
        return render(19845, voices);
    }
    if (name == "synth.dip") {
        const std::vector<Synth::Partial> partials { { 1, 1 }, { 2, 0.12 } };
        return render(22050,
            {
                Voice { 0, 0.28, 0.1, Frequency::steady(784.0), partials, 0.6 },
                Voice { 6615, 0.34, 0.13, Frequency::steady(587.3), partials, 0.6 },
            });
    }
    if (name == "synth.blip")
        return render(4410, { Voice { 0, 0.09, 0.025, Frequency::sweep(1400, 1150, 0.03), plain, 0.7 } });
    return std::nullopt;
}

// "ui.tick.<n>" for n a decimal integer 0 ... 11; anything else is not a tick.
std::optional<int> tickStep(const QString& name)
{
    static const QString prefix = QStringLiteral("ui.tick.");
    if (!name.startsWith(prefix))
        return std::nullopt;
    const QString digits = name.mid(prefix.size());
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    bool ok = false;
    const int n = digits.toInt(&ok);
    if (!ok || n > 11)
        return std::nullopt;
    return n;
}

std::vector<float> tick(int n)
{
    // Twelve steps rising from 900 Hz to 1900 Hz in equal ratios; each step gets its own noise.
    const double f = 900 * std::pow(2.111111111111111, n / 11.0);
    const uint32_t m = uint32_t(n) * 2654435761u;
    return render(2205,
        {
            Click { (m + 147926525u) | 1u, 0, 132, 0.6 },
            Voice { 0, 0.035, 0.006, Frequency::steady(f), plain, 0.8 },
            Click { (m + 1457683801u) | 1u, 485, 88, 0.25 },
            Voice { 485, 0.02, 0.004, Frequency::steady(0.7 * f), plain, 0.3 },
        });
}

} // namespace

double Synth::Frequency::at(double t) const
{
    if (glide <= 0)
        return from;
    const double k = std::min(t / glide, 1.0);
    return from + (to - from) * (1 - (1 - k) * (1 - k));
}

int Synth::voiceLength(double duration)
{
    return int(duration * double(sampleRate));
}

void Synth::addVoice(std::vector<float>& buffer, const Voice& voice)
{
    const int length = voiceLength(voice.duration);
    const double rate = double(sampleRate);
    std::vector<double> phases(voice.partials.size(), 0.0);
    for (int i = 0; i < length; ++i) {
        const double t = double(i) / rate;
        const double envelope
            = std::exp(-t / voice.decay) * std::min(t / 0.003, 1.0) * std::min((voice.duration - t) / 0.012, 1.0);
        const double f = voice.frequency.at(t);
        double value = 0;
        for (size_t p = 0; p < voice.partials.size(); ++p) {
            phases[p] += 2 * std::numbers::pi * voice.partials[p].ratio * f / rate;
            value += voice.partials[p].amplitude * std::sin(phases[p]);
        }
        const long long index = (long long)voice.start + i;
        if (index >= 0 && index < (long long)buffer.size())
            buffer[index] += float(value * envelope * voice.gain);
    }
}

void Synth::addClick(std::vector<float>& buffer, const Click& click)
{
    uint32_t x = click.seed;
    for (int j = 0; j < click.length; ++j) {
        x = x * 1664525u + 1013904223u;
        const long long index = (long long)click.start + j;
        if (index >= 0 && index < (long long)buffer.size()) {
            const double noise = double(int32_t(x)) / 2147483647.0;
            buffer[index] += float(noise * (1 - double(j) / click.length) * click.amplitude);
        }
    }
}

void Synth::normalize(std::vector<float>& buffer)
{
    float peak = 0;
    for (float s : buffer)
        peak = std::max(peak, std::fabs(s));
    if (peak <= 0)
        return;
    for (float& s : buffer)
        s = s / peak * 0.5f;
}

std::optional<std::vector<float>> Synth::samples(const QString& name)
{
    if (name.startsWith(QStringLiteral("ui.")))
        return uiSamples(name);
    return alertSamples(name);
}

std::optional<std::vector<float>> Synth::uiSamples(const QString& name)
{
    // Every interface sound opens with a click of noise, then its voices.
    if (name == "ui.tab")
        return render(2646,
            {
                Click { 3668339987u, 0, 132, 0.5 },
                Voice { 0, 0.05, 0.011, Frequency::sweep(1500, 1320, 0.02), plain, 0.8 },
            });
    if (name == "ui.select")
        return render(2646,
            {
                Click { 387276917u, 0, 132, 0.5 },
                Voice { 0, 0.05, 0.01, Frequency::sweep(1850, 1650, 0.02), plain, 0.8 },
            });
    if (name == "ui.on")
        return render(4851,
            {
                Click { 1401181143u, 0, 132, 0.4 },
                Voice { 0, 0.045, 0.011, Frequency::steady(1250), plain, 0.7 },
                Voice { 1984, 0.06, 0.014, Frequency::steady(1750), plain, 0.85 },
            });
    if (name == "ui.off")
        return render(4851,
            {
                Click { 2415085369u, 0, 132, 0.4 },
                Voice { 0, 0.045, 0.011, Frequency::steady(1500), plain, 0.7 },
                Voice { 1984, 0.06, 0.014, Frequency::steady(1050), plain, 0.85 },
            });
    if (name == "ui.limit")
        return render(7056,
            {
                Click { 3428989595u, 0, 264, 0.7 },
                Voice { 0, 0.15, 0.04, Frequency::sweep(190, 120, 0.05), { { 1, 1 }, { 2, 0.25 } }, 1.0 },
            });
    if (const auto step = tickStep(name))
        return tick(*step);
    return std::nullopt;
}

std::optional<QByteArray> Synth::wav(const QString& name)
{
    const auto buffer = samples(name);
    if (!buffer)
        return std::nullopt;
    return encodeWav(*buffer);
}

QByteArray Synth::encodeWav(const std::vector<float>& samples)
{
    const auto n = uint32_t(samples.size());
    QByteArray out;
    out.reserve(44 + 2 * int(n));
    auto u32 = [&](uint32_t v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    auto u16 = [&](uint16_t v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    out.append("RIFF", 4);
    u32(36 + 2 * n);
    out.append("WAVE", 4);
    out.append("fmt ", 4);
    u32(16);
    u16(1); // integer PCM
    u16(1); // mono
    u32(sampleRate);
    u32(sampleRate * 2);
    u16(2);
    u16(16);
    out.append("data", 4);
    u32(2 * n);
    for (float s : samples) {
        const float clamped = std::clamp(s, -1.0f, 1.0f);
        u16(uint16_t(int16_t(clamped * 32767.0f)));
    }
    return out;
}
