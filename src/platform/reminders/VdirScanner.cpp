/*
 * Turns a folder of ".ics" files into parsed to-dos and remembers each file's metadata between
 * scans. scan() lists the names and compares what the file system says of each with m_cache. Only
 * a new or changed file is opened, read, hashed and parsed. A file at fault itself lands in
 * `unreadable` and the scan goes on, while a failing system call mostly ends it with no result.
 * currentStamp() reads a single file through the same helpers, so its stamp can be compared with
 * one from a scan.
 */
#include "platform/reminders/VdirScanner.h"

#include "records/JsonFile.h"
#include "records/UniqueFd.h"

#include <QCryptographicHash>
#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

std::int64_t nanoseconds(const timespec& t)
{
    // Widened before multiplying, so a narrower time_t cannot overflow: 2 s and 5 ns give
    // 2'000'000'005.
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Every visible "*.ics" name, sorted; nothing when the folder cannot be listed.
std::optional<std::vector<std::string>> listNames(int folderFd)
{
    // closedir() closes the descriptor it was given, so it gets a copy and the caller can go on
    // using folderFd. Both share one read position, which is at the start because scan() has just
    // opened the folder.
    int listFd = ::dup(folderFd);
    if (listFd < 0)
        return std::nullopt;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (;;) {
        // readdir() returns null both at the end and on failure; only errno tells them apart, so
        // it is cleared before each call.
        errno = 0;
        dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        std::string name = entry->d_name;
        if (VdirScanner::isItemName(name))
            names.push_back(std::move(name));
    }
    // Saved first, since closedir() may change errno.
    int error = errno;
    ::closedir(dir);
    // A partial list would make the files missing from it look deleted.
    if (error != 0)
        return std::nullopt;
    std::sort(names.begin(), names.end());
    return names;
}

// The file's bytes, up to one more than `cap` so an oversized file shows. Sized from what fstat said,
// since reserving the cap for every small file would cost more than reading it.
std::optional<std::string> readCapped(int fd, std::int64_t sizeHint)
{
    std::size_t cap = static_cast<std::size_t>(VdirScanner::maxItemBytes);
    // One byte more than expected proves the end was reached: a hint of 300 asks for 301, and
    // getting 300 means nothing was added. A hint above the cap asks for cap + 1.
    std::size_t first = std::min<std::size_t>(static_cast<std::size_t>(std::max<std::int64_t>(sizeHint, 0)), cap) + 1;
    auto bytes = readAt(fd, 0, first);
    if (!bytes || bytes->size() < first)
        return bytes;
    // It grew since the fstat: read on to the cap.
    auto rest = readAt(fd, bytes->size(), cap + 1 - bytes->size());
    if (!rest)
        return std::nullopt;
    // At most cap + 1 bytes together: after 301, the second read asks for 1048276.
    return *bytes + *rest;
}

}

bool VdirScanner::isItemName(const std::string& name)
{
    // The length test comes first because size() - 4 would wrap around on a shorter name. The
    // match is case-sensitive: "a.ics" passes, while ".ics", ".a.ics" and "a.ICS" do not.
    return name.size() > 4 && name[0] != '.' && name.compare(name.size() - 4, 4, ".ics") == 0;
}

QByteArray sha256Of(std::string_view bytes)
{
    return QCryptographicHash::hash(
        QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())), QCryptographicHash::Sha256);
}

std::optional<VdirScan> VdirScanner::scan(const std::string& folder)
{
    // Entries are keyed by bare file name, so another folder's would lend their UIDs to files that
    // merely share a name.
    if (folder != m_folder) {
        m_cache.clear();
        m_folder = folder;
    }
    UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd.valid())
        return std::nullopt;
    auto names = listNames(folderFd.get());
    if (!names)
        return std::nullopt;

    // Built aside and swapped in at the end: a scan that gives up keeps the old entries, and names
    // no longer present drop out.
    std::map<std::string, Entry> seen;
    VdirScan result;
    for (const std::string& name : *names) {
        auto cached = m_cache.find(name);
        // What the name held when last read whole, so a file broken since still says whose it was.
        std::optional<std::string> lastIdentifier;
        if (cached != m_cache.end())
            lastIdentifier
                = cached->second.item ? cached->second.item->parsed.fields.identifier : cached->second.identifier;
        // Failures are cached too, so a broken file is neither read nor logged again until its
        // metadata changes.
        auto unreadable = [&](const struct stat& st) {
            result.unreadable.push_back({ name, lastIdentifier, S_ISREG(st.st_mode) });
            seen.emplace(name,
                Entry { st.st_dev, st.st_ino, st.st_size, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim),
                    std::nullopt, lastIdentifier });
        };

        struct stat st { };
        // Gone since the listing (another program's rename): not an error of ours.
        if (::fstatat(folderFd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // ctime moves even when a program sets mtime back after a same-size rewrite; the device
        // counts because inode numbers are unique only within one file system.
        if (cached != m_cache.end() && cached->second.device == st.st_dev && cached->second.inode == st.st_ino
            && cached->second.size == st.st_size && cached->second.mtimeNs == nanoseconds(st.st_mtim)
            && cached->second.ctimeNs == nanoseconds(st.st_ctim)) {
            if (cached->second.item)
                result.items.push_back(*cached->second.item);
            else
                result.unreadable.push_back({ name, lastIdentifier, S_ISREG(st.st_mode) });
            seen.insert(*cached);
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            unreadable(st);
            continue;
        }
        if (st.st_size > maxItemBytes) {
            qWarning(
                "reminders: %s is larger than %lld bytes; skipped", name.c_str(), static_cast<long long>(maxItemBytes));
            unreadable(st);
            continue;
        }

        // O_NONBLOCK keeps the open from waiting for a writer if the name has become a FIFO;
        // O_NOFOLLOW makes a link fail with ELOOP.
        UniqueFd fd(::openat(folderFd.get(), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.valid()) {
            if (errno == ENOENT)
                continue;
            // Swapped for a link or a socket since the fstatat.
            if (errno == ELOOP || errno == ENXIO) {
                unreadable(st);
                continue;
            }
            return std::nullopt;
        }
        // Replaces what fstatat said with the facts of the file really opened. It runs before the
        // read, so a later write moves the times past the cached ones and the next scan reads
        // again.
        if (::fstat(fd.get(), &st) != 0)
            return std::nullopt;
        if (!S_ISREG(st.st_mode) || st.st_size > maxItemBytes) {
            unreadable(st);
            continue;
        }
        auto bytes = readCapped(fd.get(), st.st_size);
        if (!bytes)
            return std::nullopt;
        if (bytes->size() > static_cast<std::size_t>(maxItemBytes)) {
            qWarning(
                "reminders: %s is larger than %lld bytes; skipped", name.c_str(), static_cast<long long>(maxItemBytes));
            unreadable(st);
            continue;
        }
        std::string why;
        auto parsed = VtodoCodec::parse(*bytes, &why);
        if (!parsed) {
            qWarning("reminders: %s skipped: %s", name.c_str(), why.c_str());
            unreadable(st);
            continue;
        }
        // The size is that of the bytes hashed, not st_size, since the file may have grown in
        // between; currentStamp() counts the same way.
        FileStamp stamp { st.st_ino, static_cast<std::int64_t>(bytes->size()), nanoseconds(st.st_mtim),
            sha256Of(*bytes) };
        // Copied before `parsed` is moved into the item below.
        std::string identifier = parsed->fields.identifier;
        VdirItem item { name, std::move(stamp), st.st_mode, std::make_shared<const std::string>(std::move(*bytes)),
            std::move(*parsed) };
        result.items.push_back(item);
        seen.emplace(name,
            Entry { st.st_dev, st.st_ino, st.st_size, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim), std::move(item),
                std::move(identifier) });
    }
    m_cache = std::move(seen);
    return result;
}

std::optional<FileStamp> currentStamp(const std::string& path, mode_t* mode)
{
    struct stat st { };
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > VdirScanner::maxItemBytes)
        return std::nullopt;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    auto bytes = readCapped(fd.get(), st.st_size);
    if (!bytes || bytes->size() > static_cast<std::size_t>(VdirScanner::maxItemBytes))
        return std::nullopt;
    // Set only on success; otherwise the caller's value stays as it was.
    if (mode)
        *mode = st.st_mode;
    return FileStamp { st.st_ino, static_cast<std::int64_t>(bytes->size()), nanoseconds(st.st_mtim), sha256Of(*bytes) };
}
