#include "platform/PtyHolders.h"

#include "platform/ProcessInfo.h"

#include <algorithm>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace PtyHolders {

namespace {

// The multiplexer opens /dev/ptmx; where devpts is mounted with its own ptmx that path shows instead.
bool isMasterLink(std::string_view target)
{
    return target == "/dev/ptmx" || target == "/dev/pts/ptmx";
}

std::optional<int> fdinfoIndex(int fdinfoFolder, const char* fd)
{
    int file = ::openat(fdinfoFolder, fd, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return std::nullopt;
    char buffer[1024];
    ssize_t n = ::read(file, buffer, sizeof buffer - 1);
    ::close(file);
    if (n <= 0)
        return std::nullopt;
    std::string_view text(buffer, std::size_t(n));
    constexpr std::string_view key = "tty-index:";
    std::size_t at = text.find(key);
    if (at == std::string_view::npos || (at > 0 && text[at - 1] != '\n'))
        return std::nullopt;
    std::size_t start = text.find_first_not_of(" \t", at + key.size());
    if (start == std::string_view::npos)
        return std::nullopt;
    int index = -1;
    auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), index);
    if (error != std::errc() || index < 0)
        return std::nullopt;
    return index;
}

// Calls `found` with each master index the process in `processFolder` holds; stops when it returns
// true.
template <typename F> bool eachMaster(int processFolder, F found)
{
    int fdFolder = ::openat(processFolder, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdFolder < 0)
        return false; // another user's, or gone
    int fdinfoFolder = ::openat(processFolder, "fdinfo", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* fds = ::fdopendir(fdFolder);
    if (!fds) {
        ::close(fdFolder);
        if (fdinfoFolder >= 0)
            ::close(fdinfoFolder);
        return false;
    }
    bool stopped = false;
    char target[64];
    while (!stopped && fdinfoFolder >= 0) {
        const dirent* entry = ::readdir(fds);
        if (!entry)
            break;
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        ssize_t n = ::readlinkat(fdFolder, entry->d_name, target, sizeof target);
        if (n <= 0 || std::size_t(n) >= sizeof target || !isMasterLink(std::string_view(target, std::size_t(n))))
            continue;
        if (auto index = fdinfoIndex(fdinfoFolder, entry->d_name))
            stopped = found(*index);
    }
    ::closedir(fds);
    if (fdinfoFolder >= 0)
        ::close(fdinfoFolder);
    return stopped;
}

int openOwnProcess(int procFolder, const char* name)
{
    int folder = ::openat(procFolder, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return -1;
    struct stat info { };
    if (::fstat(folder, &info) != 0 || info.st_uid != ::getuid()) {
        ::close(folder);
        return -1;
    }
    return folder;
}

// The controlling-terminal number /proc/<pid>/stat gives for /dev/pts/`index`, in the kernel's encoding
// (minor in bits 31-20 and 7-0, major in bits 15-8).
std::uint32_t controllingNumber(int index)
{
    struct stat info { };
    std::string path = "/dev/pts/" + std::to_string(index);
    unsigned major = 136 + unsigned(index) / 256; // the kernel's pty slave majors
    unsigned minor = unsigned(index) % 256;
    if (::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode)) {
        major = ::major(info.st_rdev);
        minor = ::minor(info.st_rdev);
    }
    return (minor & 0xff) | (major << 8) | ((minor & ~0xffu) << 12);
}

// Parents of the processes whose controlling terminal is `tty`: the terminal that opened a tab is
// almost always the parent of the tab's shell. One small read per process, where the full search
// lists every descriptor of every process.
std::vector<std::int32_t> parentsOfSessionsOn(int procFolder, const std::vector<std::int32_t>& pids, std::uint32_t tty)
{
    std::vector<std::int32_t> parents;
    char buffer[512];
    for (std::int32_t pid : pids) {
        std::string name = std::to_string(pid) + "/stat";
        int file = ::openat(procFolder, name.c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0)
            continue;
        ssize_t n = ::read(file, buffer, sizeof buffer - 1);
        ::close(file);
        if (n <= 0)
            continue;
        std::string_view text(buffer, std::size_t(n));
        // The command name in parentheses may hold anything; the fields follow the last ")".
        std::size_t close = text.rfind(')');
        if (close == std::string_view::npos)
            continue;
        // state ppid pgrp session tty_nr
        std::string_view rest = text.substr(close + 1);
        long long fields[5] = {};
        const char* at = rest.data();
        const char* end = rest.data() + rest.size();
        bool read = true;
        for (int i = 0; i < 5 && read; ++i) {
            while (at < end && *at == ' ')
                ++at;
            if (i == 0) {
                while (at < end && *at != ' ')
                    ++at;
                continue;
            }
            auto [next, error] = std::from_chars(at, end, fields[i]);
            read = error == std::errc();
            at = next;
        }
        if (read && std::uint32_t(fields[4]) == tty && fields[1] > 0)
            parents.push_back(std::int32_t(fields[1]));
    }
    std::sort(parents.begin(), parents.end());
    parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
    return parents;
}

}

std::optional<int> ptsIndex(std::string_view tty)
{
    constexpr std::string_view prefix = "/dev/pts/";
    if (!tty.starts_with(prefix))
        return std::nullopt;
    std::string_view digits = tty.substr(prefix.size());
    if (digits.empty() || digits.size() > 9 || (digits.size() > 1 && digits[0] == '0'))
        return std::nullopt;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int index = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), index);
    return index;
}

std::vector<int> masterIndexes(std::int32_t pid, const std::string& procRoot)
{
    std::vector<int> indexes;
    int procFolder = ::open(procRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFolder < 0)
        return indexes;
    int folder = openOwnProcess(procFolder, std::to_string(pid).c_str());
    ::close(procFolder);
    if (folder < 0)
        return indexes;
    eachMaster(folder, [&](int index) {
        indexes.push_back(index);
        return false;
    });
    ::close(folder);
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    return indexes;
}

std::optional<std::int32_t> holder(int index, const std::string& procRoot)
{
    std::vector<std::int32_t> pids = ProcessInfo::allPids(procRoot);
    std::sort(pids.begin(), pids.end());
    int procFolder = ::open(procRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFolder < 0)
        return std::nullopt;
    std::optional<std::int32_t> found;
    for (std::int32_t pid : parentsOfSessionsOn(procFolder, pids, controllingNumber(index))) {
        int folder = openOwnProcess(procFolder, std::to_string(pid).c_str());
        if (folder < 0)
            continue;
        bool holds = eachMaster(folder, [&](int held) { return held == index; });
        ::close(folder);
        if (holds) {
            ::close(procFolder);
            return pid;
        }
    }
    // A terminal that starts its tabs through a helper process, or a tab whose shell has ended.
    for (std::int32_t pid : pids) {
        int folder = openOwnProcess(procFolder, std::to_string(pid).c_str());
        if (folder < 0)
            continue;
        bool holds = eachMaster(folder, [&](int held) { return held == index; });
        ::close(folder);
        if (holds) {
            found = pid;
            break;
        }
    }
    ::close(procFolder);
    return found;
}

}
