#include "platform/FakeAudioPlayer.h"

#include <QFileInfo>
#include <QtEndian>

bool FakeAudioPlayer::play()
{
    calls << "play";
    m_playing = startSucceeds;
    return m_playing;
}

void FakeAudioPlayer::stop()
{
    calls << "stop";
    m_playing = false;
}

void FakeAudioPlayer::rewind()
{
    calls << "rewind";
    m_time = 0;
}

std::unique_ptr<AudioPlayer> FakeAudioPlayerFactory::fromData(const QByteArray& data)
{
    ++dataAsked;
    if (dataFails || data.size() < 44 || !data.startsWith("RIFF"))
        return nullptr;
    const auto byteRate = qFromLittleEndian<uint32_t>(data.constData() + 28);
    const auto dataSize = qFromLittleEndian<uint32_t>(data.constData() + 40);
    if (byteRate == 0)
        return nullptr;
    auto player = std::make_unique<FakeAudioPlayer>(double(dataSize) / byteRate);
    player->startSucceeds = startSucceeds;
    made.push_back(player.get());
    return player;
}

namespace {

struct FakeDecoded : DecodedAudio {
    explicit FakeDecoded(double seconds)
        : seconds(seconds)
    {
    }
    double duration() const override { return seconds; }
    double seconds;
};

}

std::shared_ptr<DecodedAudio> FakeAudioPlayerFactory::decodeFile(const QString& path)
{
    std::unique_lock lock(m_mutex);
    m_filesAsked << path;
    m_released.wait(lock, [this] { return !m_held; });
    if (!QFileInfo(path).isFile() || undecodableFiles.contains(path))
        return nullptr;
    return std::make_shared<FakeDecoded>(fileDuration);
}

std::unique_ptr<AudioPlayer> FakeAudioPlayerFactory::fromDecoded(const std::shared_ptr<DecodedAudio>& audio)
{
    if (!audio)
        return nullptr;
    auto player = std::make_unique<FakeAudioPlayer>(audio->duration());
    player->startSucceeds = startSucceeds;
    made.push_back(player.get());
    return player;
}

void FakeAudioPlayerFactory::holdDecodes()
{
    std::lock_guard lock(m_mutex);
    m_held = true;
}

void FakeAudioPlayerFactory::releaseDecodes()
{
    {
        std::lock_guard lock(m_mutex);
        m_held = false;
    }
    m_released.notify_all();
}

QStringList FakeAudioPlayerFactory::filesAsked() const
{
    std::lock_guard lock(m_mutex);
    return m_filesAsked;
}
