#include "sessions/WatchedWalk.h"

#include "records/MonotonicClock.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace WorkLogFiles {

namespace {

// What changes a listed file's attributes, and what tells that a watched folder itself went away.
constexpr std::uint32_t watchedEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE
    | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}

WatchedWalk::WatchedWalk() = default;

WatchedWalk::~WatchedWalk()
{
    reset();
}

void WatchedWalk::reset()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_watching = false;
    m_folders.clear();
    m_files.clear();
}

void WatchedWalk::walkWhole(const std::string& folder, const WalkRule& rule)
{
    reset();
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    m_watching = m_fd >= 0;
    WalkRule watched = rule;
    watched.entering = [&](const std::string& path) {
        if (!m_watching)
            return;
        int wd = ::inotify_add_watch(m_fd, path.c_str(), watchedEvents);
        if (wd < 0) {
            // Out of watches, or the folder is not readable: this tree is walked whole each time.
            m_watching = false;
            return;
        }
        m_folders[wd] = path;
    };
    for (auto& file : walk(folder, watched, -HUGE_VAL)) {
        std::string path = file.path;
        m_files.emplace(std::move(path), std::move(file));
    }
    m_walkedAt = monotonicNow();
    ++m_wholeWalks;
}

// Reads every pending report and looks again at the files they name. False when the reports do not
// describe the change exactly and the tree must be walked whole.
bool WatchedWalk::takeReports(const WalkRule& rule)
{
    std::vector<std::string> changed;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break; // EAGAIN: nothing more
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + sizeof(inotify_event);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
            if (event.mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT))
                return false;
            auto folder = m_folders.find(event.wd);
            if (folder == m_folders.end())
                return false;
            std::string_view fileName = event.len ? std::string_view(name, ::strnlen(name, event.len)) : "";
            if (fileName.empty())
                continue; // the folder's own attributes
            if (event.mask & IN_ISDIR) {
                // A folder came, went or was renamed: what lies inside it is not reported.
                if (fileName.front() == '.' || (rule.skipSubagents && fileName == "subagents"))
                    continue;
                if (event.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO))
                    return false;
                continue;
            }
            if (fileName.front() == '.' || !rule.wanted || !rule.wanted(fileName))
                continue;
            changed.push_back(folder->second + "/" + std::string(fileName));
        }
    }
    for (auto& path : changed) {
        struct stat st { };
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            LogFile file = logFile(path, st);
            m_files.insert_or_assign(std::move(path), std::move(file));
        } else {
            // Gone, or no longer a regular file (a link or a FIFO put in its place).
            m_files.erase(path);
        }
    }
    return true;
}

std::vector<LogFile> WatchedWalk::files(const std::string& folder, const WalkRule& rule, double cutOff)
{
    struct stat root { };
    if (::stat(folder.c_str(), &root) != 0 || !S_ISDIR(root.st_mode)) {
        // Nothing to watch; a folder made later is found by the next call.
        reset();
        return {};
    }
    auto device = static_cast<std::uint64_t>(root.st_dev);
    auto inode = static_cast<std::uint64_t>(root.st_ino);
    bool whole = !m_watching || folder != m_folder || device != m_rootDevice || inode != m_rootInode
        || monotonicNow() - m_walkedAt >= fullWalkInterval || !takeReports(rule);
    if (whole) {
        m_folder = folder;
        m_rootDevice = device;
        m_rootInode = inode;
        walkWhole(folder, rule);
    }
    std::vector<LogFile> out;
    out.reserve(m_files.size());
    for (const auto& [path, file] : m_files) {
        if (file.updated >= cutOff)
            out.push_back(file);
    }
    return out;
}

}
