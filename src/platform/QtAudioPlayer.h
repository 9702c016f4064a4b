#pragma once

#include "platform/AudioPlayer.h"

#include <QAudioFormat>
#include <QBuffer>
#include <QObject>
#include <optional>

class QAudioSink;

// Decoded audio: raw frames in `format`.
struct PcmAudio {
    QAudioFormat format;
    QByteArray bytes;

    double duration() const;

    // An uncompressed RIFF WAV file (integer PCM of 8, 16 or 32 bits, or 32-bit float); nothing for
    // anything else or a truncated header.
    static std::optional<PcmAudio> fromWav(const QByteArray& data);
    // Any file Qt Multimedia can decode, decoded on a worker thread; nothing when the file is missing,
    // undecodable or not done within `timeoutMs`.
    static std::optional<PcmAudio> decodeFile(const QString& path, int timeoutMs);
};

// Plays decoded audio through a QAudioSink on the default output device. Decoding happens up front,
// so starting is immediate and its outcome is known at once.
class QtAudioPlayer : public QObject, public AudioPlayer {
    Q_OBJECT
public:
    explicit QtAudioPlayer(PcmAudio audio, QObject* parent = nullptr);
    ~QtAudioPlayer() override;

    void prepareToPlay() override;
    bool play() override;
    void stop() override;
    void rewind() override;
    void setVolume(float volume) override;
    float volume() const override { return m_volume; }
    double duration() const override { return m_audio.duration(); }
    double currentTime() const override;
    bool isPlaying() const override;

private:
    bool ensureSink();
    void releaseSink();

    PcmAudio m_audio;
    QBuffer m_buffer;
    std::unique_ptr<QAudioSink> m_sink;
    QByteArray m_sinkDeviceId;
    float m_volume = 1.0f;
    double m_position = 0; // where the next play starts
    double m_startPosition = 0; // where the running play started
};

class QtAudioPlayerFactory : public AudioPlayerFactory {
public:
    QtAudioPlayerFactory();
    std::unique_ptr<AudioPlayer> fromData(const QByteArray& data) override;
    std::shared_ptr<DecodedAudio> decodeFile(const QString& path) override;
    std::unique_ptr<AudioPlayer> fromDecoded(const std::shared_ptr<DecodedAudio>& audio) override;
};
