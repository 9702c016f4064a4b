#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

// One loaded sound that can be played, stopped and rewound again and again. Times are in seconds,
// the volume is linear, 0 ... 1.
class AudioPlayer {
public:
    virtual ~AudioPlayer() = default;

    // Gets ready so that the first play starts without delay.
    virtual void prepareToPlay() = 0;
    // Whether playback started. False, never a wait, when no audio device is there.
    virtual bool play() = 0;
    virtual void stop() = 0;
    // Back to time 0.
    virtual void rewind() = 0;
    virtual void setVolume(float volume) = 0;
    virtual float volume() const = 0;
    virtual double duration() const = 0;
    virtual double currentTime() const = 0;
    virtual bool isPlaying() const = 0;
};

// A sound file decoded by a factory, waiting to become a player. Only its factory looks inside.
class DecodedAudio {
public:
    virtual ~DecodedAudio() = default;
    virtual double duration() const = 0;
};

// Makes players from audio bytes or files; nothing when they cannot be decoded. Decoding a file may take
// up to a couple of seconds, so it is split off: decodeFile() may run on any thread (and belongs on a
// worker), fromDecoded() is immediate.
class AudioPlayerFactory {
public:
    virtual ~AudioPlayerFactory() = default;
    virtual std::unique_ptr<AudioPlayer> fromData(const QByteArray& data) = 0;
    virtual std::shared_ptr<DecodedAudio> decodeFile(const QString& path) = 0;
    virtual std::unique_ptr<AudioPlayer> fromDecoded(const std::shared_ptr<DecodedAudio>& audio) = 0;
    // Both steps on the calling thread.
    std::unique_ptr<AudioPlayer> fromFile(const QString& path)
    {
        auto audio = decodeFile(path);
        return audio ? fromDecoded(audio) : nullptr;
    }

    // The real one, over Qt Multimedia.
    static AudioPlayerFactory& system();
};
