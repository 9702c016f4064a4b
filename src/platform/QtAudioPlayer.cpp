/*
 * Plays short sounds from PCM held in memory. WAV data is parsed directly, other files go through
 * Qt's decoder on a worker thread, and both routes yield a PcmAudio that a QtAudioPlayer owns and
 * feeds through a buffer to an audio sink. The sink is created when needed and replaced when the
 * default output device changes, while the position and volume live in the player and so outlast
 * it. The factory at the end turns bytes or earlier decodes into players and returns null when
 * there is nothing playable.
 */
#include "platform/QtAudioPlayer.h"

#include "records/RegularFile.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QAudioDevice>
#include <QAudioSink>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QtEndian>
#include <algorithm>

namespace {

// Long enough for any alert sound the theme ships; a file that takes longer is not one.
constexpr int decodeTimeoutMs = 2000;

// Neither reader checks bounds, so the caller must first make sure that the bytes from `at` on
// exist.
uint16_t u16(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<uint16_t>(b.constData() + at);
}
uint32_t u32(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<uint32_t>(b.constData() + at);
}

// Tag 1 is integer PCM and tag 3 is float. Other pairs, such as 24-bit integer, give nullopt,
// which makes fromWav fail and lets decodeFile try the Qt decoder instead.
std::optional<QAudioFormat::SampleFormat> sampleFormat(int tag, int bits)
{
    if (tag == 1 && bits == 8)
        return QAudioFormat::UInt8;
    if (tag == 1 && bits == 16)
        return QAudioFormat::Int16;
    if (tag == 1 && bits == 32)
        return QAudioFormat::Int32;
    if (tag == 3 && bits == 32)
        return QAudioFormat::Float;
    return std::nullopt;
}

// Qt 6.4 picks GStreamer first, which decodes nothing without its plugin packages; the FFmpeg backend
// ships with Qt itself. Only effective before Qt Multimedia is first used, so every entry point here
// asks for it.
void preferFfmpegBackend()
{
    // The static initialiser runs once per process, even with several threads calling, and a
    // backend already chosen in the environment wins.
    static const bool once = [] {
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        return true;
    }();
    (void)once;
}

} // namespace

double PcmAudio::duration() const
{
    const int frameBytes = format.bytesPerFrame();
    if (frameBytes <= 0 || format.sampleRate() <= 0)
        return 0;
    // The integer division drops a trailing partial frame. With 16-bit stereo at 44100 Hz, 176400
    // bytes are 44100 frames, or 1.0 second.
    return double(bytes.size() / frameBytes) / format.sampleRate();
}

// Walks the chunks after the 12-byte RIFF header until it meets the sample data, skipping chunk
// types it doesn't know. Returns nullopt for a format it can't play as it stands.
std::optional<PcmAudio> PcmAudio::fromWav(const QByteArray& data)
{
    if (data.size() < 12 || !data.startsWith("RIFF") || data.mid(8, 4) != "WAVE")
        return std::nullopt;
    std::optional<QAudioFormat> format;
    qsizetype at = 12;
    while (at + 8 <= data.size()) {
        const QByteArray id = data.mid(at, 4);
        const qsizetype size = u32(data, at + 4);
        const qsizetype body = at + 8;
        if (id == "fmt ") {
            if (size < 16 || body + 16 > data.size())
                return std::nullopt;
            int tag = u16(data, body);
            const int channels = u16(data, body + 2);
            const int rate = int(u32(data, body + 4));
            const int bits = u16(data, body + 14);
            // WAVE_FORMAT_EXTENSIBLE keeps the real format tag at the start of its sub-format GUID.
            if (tag == 0xFFFE && size >= 40 && body + 26 <= data.size())
                tag = u16(data, body + 24);
            const auto sample = sampleFormat(tag, bits);
            // These limits also keep the frame size above zero for the division in the data chunk.
            // A rate too large for int turns negative and is refused here too.
            if (!sample || channels < 1 || channels > 8 || rate < 1 || rate > 384000)
                return std::nullopt;
            QAudioFormat f;
            f.setSampleFormat(*sample);
            f.setChannelCount(channels);
            f.setSampleRate(rate);
            format = f;
        } else if (id == "data") {
            // The format chunk has to come before the data, since the samples can't be cut into
            // frames without it.
            if (!format)
                return std::nullopt;
            // A data size past the end of the file (a writer that never finished) plays what is there.
            const qsizetype available = std::min(size, data.size() - body);
            // Keeps whole frames only: 1003 bytes of 16-bit stereo, at 4 bytes a frame, become
            // 1000.
            const qsizetype whole = available - available % format->bytesPerFrame();
            return PcmAudio { *format, data.mid(body, whole) };
        }
        // Chunks are padded to an even length, and the padding isn't counted in the size. A 5-byte
        // chunk whose body starts at 20 puts the next header at 26.
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

// Blocks the calling thread until the decode ends or times out. A WAV that can't be read or parsed
// directly falls through to the decoder.
std::optional<PcmAudio> PcmAudio::decodeFile(const QString& path, int timeoutMs)
{
    preferFfmpegBackend();
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return std::nullopt;
    if (info.suffix().compare("wav", Qt::CaseInsensitive) == 0) {
        // Sounds are seconds long; a sparse file claiming gigabytes is not read into memory.
        FileBytes file = readFileCapped(QFile::encodeName(path).toStdString(), 64 << 20);
        if (file) {
            if (auto wav = fromWav(QByteArray::fromStdString(file.bytes)))
                return wav;
        }
    }

    // The decoder reports through signals; a worker thread with its own event loop keeps the caller's
    // loop from running re-entrantly, and the timer bounds a decoder that never reports at all.
    std::optional<PcmAudio> result;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        QEventLoop loop;
        QAudioDecoder decoder;
        PcmAudio pcm;
        bool finished = false;
        bool failed = false;
        QObject::connect(&decoder, &QAudioDecoder::bufferReady, &loop, [&] {
            const QAudioBuffer buffer = decoder.read();
            if (!buffer.isValid())
                return;
            // The first valid buffer sets the format. A later buffer that differs fails the whole
            // decode, because the bytes are joined into one run with a single format.
            if (!pcm.format.isValid())
                pcm.format = buffer.format();
            if (buffer.format() != pcm.format) {
                failed = true;
                loop.quit();
                return;
            }
            pcm.bytes.append(buffer.constData<char>(), buffer.byteCount());
        });
        QObject::connect(&decoder, &QAudioDecoder::finished, &loop, [&] {
            finished = true;
            loop.quit();
        });
        QObject::connect(&decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), &loop, [&] {
            failed = true;
            loop.quit();
        });
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        decoder.setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
        decoder.start();
        // An error can be reported while start() is still running. Quitting a loop that isn't
        // running yet has no effect, so entering it then would only wait for the timer.
        if (!failed && !finished)
            loop.exec();
        decoder.stop();
        // A timeout sets neither flag, so a partial decode is dropped rather than returned.
        if (finished && !failed && pcm.format.isValid() && !pcm.bytes.isEmpty())
            result = std::move(pcm);
    }));
    worker->start();
    // The worker uses this function's locals by reference, so it must end before they go. After
    // the wait, `result` can be read without a lock.
    worker->wait();
    return result;
}

QtAudioPlayer::QtAudioPlayer(PcmAudio audio, QObject* parent)
    : QObject(parent)
    , m_audio(std::move(audio))
{
    // The buffer points at the player's own bytes and doesn't copy them, so they must stay alive
    // and unchanged while the sink reads.
    m_buffer.setBuffer(&m_audio.bytes);
}

QtAudioPlayer::~QtAudioPlayer()
{
    releaseSink();
}

void QtAudioPlayer::prepareToPlay()
{
    ensureSink();
}

// Leaves a sink that matches the current default device, or none at all when there is no device or
// it can't take the format.
bool QtAudioPlayer::ensureSink()
{
    preferFfmpegBackend();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull() || !device.isFormatSupported(m_audio.format)) {
        releaseSink();
        return false;
    }
    if (m_sink && m_sinkDeviceId == device.id())
        return true;
    releaseSink();
    m_sink = std::make_unique<QAudioSink>(device, m_audio.format);
    m_sinkDeviceId = device.id();
    connect(m_sink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        // Idle means the buffer ran dry: the sound is over. Stopping from inside the sink's own
        // signal is not safe, so it happens on the next turn of the loop.
        if (state == QAudio::IdleState) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Checked again because the sink may have been released or restarted between
                    // the signal and this queued call.
                    if (m_sink && m_sink->state() == QAudio::IdleState) {
                        m_sink->stop();
                        m_position = 0;
                    }
                },
                Qt::QueuedConnection);
        }
    });
    return true;
}

void QtAudioPlayer::releaseSink()
{
    if (m_sink) {
        // Disconnecting first keeps the state change caused by stop() from reaching the handler.
        // The buffer is closed only after the sink that reads from it is gone.
        m_sink->disconnect(this);
        m_sink->stop();
        m_sink.reset();
    }
    m_buffer.close();
    m_sinkDeviceId.clear();
}

bool QtAudioPlayer::play()
{
    if (isPlaying())
        return true;
    if (!ensureSink())
        return false;
    // After a sound has run to its end the buffer is still open, and it has to be closed before it
    // can be opened again.
    m_buffer.close();
    if (!m_buffer.open(QIODevice::ReadOnly))
        return false;
    const int frameBytes = std::max(1, m_audio.format.bytesPerFrame());
    // Seeking by whole frames keeps samples and channels aligned. At 1.5 seconds of 16-bit stereo
    // at 44100 Hz, frame 66150 lies at byte 264600.
    const qint64 frame = qint64(m_position * m_audio.format.sampleRate());
    m_buffer.seek(std::min<qint64>(frame * frameBytes, m_audio.bytes.size()));
    m_sink->setVolume(m_volume);
    // The sink counts processed time from its own start, so currentTime() adds this offset.
    m_startPosition = m_position;
    m_sink->start(&m_buffer);
    if (m_sink->error() != QAudio::NoError || m_sink->state() == QAudio::StoppedState) {
        releaseSink();
        return false;
    }
    return true;
}

void QtAudioPlayer::stop()
{
    if (!m_sink)
        return;
    // The position must be read before the sink stops, since currentTime() consults the sink only
    // while it is active. A later play() resumes from it.
    if (isPlaying())
        m_position = currentTime();
    m_sink->stop();
    m_buffer.close();
}

void QtAudioPlayer::rewind()
{
    const bool wasPlaying = isPlaying();
    if (wasPlaying)
        stop();
    // Comes after stop(), which would otherwise overwrite it with the current time.
    m_position = 0;
    if (wasPlaying)
        play();
}

void QtAudioPlayer::setVolume(float volume)
{
    // Kept even without a sink, as play() applies it to whichever sink it starts.
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    if (m_sink)
        m_sink->setVolume(m_volume);
}

double QtAudioPlayer::currentTime() const
{
    if (!isPlaying())
        return m_position;
    return std::min(duration(), m_startPosition + double(m_sink->processedUSecs()) / 1e6);
}

bool QtAudioPlayer::isPlaying() const
{
    // An idle sink counts as not playing, so a sound that ran dry is over even before the queued
    // stop.
    return m_sink && m_sink->state() == QAudio::ActiveState;
}

QtAudioPlayerFactory::QtAudioPlayerFactory()
{
    preferFfmpegBackend();
}

std::unique_ptr<AudioPlayer> QtAudioPlayerFactory::fromData(const QByteArray& data)
{
    auto audio = PcmAudio::fromWav(data);
    if (!audio)
        return nullptr;
    return std::make_unique<QtAudioPlayer>(std::move(*audio));
}

namespace {

struct DecodedPcm : DecodedAudio {
    explicit DecodedPcm(PcmAudio audio)
        : pcm(std::move(audio))
    {
    }
    double duration() const override { return pcm.duration(); }
    PcmAudio pcm;
};

}

std::shared_ptr<DecodedAudio> QtAudioPlayerFactory::decodeFile(const QString& path)
{
    auto audio = PcmAudio::decodeFile(path, decodeTimeoutMs);
    if (!audio)
        return nullptr;
    return std::make_shared<DecodedPcm>(std::move(*audio));
}

std::unique_ptr<AudioPlayer> QtAudioPlayerFactory::fromDecoded(const std::shared_ptr<DecodedAudio>& audio)
{
    // Only this factory's own decodes come back here.
    auto* pcm = dynamic_cast<DecodedPcm*>(audio.get());
    if (!pcm)
        return nullptr;
    // The player gets its own PcmAudio, so one decode can serve several players. The sample bytes
    // are implicitly shared, which keeps the copy cheap.
    return std::make_unique<QtAudioPlayer>(pcm->pcm);
}

AudioPlayerFactory& AudioPlayerFactory::system()
{
    // Built on the first call, which also sets the backend preference through the constructor.
    static QtAudioPlayerFactory factory;
    return factory;
}
