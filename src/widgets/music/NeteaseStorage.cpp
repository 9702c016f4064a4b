#include "widgets/music/NeteaseStorage.h"

#include "platform/ProcessInfo.h"
#include "records/JsonCodec.h"
#include "records/SessionPaths.h"

#include <QUrl>
#include <cmath>
#include <sqlite3.h>
#include <sys/stat.h>

namespace NeteaseReader {

namespace {

const char* const databaseName = "sqlite_storage.sqlite3";
const char* const markers[] = { "sqlite_storage.sqlite3", "sqlite_storage.sqlite3-wal", "sqlite_storage.sqlite3-shm",
    "file_storage/webdata/file/playingList" };
const char* const historyQuery = "SELECT jsonStr FROM historyTracks ORDER BY playtime DESC LIMIT 1";
// Milliseconds: NetEase writes the history while it plays, so a read may meet a writer's lock.
constexpr int busyMilliseconds = 300;
// A playtime above this is in milliseconds.
constexpr double millisecondsAbove = 10000000000.0;

QString text(const nlohmann::json& object, const char* key)
{
    if (!object.is_object())
        return {};
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

const nlohmann::json* member(const nlohmann::json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

QString numberText(const nlohmann::json& value)
{
    if (value.is_number_unsigned())
        return QString::number(value.get<std::uint64_t>());
    if (value.is_number_integer())
        return QString::number(value.get<std::int64_t>());
    const double x = value.get<double>();
    // A whole number written with a fraction part is still that number.
    if (std::isfinite(x) && x == std::trunc(x) && std::fabs(x) < 9e15)
        return QString::number(static_cast<std::int64_t>(x));
    return QString::number(x, 'g', 17);
}

bool allNumbers(const QString& text)
{
    for (char32_t c : text.toUcs4()) {
        if (!QChar::isNumber(c))
            return false;
    }
    return true;
}

struct Database {
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    ~Database()
    {
        sqlite3_finalize(statement);
        sqlite3_close_v2(db);
    }
};

bool isRegularFile(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}

std::vector<std::string> storageCandidates()
{
    return {
        SessionPaths::applicationSupport() + "/com.netease.163music/Documents/storage",
        SessionPaths::home() + "/Library/Containers/com.netease.163music/Data/Documents/storage",
    };
}

double stamp(const std::string& folder)
{
    double newest = 0;
    for (const char* marker : markers) {
        struct stat info {};
        if (::lstat((folder + '/' + marker).c_str(), &info) != 0)
            continue;
        newest = std::max(newest, static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9);
    }
    return newest;
}

std::string storageRoot()
{
    const std::vector<std::string> candidates = storageCandidates();
    std::string best = candidates.front();
    double bestStamp = 0;
    for (const std::string& candidate : candidates) {
        const double s = stamp(candidate);
        if (s > bestStamp) {
            bestStamp = s;
            best = candidate;
        }
    }
    return best;
}

double epoch(const nlohmann::json* value)
{
    if (!value || !value->is_number())
        return 0;
    const double x = value->get<double>();
    if (!std::isfinite(x) || x <= 0)
        return 0;
    return x > millisecondsAbove ? x / 1000 : x;
}

std::optional<QUrl> artURL(const nlohmann::json& album)
{
    QString address = text(album, "picUrl");
    if (address.isEmpty() && !(member(album, "picUrl") && member(album, "picUrl")->is_string()))
        address = text(album, "cover");
    if (address.startsWith(QLatin1String("http://")))
        address = QStringLiteral("https://") + address.mid(7);
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https"))
        return std::nullopt;
    const QString host = url.host();
    const QString domain = QString::fromLatin1(pictureHost);
    if (host != domain && !host.endsWith(u'.' + domain))
        return std::nullopt;
    return url;
}

std::optional<Song> song(const nlohmann::json& row, double playtime)
{
    Song s;
    s.title = text(row, "name").trimmed();
    if (const nlohmann::json* id = member(row, "id")) {
        if (id->is_string())
            s.id = QString::fromStdString(id->get<std::string>());
        else if (id->is_number())
            s.id = numberText(*id);
    }
    if (s.title.isEmpty() || s.id.isEmpty() || !allNumbers(s.id))
        return std::nullopt;

    QStringList artists;
    if (const nlohmann::json* list = member(row, "artists"); list && list->is_array()) {
        for (const nlohmann::json& artist : *list) {
            const QString name = text(artist, "name");
            if (!name.isEmpty())
                artists << name;
        }
    }
    s.artist = artists.join(QStringLiteral(" / "));

    static const nlohmann::json noAlbum = nlohmann::json::object();
    const nlohmann::json* album = member(row, "album");
    if (!album || !album->is_object())
        album = &noAlbum;
    s.album = text(*album, "name");
    if (const nlohmann::json* duration = member(row, "duration"); duration && duration->is_number()) {
        const double ms = duration->get<double>();
        s.duration = std::isfinite(ms) && ms > 0 ? ms / 1000 : 0;
    }
    s.playtime = playtime;
    s.artURL = artURL(*album);
    return s;
}

Load readHistory(const std::string& folder)
{
    const std::string path = (folder.empty() ? storageRoot() : folder) + '/' + databaseName;
    // A FIFO or a link in the database's place is never opened: opening a FIFO would block the tick.
    if (!isRegularFile(path))
        return Load::empty();

    Database database;
    // Read-only, not immutable: an immutable open would not see what NetEase has only in its WAL yet.
    const QByteArray uri = QUrl::fromLocalFile(QString::fromStdString(path)).toEncoded() + "?mode=ro";
    if (sqlite3_open_v2(uri.constData(), &database.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK)
        return Load::unread();
    sqlite3_busy_timeout(database.db, busyMilliseconds);
    if (sqlite3_prepare_v2(database.db, historyQuery, -1, &database.statement, nullptr) != SQLITE_OK)
        return Load::unread();
    const int step = sqlite3_step(database.statement);
    if ((step & 0xff) == SQLITE_BUSY || (step & 0xff) == SQLITE_LOCKED)
        return Load::unread();
    if (step != SQLITE_ROW)
        return Load::empty();
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(database.statement, 0));
    const int size = sqlite3_column_bytes(database.statement, 0);
    if (!bytes || size < 0 || static_cast<std::size_t>(size) > rowCap)
        return Load::empty();
    const std::optional<nlohmann::json> row = records::parseJson(std::string_view(bytes, std::size_t(size)));
    if (!row || !row->is_object())
        return Load::empty();
    std::optional<Song> found = song(*row, epoch(member(*row, "playtime")));
    if (!found)
        return Load::empty();
    return Load::found(std::move(*found));
}

Load load(const std::vector<qint64>& pids, const std::string& folder)
{
    if (pids.empty())
        return Load::empty();
    const std::optional<double> started = ProcessInfo::launchTime(static_cast<std::int32_t>(pids.front()));
    if (!started)
        return Load::empty();
    Load history = readHistory(folder);
    if (history.kind != Load::Kind::song)
        return history;
    // A song from before this run of NetEase is what it played last time, not now.
    if (history.song->playtime + 2 < *started)
        return Load::empty();
    return history;
}

}
