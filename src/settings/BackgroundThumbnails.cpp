#include "settings/BackgroundThumbnails.h"

#include <QImageReader>
#include <QProcess>

namespace {

constexpr int thumbSide = 320;

}

// Decoded straight at thumbnail size, turned as the file's orientation says.
std::pair<std::optional<QImage>, QString> imageThumbnail(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (size.isValid() && (size.width() > thumbSide || size.height() > thumbSide))
        reader.setScaledSize(size.scaled(thumbSide, thumbSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return { std::nullopt, reader.errorString() };
    return { image, QString() };
}

// The first frame through ffmpeg (argument vector, no shell), fitted into 320 × 320 and turned as the
// film's rotation says, as a PNG on standard output. Ten seconds at most.
std::pair<std::optional<QImage>, QString> videoThumbnail(const QString& path, const QString& ffmpeg, int timeoutMs)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(ffmpeg,
        { QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
            QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-vf"),
            QStringLiteral("scale=%1:%1:force_original_aspect_ratio=decrease").arg(thumbSide), QStringLiteral("-f"),
            QStringLiteral("image2pipe"), QStringLiteral("-vcodec"), QStringLiteral("png"), QStringLiteral("-") });
    if (!process.waitForStarted(-1))
        return { std::nullopt, process.errorString() };
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(-1);
        return { std::nullopt, QStringLiteral("ffmpeg took longer than 10 s") };
    }
    QImage image;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0
        || !image.loadFromData(process.readAllStandardOutput(), "PNG"))
        return { std::nullopt,
            QString::fromUtf8(process.readAllStandardError()).trimmed().section(QLatin1Char('\n'), 0, 0) };
    return { image, QString() };
}
