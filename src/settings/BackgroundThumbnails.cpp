/*
 * Makes the preview picture for a still image or a film and returns either the picture with an
 * empty text, or no picture with the error text found for it. Still images are read and decoded in
 * this process; films go through an ffmpeg child process, whose PNG output then passes through the
 * same decoder. Both functions block until they are done and share no state.
 */
#include "settings/BackgroundThumbnails.h"

#include "platform/Picture.h"

#include <QProcess>

namespace {

constexpr int thumbSide = 320;

}

// Decoded straight at thumbnail size, turned as the file's orientation says.
std::pair<std::optional<QImage>, QString> imageThumbnail(const QString& path)
{
    FileFailure fileFailure = FileFailure::none;
    std::optional<QByteArray> bytes = Picture::readFile(path, Picture::Limits {}, &fileFailure);
    if (!bytes)
        return { std::nullopt, Picture::describe(Picture::Failure::file, fileFailure) };
    Picture::Failure failure = Picture::Failure::none;
    QImage image = Picture::decode(*bytes, Picture::Limits {}, thumbSide, &failure);
    if (image.isNull())
        return { std::nullopt, Picture::describe(failure) };
    return { image, QString() };
}

// The first frame through ffmpeg (argument vector, no shell), fitted into 320 × 320 and turned as the
// film's rotation says, as a PNG on standard output. Ten seconds at most.
std::pair<std::optional<QImage>, QString> videoThumbnail(const QString& path, const QString& ffmpeg, int timeoutMs)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    // The scale filter keeps the proportions: a 1920 × 1080 film comes out as 320 × 180.
    process.start(ffmpeg,
        { QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
            QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-vf"),
            QStringLiteral("scale=%1:%1:force_original_aspect_ratio=decrease").arg(thumbSide), QStringLiteral("-f"),
            QStringLiteral("image2pipe"), QStringLiteral("-vcodec"), QStringLiteral("png"), QStringLiteral("-") });
    if (!process.waitForStarted(-1))
        return { std::nullopt, process.errorString() };
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Waits for the killed process to end, so that the QProcess is not destroyed while it
        // still runs.
        process.waitForFinished(-1);
        return { std::nullopt, QStringLiteral("ffmpeg took longer than 10 s") };
    }
    QImage image;
    // Output is decoded only after a normal exit with code 0; otherwise the image stays null and
    // the first line of ffmpeg's error output is returned below.
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        image = Picture::decode(process.readAllStandardOutput(), Picture::Limits {}, 0, nullptr, "png");
    if (image.isNull())
        return { std::nullopt,
            QString::fromUtf8(process.readAllStandardError()).trimmed().section(QLatin1Char('\n'), 0, 0) };
    return { image, QString() };
}
