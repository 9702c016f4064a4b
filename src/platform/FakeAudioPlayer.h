#pragma once

#include "platform/AudioPlayer.h"

#include <QSet>
#include <QStringList>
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
// exist and are not listed as undecodable.
class FakeAudioPlayerFactory : public AudioPlayerFactory {
public:
    std::unique_ptr<AudioPlayer> fromData(const QByteArray& data) override;
    std::unique_ptr<AudioPlayer> fromFile(const QString& path) override;

    QSet<QString> undecodableFiles;
    bool dataFails = false;
    double fileDuration = 1.0;
    // What started players report from `play()`.
    bool startSucceeds = true;

    // Every player made, in order, still owned by whoever asked for it.
    std::vector<FakeAudioPlayer*> made;
    QStringList filesAsked;
    int dataAsked = 0;
};
