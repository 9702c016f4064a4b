#include "shelf/ShelfFiles.h"

#include "records/Utf8.h"

#include <QByteArray>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

QString FileShelfError::description() const
{
    return QString::fromLocal8Bit(std::strerror(code));
}

FileShelfError FileShelfError::fromErrno(int code)
{
    return FileShelfError { code != 0 ? code : EIO };
}

namespace ShelfPaths {

std::optional<std::string> localPath(const QUrl& url)
{
    if (!url.isValid() || url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
    std::string path = QByteArray::fromPercentEncoding(encoded).toStdString();
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos)
        return std::nullopt;
    return path;
}

QUrl fileUrl(const std::string& path)
{
    QByteArray encoded = QByteArray::fromStdString(path).toPercentEncoding("/");
    return QUrl::fromEncoded("file://" + encoded, QUrl::StrictMode);
}

std::string standardized(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    if (parts.empty())
        return "/";
    std::string out;
    for (const auto& part : parts)
        out += "/" + part;
    return out;
}

std::string lastComponent(const std::string& path)
{
    std::string clean = standardized(path);
    if (clean == "/")
        return clean;
    return clean.substr(clean.find_last_of('/') + 1);
}

QString displayName(const std::string& path)
{
    return QString::fromStdString(utf8::sanitize(lastComponent(path)));
}

}

namespace ShelfBookmark {

namespace {

void putNumber(std::string& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::uint64_t takeNumber(const std::string& in, std::size_t at, int bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= std::uint64_t(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return value;
}

struct Decoded {
    std::string path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

std::optional<Decoded> decode(const std::string& bookmark)
{
    // version, 4-byte length, path, 8-byte device, 8-byte inode
    if (bookmark.size() < 1 + 4 + 16 || static_cast<std::uint8_t>(bookmark[0]) != version)
        return std::nullopt;
    std::uint64_t length = takeNumber(bookmark, 1, 4);
    if (bookmark.size() != 1 + 4 + length + 16)
        return std::nullopt;
    Decoded decoded;
    decoded.path = bookmark.substr(5, length);
    decoded.device = takeNumber(bookmark, 5 + length, 8);
    decoded.inode = takeNumber(bookmark, 5 + length + 8, 8);
    if (decoded.path.empty() || decoded.path.front() != '/' || decoded.path.find('\0') != std::string::npos)
        return std::nullopt;
    return decoded;
}

bool sameFile(const struct stat& st, const Decoded& decoded)
{
    return std::uint64_t(st.st_dev) == decoded.device && std::uint64_t(st.st_ino) == decoded.inode;
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The entry of `folder` that is the same file, found within the first `searchLimit` entries.
std::optional<std::string> findInFolder(const std::string& folder, const Decoded& decoded)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
    if (!dir) {
        ::close(fd);
        return std::nullopt;
    }
    int seen = 0;
    while (struct dirent* entry = ::readdir(dir.get())) {
        if (++seen > searchLimit)
            break;
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // The inode in the entry spares a stat for every other file; the stat confirms the device and
        // follows a link, as the reference was made.
        if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN && std::uint64_t(entry->d_ino) != decoded.inode)
            continue;
        struct stat st { };
        if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, 0) == 0 && sameFile(st, decoded))
            return folder == "/" ? "/" + name : folder + "/" + name;
    }
    return std::nullopt;
}

}

std::optional<std::string> make(const std::string& path, FileShelfError& error)
{
    struct stat st { };
    if (path.empty() || path.find('\0') != std::string::npos) {
        error = FileShelfError { ENOENT };
        return std::nullopt;
    }
    if (::stat(path.c_str(), &st) != 0) {
        error = FileShelfError::fromErrno(errno);
        return std::nullopt;
    }
    std::string out;
    out.push_back(static_cast<char>(version));
    putNumber(out, path.size(), 4);
    out += path;
    putNumber(out, std::uint64_t(st.st_dev), 8);
    putNumber(out, std::uint64_t(st.st_ino), 8);
    return out;
}

std::optional<Resolved> resolve(const std::string& bookmark, FileShelfError& error)
{
    auto decoded = decode(bookmark);
    if (!decoded) {
        error = FileShelfError { EINVAL };
        return std::nullopt;
    }
    struct stat st { };
    int statError = 0;
    if (::stat(decoded->path.c_str(), &st) == 0) {
        if (sameFile(st, *decoded))
            return Resolved { decoded->path, false };
        // Another file took the name; the shelved one may have been renamed beside it.
        statError = ENOENT;
    } else {
        statError = errno;
    }
    std::string folder = decoded->path.substr(0, decoded->path.find_last_of('/'));
    if (folder.empty())
        folder = "/";
    if (auto found = findInFolder(folder, *decoded))
        return Resolved { *found, true };
    error = FileShelfError::fromErrno(statError);
    return std::nullopt;
}

bool reachable(const std::string& path, FileShelfError& error)
{
    struct stat st { };
    if (::stat(path.c_str(), &st) == 0)
        return true;
    error = FileShelfError::fromErrno(errno);
    return false;
}

}
