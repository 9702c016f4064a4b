#pragma once

#include <QImage>
#include <QString>
#include <optional>
#include <utility>

// Thumbnails of the island's backdrop files for the settings, at most 320 × 320. Blocking: run them off
// the main thread. Nothing and the reason when no thumbnail can be made.
std::pair<std::optional<QImage>, QString> imageThumbnail(const QString& path);
// Through /usr/bin/ffmpeg by default; `ffmpeg` stands in for it in tests.
std::pair<std::optional<QImage>, QString> videoThumbnail(
    const QString& path, const QString& ffmpeg = QStringLiteral("/usr/bin/ffmpeg"), int timeoutMs = 10000);
