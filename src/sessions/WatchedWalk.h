#pragma once

#include "sessions/WorkLogFiles.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace WorkLogFiles {

// A walk kept up between calls. The first call walks the whole tree and asks the kernel (inotify) to
// report every change in each folder it lists; later calls only look again at the files reported
// changed, so a repeated listing of thousands of unchanged files costs no stat per file.
//
// Anything the reports cannot describe exactly (a folder made, removed or renamed, a lost report, the
// root replaced) and every few minutes in any case (a network file system reports only local
// changes) the tree is walked whole again. Without inotify every call is a whole walk. One object
// serves one folder and one rule from one thread at a time.
class WatchedWalk {
public:
    WatchedWalk();
    ~WatchedWalk();
    WatchedWalk(const WatchedWalk&) = delete;
    WatchedWalk& operator=(const WatchedWalk&) = delete;

    // The files `walk(folder, rule, cutOff)` would give, in path order.
    std::vector<LogFile> files(const std::string& folder, const WalkRule& rule, double cutOff);

    // Seconds after a whole walk before the next call walks whole again.
    static constexpr double fullWalkInterval = 300;

    std::uint64_t wholeWalks() const { return m_wholeWalks; }

private:
    void reset();
    void walkWhole(const std::string& folder, const WalkRule& rule);
    bool takeReports(const WalkRule& rule);

    int m_fd = -1;
    bool m_watching = false; // every listed folder is watched and nothing was lost since
    std::string m_folder;
    std::uint64_t m_rootDevice = 0;
    std::uint64_t m_rootInode = 0;
    double m_walkedAt = 0;
    std::uint64_t m_wholeWalks = 0;
    std::unordered_map<int, std::string> m_folders; // by watch descriptor
    std::map<std::string, LogFile> m_files; // every wanted file, whatever its age
};

}
