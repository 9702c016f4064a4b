/*
 * Checks how PcmAudio and AudioPlayerFactory turn audio bytes and files into PCM and players.
 * Small builders assemble WAV images in memory, from little-endian fields up through chunks to a
 * whole RIFF, so a test can spoil one detail and keep the rest well formed. A table of such images
 * drives the parser test; the remaining tests go through the factory's players, with files in a
 * temporary directory or, where installed, a system sound.
 */
#include "platform/QtAudioPlayer.h"

#include "support/TempDir.h"

#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>
#include <ostream>

using testsupport::TempDir;

namespace {

QByteArray le32(uint32_t v)
{
    // Sized up front because qToLittleEndian writes straight into the buffer and does not grow it.
    QByteArray b(4, 0);
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray le16(uint16_t v)
{
    QByteArray b(2, 0);
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray chunk(const QByteArray& id, const QByteArray& body)
{
    QByteArray out = id + le32(uint32_t(body.size())) + body;
    // The pad byte keeps the next chunk on an even offset. It is left out of this chunk's size
    // field but counted in the RIFF size: "abc" is stored as size 3 followed by 4 bytes.
    if (body.size() & 1)
        out += '\0';
    return out;
}

QByteArray fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits)
{
    // Bytes per frame: 2 channels of 32 bits give 8, so 48000 Hz gives a byte rate of 384000.
    const uint16_t align = channels * bits / 8;
    return le16(tag) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits);
}

QByteArray riff(const QByteArray& chunks)
{
    return "RIFF" + le32(uint32_t(4 + chunks.size())) + "WAVE" + chunks;
}

QByteArray monoWav(int frames)
{
    return riff(chunk("fmt ", fmt(1, 1, 44100, 16)) + chunk("data", QByteArray(2 * frames, '\1')));
}

// Rejected cases leave the last three fields at their defaults, which the test never reads for
// them.
struct WavCase {
    const char* name;
    QByteArray bytes;
    bool valid;
    QAudioFormat::SampleFormat sample = QAudioFormat::Unknown;
    int channels = 0;
    qsizetype dataBytes = 0;
};

// googletest finds this by argument-dependent lookup, so it must stay in WavCase's namespace;
// otherwise failures print the struct's raw bytes.
void PrintTo(const WavCase& c, std::ostream* os)
{
    *os << c.name;
}

// The format body grows from 16 to 40 bytes, and the 16 data bytes hold two stereo float frames.
QByteArray extensibleFloat()
{
    // WAVE_FORMAT_EXTENSIBLE: 22 more bytes whose sub-format GUID starts with the real tag (3, float).
    QByteArray body = fmt(0xFFFE, 2, 48000, 32) + le16(22) + le16(32) + le32(3) + le16(3) + QByteArray(14, '\0');
    return riff(chunk("fmt ", body) + chunk("data", QByteArray(16, '\0')));
}

std::vector<WavCase> wavCases()
{
    // The data chunk still announces 200 bytes. The file is 44 + 200 = 244 bytes, and cutting 51
    // leaves 149 of data: 74 whole frames, or 148 bytes.
    const QByteArray truncated = [] {
        QByteArray w = monoWav(100);
        w.chop(51); // half a frame short as well
        return w;
    }();
    // Chunk order matters: DataBeforeFormat holds both chunks, yet is expected to fail.
    return {
        { "PlainMono16", monoWav(441), true, QAudioFormat::Int16, 1, 882 },
        { "ListChunkWithOddSizeFirst",
            riff(chunk("LIST", "abc") + chunk("fmt ", fmt(1, 1, 44100, 16)) + chunk("data", QByteArray(4, 0))), true,
            QAudioFormat::Int16, 1, 4 },
        { "ExtensibleFloatStereo", extensibleFloat(), true, QAudioFormat::Float, 2, 16 },
        { "Unsigned8", riff(chunk("fmt ", fmt(1, 1, 8000, 8)) + chunk("data", QByteArray(3, 0))), true,
            QAudioFormat::UInt8, 1, 3 },
        { "DataLongerThanFileKeepsWholeFrames", truncated, true, QAudioFormat::Int16, 1, 148 },
        { "DataBeforeFormat", riff(chunk("data", QByteArray(4, 0)) + chunk("fmt ", fmt(1, 1, 44100, 16))), false },
        { "TwentyFourBits", riff(chunk("fmt ", fmt(1, 1, 44100, 24)) + chunk("data", QByteArray(6, 0))), false },
        { "NoChannels", riff(chunk("fmt ", fmt(1, 0, 44100, 16)) + chunk("data", QByteArray(6, 0))), false },
        { "Compressed", riff(chunk("fmt ", fmt(2, 1, 44100, 4)) + chunk("data", QByteArray(6, 0))), false },
        { "ShortFormat", riff(chunk("fmt ", QByteArray(8, 1))), false },
        { "NoDataChunk", riff(chunk("fmt ", fmt(1, 1, 44100, 16))), false },
        { "NotRiff", QByteArray("OggS") + QByteArray(60, 0), false },
        { "Empty", QByteArray(), false },
    };
}

} // namespace

class PcmFromWav : public ::testing::TestWithParam<WavCase> { };

TEST_P(PcmFromWav, ReadsFormatAndWholeFrames)
{
    const auto pcm = PcmAudio::fromWav(GetParam().bytes);
    ASSERT_EQ(pcm.has_value(), GetParam().valid);
    // A rejected image ends here, since there is no value to dereference.
    if (!pcm)
        return;
    EXPECT_EQ(pcm->format.sampleFormat(), GetParam().sample);
    EXPECT_EQ(pcm->format.channelCount(), GetParam().channels);
    EXPECT_EQ(pcm->bytes.size(), GetParam().dataBytes);
}

// The case names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(QtAudio, PcmFromWav, ::testing::ValuesIn(wavCases()),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QtAudioPlayer, DurationComesFromTheFrames)
{
    // 33075 frames / 44100 Hz = 0.75 s.
    const auto pcm = PcmAudio::fromWav(monoWav(33075));
    ASSERT_TRUE(pcm);
    EXPECT_DOUBLE_EQ(pcm->duration(), 0.75);
}

TEST(QtAudioPlayer, PlayingWithOrWithoutADeviceNeverFailsLoudly)
{
    auto player = AudioPlayerFactory::system().fromData(monoWav(4410));
    ASSERT_TRUE(player);
    player->prepareToPlay();
    // Volume above full is expected to clamp to 1. Both expected values are exact in binary, so
    // plain equality works.
    player->setVolume(1.7f);
    EXPECT_EQ(player->volume(), 1.0f);
    player->setVolume(0.25f);
    EXPECT_EQ(player->volume(), 0.25f);
    EXPECT_DOUBLE_EQ(player->duration(), 0.1);

    // Without an audio device (as on CI) the start is refused at once; with one it runs.
    const bool started = player->play();
    EXPECT_EQ(started, player->isPlaying());
    player->stop();
    EXPECT_FALSE(player->isPlaying());
    player->rewind();
    EXPECT_EQ(player->currentTime(), 0.0);
}

TEST(QtAudioPlayer, UndecodableInputGivesNoPlayer)
{
    TempDir dir;
    // The file exists, so decodeFile has to fail on its content, not on a missing path.
    dir.write("noise.oga", std::string(4096, 'x'));
    EXPECT_FALSE(AudioPlayerFactory::system().fromData("not a wav"));
    EXPECT_FALSE(AudioPlayerFactory::system().fromFile(QString::fromStdString(dir.file("missing.oga"))));
    EXPECT_FALSE(PcmAudio::decodeFile(QString::fromStdString(dir.file("noise.oga")), 500));
    EXPECT_FALSE(AudioPlayerFactory::system().fromFile(QString::fromStdString(dir.path())));
}

TEST(QtAudioPlayer, WavFileIsReadWithoutTheDecoder)
{
    TempDir dir;
    const QByteArray wav = monoWav(2205);
    // toStdString keeps the full length, including the zero bytes in the header.
    dir.write("tick.wav", wav.toStdString());
    auto player = AudioPlayerFactory::system().fromFile(QString::fromStdString(dir.file("tick.wav")));
    ASSERT_TRUE(player);
    EXPECT_DOUBLE_EQ(player->duration(), 0.05);
}

TEST(QtAudioPlayer, DecodesTheSoundTheme)
{
    const QString bell = "/usr/share/sounds/freedesktop/stereo/bell.oga";
    // The sound belongs to the host system, so its absence skips the test instead of failing it.
    if (!QFile::exists(bell))
        GTEST_SKIP() << "the freedesktop sound theme is not installed";
    auto player = AudioPlayerFactory::system().fromFile(bell);
    ASSERT_TRUE(player);
    // The theme's bell lasts about 0.14 s.
    EXPECT_GT(player->duration(), 0.1);
    EXPECT_LT(player->duration(), 0.2);
}
