#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// The island's alert and interface sounds, computed by name from fixed recipes of decaying sine voices
// and noise clicks instead of being shipped as audio files. Mono, 44100 Hz, normalised to a peak of half
// full scale. The same name always yields the same bytes: no randomness besides seeded generators.
class Synth {
public:
    static constexpr int sampleRate = 44100;

    // The normalised samples of a sound, or nothing for a name it does not know. "ui." names go to
    // uiSamples().
    static std::optional<std::vector<float>> samples(const QString& name);
    static std::optional<std::vector<float>> uiSamples(const QString& name);

    // A 16-bit PCM WAV file of the sound's samples, or nothing for a name it does not know.
    static std::optional<QByteArray> wav(const QString& name);
    static QByteArray encodeWav(const std::vector<float>& samples);

    // The building blocks, public so their arithmetic can be pinned on its own.
    struct Partial {
        double ratio;
        double amplitude;
    };
    struct Frequency {
        double from;
        double to; // equal to `from` for a steady tone
        double glide; // seconds to reach `to`; 0 for a steady tone

        static Frequency steady(double hz) { return { hz, hz, 0 }; }
        static Frequency sweep(double from, double to, double seconds) { return { from, to, seconds }; }
        double at(double t) const;
    };
    struct Voice {
        int start;
        double duration;
        double decay;
        Frequency frequency;
        std::vector<Partial> partials;
        double gain;
    };
    struct Click {
        uint32_t seed;
        int start;
        int length;
        double amplitude;
    };

    // Number of samples a voice lasts: its duration in samples, the fraction cut off.
    static int voiceLength(double duration);
    static void addVoice(std::vector<float>& buffer, const Voice& voice);
    static void addClick(std::vector<float>& buffer, const Click& click);
    static void normalize(std::vector<float>& buffer);
};
