#pragma once

#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

// The NetEase reader's records, kept by the music centre between readings.
namespace NeteaseReader {

// One track from NetEase's play history.
struct Song {
    QString id; // digits only
    QString title;
    QString artist; // every artist, joined with " / "
    QString album;
    double duration = 0; // seconds, 0 when unknown
    double playtime = 0; // seconds since 1970, when the history says the track started
    std::optional<QUrl> artURL;

    bool operator==(const Song&) const = default;
};

// One timed lyric line.
struct Line {
    double time = 0; // seconds on the track's playhead
    QString text;

    bool operator==(const Line&) const = default;
};

// The timed lines of an LRC text, sorted by time (equal times in input order). A line with several
// time tags gives one line per tag; "[offset:±ms]" shifts the lines after it; credit lines (lyricist,
// composer, ...) in the first 15 s are dropped. Any thread.
std::vector<Line> parseLRC(const QString& text);

}
