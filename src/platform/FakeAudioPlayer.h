#pragma once

#include "platform/AudioPlayer.h"

#include <QSet>
#include <QStringList>
#include <condition_variable>
#include <mutex>
#include <vector>

// A player that plays nothing and remembers what it was asked, for tests.
class FakeAudioPlayer : public AudioPlayer {
public:
    explicit FakeAudioPlayer(double duration)
        : m_duration(duration)
    {
    }

    void prepareToPlay() override { ++prepares; }
    bool play() override;
    void stop() override;
    void rewind() override;
    void setVolume(float volume) override { m_volume = volume; }
    float volume() const override { return m_volume; }
    double duration() const override { return m_duration; }
    double currentTime() const override { return m_time; }
    bool isPlaying() const override { return m_playing; }

    // What `play()` answers; a refused start leaves the player stopped.
    bool startSucceeds = true;
    // Every call in order: "play", "stop", "rewind".
    QStringList calls;
    int prepares = 0;
    // The current time a later `currentTime()` reports.
    void setCurrentTime(double t) { m_time = t; }

private:
    double m_duration;
    float m_volume = 1.0f;
    double m_time = 0;
    bool m_playing = false;
};

// Hands out FakeAudioPlayers: from WAV bytes with the duration their header gives, from files that
// exist and are not listed as undecodable. decodeFile() may be called on any thread and can be held,
// so a test can ask for a sound while its decode is still running.
class FakeAudioPlayerFactory : public AudioPlayerFactory {
public:
    std::unique_ptr<AudioPlayer> fromData(const QByteArray& data) override;
    std::shared_ptr<DecodedAudio> decodeFile(const QString& path) override;
    std::unique_ptr<AudioPlayer> fromDecoded(const std::shared_ptr<DecodedAudio>& audio) override;

    // While held, decodeFile() waits (after noting the file) until released.
    void holdDecodes();
    void releaseDecodes();
    // The files decodeFile() was asked for, in order.
    QStringList filesAsked() const;

    // Set before decodes start.
    QSet<QString> undecodableFiles;
    double fileDuration = 1.0;
    bool dataFails = false;
    // What started players report from `play()`.
    bool startSucceeds = true;

    // Every player made, in order, still owned by whoever asked for it.
    std::vector<FakeAudioPlayer*> made;
    int dataAsked = 0;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_held = false;
    QStringList m_filesAsked;
};
