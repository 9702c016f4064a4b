#include "sessions/WorkLogFiles.h"

#include "sessions/OutsideFiles.h"

#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <utility>

namespace WorkLogFiles {

namespace {

double seconds(const struct stat& st)
{
    return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
}

struct Pending {
    std::string folder;
    int depth; // depth of the folder's children
};

}

LogFile logFile(std::string path, const struct stat& st)
{
    return { std::move(path), seconds(st), static_cast<std::uint64_t>(st.st_size),
        static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino) };
}

namespace {

// A wanted entry whose attributes are read later, on a stat thread.
struct Deferred {
    std::size_t folder; // index into the open folders
    std::string path;
    std::size_t nameAt; // where the name begins in `path`
    struct stat st { };
    bool ok = false;
};

// Open folders kept for the stat threads; beyond this many, a folder's entries are read at once.
constexpr std::size_t maxOpenFolders = 256;

}

std::vector<LogFile> walk(const std::string& folder, const WalkRule& rule, double cutOff)
{
    std::vector<LogFile> found;
    bool deferring = rule.statThreads > 1;
    std::vector<DIR*> openFolders;
    std::vector<Deferred> deferred;
    // Depth first, children in listing order, like a directory enumerator.
    std::vector<Pending> stack { { folder, 1 } };
    while (!stack.empty()) {
        Pending current = std::move(stack.back());
        stack.pop_back();
        if (rule.entering)
            rule.entering(current.folder);
        DIR* dir = ::opendir(current.folder.c_str());
        if (!dir)
            continue;
        bool defer = deferring && openFolders.size() < maxOpenFolders;
        bool keptOpen = false;
        std::vector<Pending> subfolders;
        while (dirent* entry = ::readdir(dir)) {
            std::string_view name = entry->d_name;
            if (name.empty() || name.front() == '.')
                continue;
            if (rule.skipSubagents && name == "subagents")
                continue;
            std::string path = current.folder + "/" + std::string(name);
            bool wanted = rule.wanted && rule.wanted(name);
            unsigned char type = entry->d_type;
            // A regular file's attributes can wait for the stat threads; its kind is known already.
            if (defer && wanted && type == DT_REG) {
                if (!keptOpen) {
                    openFolders.push_back(dir);
                    keptOpen = true;
                }
                std::size_t nameAt = path.size() - name.size();
                deferred.push_back({ openFolders.size() - 1, std::move(path), nameAt });
                // Keeps the listing order: what was found before stays before.
                found.push_back({});
                continue;
            }
            struct stat st { };
            if (type == DT_UNKNOWN || wanted) {
                if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
            }
            if (type == DT_DIR) {
                if (current.depth < rule.maxDepth)
                    subfolders.push_back({ path, current.depth + 1 });
                continue;
            }
            if (type == DT_REG && wanted && seconds(st) >= cutOff)
                found.push_back(logFile(std::move(path), st));
        }
        if (!keptOpen)
            ::closedir(dir);
        for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it)
            stack.push_back(std::move(*it));
    }
    if (!deferring)
        return found;

    std::atomic<std::size_t> next { 0 };
    auto work = [&] {
        for (std::size_t i = next++; i < deferred.size(); i = next++) {
            Deferred& d = deferred[i];
            d.ok
                = ::fstatat(::dirfd(openFolders[d.folder]), d.path.c_str() + d.nameAt, &d.st, AT_SYMLINK_NOFOLLOW) == 0;
        }
    };
    // A thread costs about as much as a few dozen stats.
    std::size_t threads = std::min<std::size_t>(rule.statThreads, deferred.size() / 64 + 1);
    std::vector<std::thread> pool;
    for (std::size_t i = 1; i < threads; ++i)
        pool.emplace_back(work);
    work();
    for (auto& thread : pool)
        thread.join();
    for (DIR* dir : openFolders)
        ::closedir(dir);

    // Fill the places held in listing order; entries that changed kind or went away drop out.
    std::vector<LogFile> ordered;
    ordered.reserve(found.size());
    std::size_t d = 0;
    for (auto& file : found) {
        if (!file.path.empty()) {
            ordered.push_back(std::move(file));
            continue;
        }
        Deferred& entry = deferred[d++];
        if (entry.ok && S_ISREG(entry.st.st_mode) && seconds(entry.st) >= cutOff)
            ordered.push_back(logFile(std::move(entry.path), entry.st));
    }
    return ordered;
}

std::optional<double> modificationTime(const std::string& path)
{
    struct stat st { };
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return seconds(st);
}

std::optional<std::string> tailText(const std::string& path, std::size_t bytes)
{
    // One byte more than asked tells whether the window begins at the start of a line.
    auto tail = readFileTail(path, bytes + 1);
    if (!tail)
        return std::nullopt;
    std::string_view window = tail->bytes;
    if (window.size() <= bytes)
        return windowText(window, WindowStart::atFileStart, LonePartialLine::drop);
    WindowStart start = window.front() == '\n' ? WindowStart::atLine : WindowStart::insideLine;
    window.remove_prefix(1);
    return windowText(window, start, LonePartialLine::drop);
}

std::optional<std::string> headText(const std::string& path, std::size_t bytes)
{
    auto head = readFileHead(path, bytes);
    if (!head)
        return std::nullopt;
    return windowText(*head, WindowStart::atFileStart, LonePartialLine::drop);
}

std::string stem(std::string_view fileName)
{
    auto dot = fileName.rfind('.');
    return std::string(dot == std::string_view::npos || dot == 0 ? fileName : fileName.substr(0, dot));
}

}
