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

std::unique_ptr<AudioPlayer> FakeAudioPlayerFactory::fromFile(const QString& path)
{
    filesAsked << path;
    if (!QFileInfo(path).isFile() || undecodableFiles.contains(path))
        return nullptr;
    auto player = std::make_unique<FakeAudioPlayer>(fileDuration);
    player->startSucceeds = startSucceeds;
    made.push_back(player.get());
    return player;
}
