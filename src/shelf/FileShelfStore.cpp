/*
 * Holds the list of shelved files in memory and mirrors it to a JSON file. Adding, removing,
 * undoing, pinning, cleaning and bookmark renewal build a changed copy of the list and hand it to
 * commit, which writes the file before it replaces the copy in memory, so a failed save leaves the
 * old list in place. Commit refuses to write until a load has succeeded, which keeps an unreadable
 * file from being overwritten. A removal can be taken back until its undo record expires.
 */
#include "shelf/FileShelfStore.h"

#include "foundation/L10n.h"
#include "platform/NotificationCenter.h"
#include "records/JsonCodec.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"
#include "records/WallClock.h"
#include "shelf/FileShelfPrefs.h"
#include "widgets/WidgetStore.h"

#include <QByteArray>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <sys/stat.h>

namespace {

// The error text when the list file is there but holds no list.
const char* const undecodable = "The data couldn't be read because it isn't in the correct format.";

QString described(const char* key, const QString& description)
{
    return L10n::format(QString::fromUtf8(key), { description });
}

std::optional<QUuid> uuidFrom(const std::string& text)
{
    // Only the 36-character hyphenated form, in any letter case; QUuid would also take braces.
    if (text.size() != 36)
        return std::nullopt;
    QUuid id = QUuid::fromString(QLatin1String(text.data(), qsizetype(text.size())));
    // QUuid returns a null id both for bad text and for the valid all-zero id, so the text itself
    // has to tell the two apart.
    if (id.isNull() && text != "00000000-0000-0000-0000-000000000000")
        return std::nullopt;
    return id;
}

}

FileShelfStore::Environment FileShelfStore::Environment::standard()
{
    Environment env;
    env.now = [] { return wallNow(); };
    env.post = [](FileShelfStore& store) { NotificationCenter::defaultCenter().post(didChange, &store); };
    return env;
}

FileShelfStore& FileShelfStore::shared()
{
    // Created on first use and not deleted, so its destructor does not run during static
    // destruction at exit.
    static FileShelfStore* store = new FileShelfStore(SessionPaths::root() + "/" + fileName);
    return *store;
}

FileShelfStore::FileShelfStore(std::string file, Environment environment, QObject* parent)
    : QObject(parent)
    , m_file(std::move(file))
    , m_env(std::move(environment))
{
    m_undoTimer = new QTimer(this);
    m_undoTimer->setSingleShot(true);
    m_undoTimer->setInterval(static_cast<int>(undoLifetime * 1000));
    // The timer is the store's child: it cannot outlive the store, and it holds it only through a
    // guarded pointer.
    connect(m_undoTimer, &QTimer::timeout, this, [self = QPointer<FileShelfStore>(this)] {
        if (self)
            self->clearUndo();
    });
    reload();
}

FileShelfStore::~FileShelfStore() = default;

void FileShelfStore::reload()
{
    struct stat st { };
    // A missing file counts as a successful load of nothing, so the first commit may create it.
    if (::stat(m_file.c_str(), &st) != 0 && errno == ENOENT) {
        m_loaded = true;
        return;
    }
    QString reason;
    std::optional<std::vector<FileShelfItem>> decoded;
    if (S_ISDIR(st.st_mode)) {
        reason = FileShelfError { EISDIR }.description();
    } else if (!S_ISREG(st.st_mode)) {
        // A FIFO or device under the list's name is never opened for reading.
        reason = FileShelfError { EINVAL }.description();
    } else if (std::uint64_t(st.st_size) > fileCap) {
        reason = FileShelfError { EFBIG }.description();
    } else if (auto bytes = readWholeFile(m_file, fileCap); !bytes) {
        reason = FileShelfError::fromErrno(errno).description();
    } else if (decoded = decode(*bytes); !decoded) {
        reason = QString::fromUtf8(undecodable);
    }
    if (!decoded) {
        // m_loaded is not set on this path, so commit will refuse to replace the file that could
        // not be read. The message is assigned directly, without messageChanged.
        m_message = described("读不到暂存列表：%@", reason);
        return;
    }
    m_items = std::move(*decoded);
    m_loaded = true;
}

// All or nothing: one malformed entry rejects the whole list. Skipping it instead would let the
// next commit write the list back without that entry.
std::optional<std::vector<FileShelfItem>> FileShelfStore::decode(const std::string& bytes)
{
    auto document = records::parseJson(bytes);
    if (!document || !document->is_array())
        return std::nullopt;
    std::vector<FileShelfItem> items;
    items.reserve(document->size());
    for (const auto& object : *document) {
        if (!object.is_object())
            return std::nullopt;
        std::string id, name, bookmark;
        double added = 0;
        bool pinned = false;
        if (!records::readRequired(object, "id", id) || !records::readRequired(object, "name", name)
            || !records::readRequired(object, "bookmark", bookmark) || !records::readRequired(object, "added", added)
            || !records::readRequired(object, "pinned", pinned))
            return std::nullopt;
        auto uuid = uuidFrom(id);
        if (!uuid || !std::isfinite(added))
            return std::nullopt;
        // With the abort option a stray character makes the decoding fail; by default Qt would
        // skip it and yield a damaged bookmark.
        auto data = QByteArray::fromBase64Encoding(QByteArray::fromStdString(bookmark), QByteArray::AbortOnBase64DecodingErrors);
        if (!data)
            return std::nullopt;
        items.push_back(FileShelfItem { *uuid, QString::fromStdString(name), data.decoded.toStdString(),
            WidgetStore::wallFromJson(added), pinned });
    }
    return items;
}

std::string FileShelfStore::encode(const std::vector<FileShelfItem>& items)
{
    records::Json list = records::Json::array();
    for (const auto& item : items) {
        records::Json object;
        object["id"] = item.id.toString(QUuid::WithoutBraces).toUpper().toStdString();
        object["name"] = item.name.toStdString();
        // The bookmark is raw bytes, which a JSON string cannot carry as they are, hence base64.
        object["bookmark"] = QByteArray::fromStdString(item.bookmark).toBase64().toStdString();
        object["added"] = WidgetStore::wallToJson(item.added);
        object["pinned"] = item.pinned;
        list.push_back(std::move(object));
    }
    return records::encodeCompact(list);
}

void FileShelfStore::setMessage(const std::optional<QString>& message)
{
    if (m_message == message)
        return;
    m_message = message;
    emit messageChanged();
}

void FileShelfStore::setCanUndo(bool value)
{
    // exchange stores the new value and returns the old one, so the signal goes out just when the
    // value flips, not when the undo timer is merely restarted.
    if (std::exchange(m_canUndo, value) != value)
        emit canUndoChanged(value);
}

// Saves the list, then adopts it. False means that nothing was adopted and the message says why.
// An unchanged list returns true without touching the file, the message or the observers.
bool FileShelfStore::commit(const std::vector<FileShelfItem>& items)
{
    if (!m_loaded) {
        setMessage(L(QStringLiteral("暂存列表无法读取，原记录已保留。")));
        return false;
    }
    if (items == m_items)
        return true;
    std::string folder = m_file.substr(0, m_file.find_last_of('/'));
    // Cleared so that a value left over from an earlier call is not reported as the cause of this
    // failure.
    errno = 0;
    int failure = 0;
    if (!makeFolders(folder)) {
        // A plain file where the folder belongs leaves errno untouched.
        failure = errno != 0 && errno != EEXIST ? errno : ENOTDIR;
    } else if (errno = 0; !writeFileAtomically(m_file, encode(items))) {
        failure = errno != 0 ? errno : EIO;
    }
    if (failure != 0) {
        setMessage(described("无法保存暂存列表：%@", FileShelfError { failure }.description()));
        return false;
    }
    // Replaced before the signal and the post, so observers that read the store see the saved
    // list. This invalidates iterators and references into m_items that callers still hold.
    m_items = items;
    emit itemsChanged();
    setMessage(std::nullopt);
    if (m_env.post)
        m_env.post(*this);
    return true;
}

// The path used to compare entries. A bookmark that no longer resolves gives nullopt, and its
// error is dropped because callers treat that entry as having no path to match.
std::optional<std::string> FileShelfStore::resolvedPath(const FileShelfItem& item)
{
    FileShelfError ignored;
    auto resolved = ShelfBookmark::resolve(item.bookmark, ignored);
    if (!resolved)
        return std::nullopt;
    return ShelfPaths::standardized(resolved->path);
}

// Adds a batch as a whole: one file that cannot be reached or bookmarked stops it before commit,
// and the list stays as it was. URLs without a local path and files already listed are skipped
// without failing, so on a loaded store a batch of nothing but duplicates returns true.
bool FileShelfStore::add(const std::vector<QUrl>& urls, double now)
{
    std::vector<FileShelfItem> next = m_items;
    std::vector<std::string> known;
    known.reserve(m_items.size() + urls.size());
    for (const auto& item : m_items) {
        if (auto path = resolvedPath(item))
            known.push_back(std::move(*path));
    }
    for (const auto& url : urls) {
        auto local = ShelfPaths::localPath(url);
        if (!local)
            continue;
        std::string path = ShelfPaths::standardized(*local);
        if (std::find(known.begin(), known.end(), path) != known.end())
            continue;
        // Remembered at once, so the same file given twice in one batch is added once.
        known.push_back(path);
        FileShelfError error;
        std::optional<std::string> bookmark;
        if (ShelfBookmark::reachable(path, error))
            bookmark = ShelfBookmark::make(path, error);
        if (!bookmark) {
            setMessage(described("无法暂存文件：%@", error.description()));
            return false;
        }
        // Newest first: adding A then B to a list holding C gives B, A, C.
        next.insert(next.begin(),
            FileShelfItem { QUuid::createUuid(), ShelfPaths::displayName(path), std::move(*bookmark), now, false });
    }
    return commit(next);
}

bool FileShelfStore::remove(const QUuid& id, bool allowUndo)
{
    auto found = std::find_if(m_items.begin(), m_items.end(), [&](const FileShelfItem& item) { return item.id == id; });
    if (found == m_items.end())
        return false;
    std::size_t index = std::size_t(found - m_items.begin());
    // Copied before commit, which replaces m_items and would leave the iterator dangling.
    FileShelfItem removed = *found;
    std::vector<FileShelfItem> next = m_items;
    next.erase(next.begin() + std::ptrdiff_t(index));
    if (!commit(next))
        return false;
    if (allowUndo) {
        // Recorded after the save succeeded. It overwrites an earlier record, so one removal at a
        // time can be undone, and starting the timer again gives the new one its full lifetime.
        m_undo = Undo { std::move(removed), index, m_env.now() + undoLifetime };
        setCanUndo(true);
        m_undoTimer->start(static_cast<int>(undoLifetime * 1000));
    }
    return true;
}

void FileShelfStore::undoRemoval()
{
    // The clock is checked as well as the timer, because the timer may fire late; at the exact
    // expiration time the undo is already refused.
    if (!m_undo || !(m_env.now() < m_undo->expiration)) {
        clearUndo();
        return;
    }
    const FileShelfItem& removed = m_undo->item;
    bool present = false;
    // Compared by path first, since the same file may have been added again under a new id. The id
    // decides when the removed bookmark no longer resolves.
    if (auto path = resolvedPath(removed)) {
        present = std::any_of(m_items.begin(), m_items.end(), [&](const FileShelfItem& item) {
            auto other = resolvedPath(item);
            return other && *other == *path;
        });
    } else {
        present = std::any_of(
            m_items.begin(), m_items.end(), [&](const FileShelfItem& item) { return item.id == removed.id; });
    }
    if (present) {
        clearUndo();
        return;
    }
    std::vector<FileShelfItem> next = m_items;
    // The list may have shrunk since the removal: an item taken from index 4 goes to the end,
    // index 2, when two items are left.
    std::size_t index = std::min(m_undo->index, next.size());
    next.insert(next.begin() + std::ptrdiff_t(index), removed);
    // If the save fails the undo record stays, so the user can try again until it expires.
    if (commit(next))
        clearUndo();
}

void FileShelfStore::clearUndo()
{
    m_undoTimer->stop();
    m_undo.reset();
    setCanUndo(false);
}

void FileShelfStore::togglePin(const QUuid& id)
{
    std::vector<FileShelfItem> next = m_items;
    auto found = std::find_if(next.begin(), next.end(), [&](const FileShelfItem& item) { return item.id == id; });
    if (found == next.end())
        return;
    found->pinned = !found->pinned;
    commit(next);
}

// Drops unpinned items that have reached the retention age; a retention without an age keeps
// everything. With an age of 3600 and now at 10000 the cutoff is 6400: an item added at 6400 goes,
// one added at 6401 stays.
void FileShelfStore::clean(FileShelfRetention retention, double now)
{
    auto age = FileShelfRetentions::age(retention);
    if (!age)
        return;
    const double cutoff = now - *age;
    std::vector<FileShelfItem> kept;
    kept.reserve(m_items.size());
    for (const auto& item : m_items) {
        if (item.pinned || item.added > cutoff)
            kept.push_back(item);
    }
    // Checked here too, because commit on an unloaded store would set its error message even when
    // there is nothing to clean.
    if (kept != m_items)
        commit(kept);
}

// Resolves the item to a file that can be reached now; on nullptr, error holds the reason. A stale
// bookmark is renewed and saved on the way.
std::shared_ptr<FileShelfURLAccess> FileShelfStore::accessURL(const FileShelfItem& item, FileShelfError& error)
{
    auto resolved = ShelfBookmark::resolve(item.bookmark, error);
    if (!resolved)
        return nullptr;
    auto access = std::make_shared<FileShelfURLAccess>(
        FileShelfURLAccess { ShelfPaths::fileUrl(resolved->path), resolved->path, false });
    if (!ShelfBookmark::reachable(resolved->path, error))
        return nullptr;
    if (resolved->stale) {
        auto found = std::find_if(
            m_items.begin(), m_items.end(), [&](const FileShelfItem& current) { return current.id == item.id; });
        // The item may be a copy whose entry has since left the list. Then there is nothing to
        // renew, and access is still granted.
        if (found != m_items.end()) {
            auto renewed = ShelfBookmark::make(resolved->path, error);
            if (!renewed)
                return nullptr;
            std::vector<FileShelfItem> next = m_items;
            auto& entry = next[std::size_t(found - m_items.begin())];
            entry.bookmark = std::move(*renewed);
            entry.name = ShelfPaths::displayName(resolved->path);
            // The result is ignored on purpose of access: the file was reached, so a failed save
            // just leaves the old bookmark in the list and a message.
            commit(next);
        }
    }
    return access;
}
