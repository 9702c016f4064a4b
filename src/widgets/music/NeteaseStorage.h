#pragma once

#include "widgets/music/NeteaseRecords.h"

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

// NetEase Cloud Music's own storage, read only: the newest row of its play-history database, and the
// stamp of its storage folder that tells when to read again.
namespace NeteaseReader {

// One storage read: a song; nothing to show; or a database that could not be read this time.
struct Load {
    enum class Kind {
        song,
        empty,
        unread,
    };
    Kind kind = Kind::empty;
    std::optional<Song> song;

    static Load found(Song song) { return { Kind::song, std::move(song) }; }
    static Load empty() { return { Kind::empty, std::nullopt }; }
    static Load unread() { return { Kind::unread, std::nullopt }; }
    bool operator==(const Load&) const = default;
};

// The host NetEase serves cover pictures from; it and its subdomains are accepted.
inline constexpr const char* pictureHost = "music.126.net";
// The history row holding the song is at most this large; a larger one is damage.
inline constexpr std::size_t rowCap = 1024 * 1024;

// The two folders NetEase keeps its storage in, in the order they are preferred on equal stamps.
std::vector<std::string> storageCandidates();
// The candidate with the newest stamp above 0, else the first.
std::string storageRoot();
// The newest modification time of the folder's marker files, links not followed; 0 when none exists.
double stamp(const std::string& folder);

// The newest history row of the database in `folder` (storageRoot() when empty).
Load readHistory(const std::string& folder = {});
// The current song: the newest history row, unless NetEase (`pids`, its running processes) does not
// run or started more than 2 s after that row's playtime.
Load load(const std::vector<qint64>& pids, const std::string& folder = {});

std::optional<Song> song(const nlohmann::json& row, double playtime);
std::optional<QUrl> artURL(const nlohmann::json& album);
// Seconds since 1970 of a playtime in seconds or milliseconds; 0 for anything unusable.
double epoch(const nlohmann::json* value);

}
