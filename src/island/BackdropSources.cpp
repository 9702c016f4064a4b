#include "island/BackdropSources.h"

#include "foundation/L10n.h"

#include <QMediaPlayer>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <algorithm>

namespace {

class QtBackdropVideo final : public QObject, public BackdropVideo {
public:
    explicit QtBackdropVideo(const QString& path)
    {
        // No audio output is attached: the film is silent, whatever its tracks.
        m_player.setVideoOutput(&m_sink);
        // The loop is ours, not the player's: Qt 6.4's FFmpeg backend ignores `setLoops` and stops at the
        // end of the film, and a pause asked of a player stopped there starts its decoder and render
        // threads again at the start, where they keep spinning while nothing plays. So the end is met
        // with a fresh play (which starts at the beginning) while playback is wanted, and a pause leaves
        // a stopped player alone.
        connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status != QMediaPlayer::EndOfMedia || !m_wanted)
                return;
            // Not from inside the player's own status report: it is still winding its pipeline down.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (m_wanted && m_player.playbackState() == QMediaPlayer::StoppedState)
                        m_player.play();
                },
                Qt::QueuedConnection);
        });
        // The sink may speak from the media backend's thread; the frame object is handed on as it
        // is and made an image by whoever runs the returned work.
        connect(&m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            if (onFrame && frame.isValid())
                onFrame([frame] { return frame.toImage(); });
        });
        connect(&m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& text) {
            if (onError)
                onError(text);
        });
        m_player.setSource(QUrl::fromLocalFile(path));
    }
    ~QtBackdropVideo() override
    {
        m_player.stop();
        m_player.setVideoOutput(nullptr);
    }

    void play() override
    {
        m_wanted = true;
        m_player.play();
    }
    void pause() override
    {
        m_wanted = false;
        if (m_player.playbackState() == QMediaPlayer::PlayingState)
            m_player.pause();
    }
    double position() const override { return m_player.position() / 1000.0; }

private:
    QMediaPlayer m_player;
    QVideoSink m_sink;
    // Whether the island wants the film running; the player's own state is stopped between two rounds.
    bool m_wanted = false;
};

class FfmpegJob final : public BackdropFrameGrabber::Job {
public:
    FfmpegJob(const QString& program, const QStringList& arguments, int timeoutMs,
        std::function<void(BackdropFrameGrabber::Result)> done)
        : m_process(new QProcess)
        , m_done(std::move(done))
    {
        QProcess* process = m_process;
        process->setStandardInputFile(QProcess::nullDevice());
        auto* timer = new QTimer(process);
        m_timer = timer;
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, process, [process] { process->kill(); });
        auto finish = [this, process](const QString& failure) {
            if (m_finished)
                return;
            m_finished = true;
            BackdropFrameGrabber::Result result;
            if (failure.isEmpty() && process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0)
                result.encoded = process->readAllStandardOutput();
            if (result.encoded.isEmpty()) {
                QString error = failure;
                if (error.isEmpty())
                    error = QString::fromUtf8(process->readAllStandardError()).trimmed().section(QLatin1Char('\n'), 0, 0);
                if (error.isEmpty())
                    error = m_timedOut ? QStringLiteral("ffmpeg took too long") : L(QStringLiteral("这个文件打不开"));
                result.error = error;
            }
            process->deleteLater();
            m_process = nullptr;
            if (m_done)
                m_done(std::move(result));
        };
        QObject::connect(timer, &QTimer::timeout, process, [this] { m_timedOut = true; });
        QObject::connect(process, &QProcess::finished, process, [finish] { finish(QString()); });
        QObject::connect(process, &QProcess::errorOccurred, process, [process, finish](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart)
                finish(process->errorString());
        });
        process->start(program, arguments);
        timer->start(timeoutMs);
    }
    ~FfmpegJob() override { cancel(); }

    void cancel() override
    {
        m_done = nullptr;
        m_finished = true;
        delete m_timer.data();
        if (QProcess* process = m_process.data()) {
            m_process = nullptr;
            process->disconnect();
            process->kill();
            // Reaped once it has gone; the object goes with it.
            QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
            if (process->state() == QProcess::NotRunning)
                process->deleteLater();
        }
    }

private:
    QPointer<QProcess> m_process;
    QPointer<QTimer> m_timer;
    std::function<void(BackdropFrameGrabber::Result)> m_done;
    bool m_finished = false;
    bool m_timedOut = false;
};

// A job that has already failed; its answer still comes on a later turn, like every other.
class FailedJob final : public BackdropFrameGrabber::Job {
public:
    explicit FailedJob(QString error, std::function<void(BackdropFrameGrabber::Result)> done)
        : m_guard(new QObject)
    {
        auto flag = m_alive;
        QTimer::singleShot(0, m_guard.get(), [flag, error, done = std::move(done)] {
            if (*flag && done)
                done({ {}, {}, error });
        });
    }
    void cancel() override { *m_alive = false; }

private:
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::unique_ptr<QObject> m_guard;
};

class FfmpegGrabber final : public BackdropFrameGrabber {
public:
    explicit FfmpegGrabber(int timeoutMs)
        : m_timeoutMs(timeoutMs)
    {
    }

    std::unique_ptr<Job> grab(
        const QString& file, double seconds, int maxPixels, std::function<void(Result)> done) override
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (program.isEmpty())
            return std::make_unique<FailedJob>(
                L10n::format(QStringLiteral("没装 %@"), { QStringLiteral("ffmpeg") }), std::move(done));
        const QString side = QString::number(maxPixels);
        const QString scale = QStringLiteral("scale=w='min(%1,iw)':h='min(%1,ih)':force_original_aspect_ratio=decrease")
                                  .arg(side);
        const QStringList arguments { QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
            QStringLiteral("-ss"), QString::number(std::max(0.0, seconds), 'f', 3), QStringLiteral("-i"), file,
            QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-vf"), scale, QStringLiteral("-f"),
            QStringLiteral("image2pipe"), QStringLiteral("-vcodec"), QStringLiteral("png"), QStringLiteral("-") };
        return std::make_unique<FfmpegJob>(program, arguments, m_timeoutMs, std::move(done));
    }

private:
    int m_timeoutMs;
};

} // namespace

std::unique_ptr<BackdropVideo> BackdropVideo::open(const QString& path)
{
    return std::make_unique<QtBackdropVideo>(path);
}

std::shared_ptr<BackdropFrameGrabber> BackdropFrameGrabber::ffmpeg(int timeoutMs)
{
    return std::make_shared<FfmpegGrabber>(timeoutMs);
}
