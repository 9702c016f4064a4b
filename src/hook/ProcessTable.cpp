#include "hook/ProcessTable.h"

#include "records/JsonFile.h"
#include "records/Utf8.h"

#include <array>
#include <cstdlib>
#include <dirent.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

namespace {

// The kernel writes tty_nr with the major in bits 8-19 and the minor split over bits 0-7 and 20-31.
unsigned ttyMajor(std::uint32_t dev)
{
    return (dev >> 8) & 0xfff;
}
unsigned ttyMinor(std::uint32_t dev)
{
    return (dev & 0xff) | ((dev >> 12) & 0xfff00);
}

// Pseudo-terminal slaves: majors 136-143, each holding 256 of them in the classic numbering.
constexpr unsigned firstPtsMajor = 136;
constexpr unsigned lastPtsMajor = 143;

std::optional<long long> parseInteger(std::string_view field)
{
    if (field.empty() || field.size() > 20)
        return std::nullopt;
    std::string copy(field);
    char* end = nullptr;
    long long value = std::strtoll(copy.c_str(), &end, 10);
    if (!end || *end != '\0')
        return std::nullopt;
    return value;
}

// The character device numbered major:minor directly inside `folder`, named with `prefix`. Folders
// met on the way are listed in `subfolders` when it is given; links are never followed.
std::optional<std::string> findCharDevice(const std::string& folder, const std::string& prefix, unsigned major,
    unsigned minor, std::vector<std::string>* subfolders)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st { };
        if (::lstat((folder + "/" + name).c_str(), &st) != 0)
            continue;
        if (S_ISCHR(st.st_mode) && ::major(st.st_rdev) == major && ::minor(st.st_rdev) == minor) {
            found = utf8::sanitize(prefix + name);
            break;
        }
        if (S_ISDIR(st.st_mode) && subfolders)
            subfolders->push_back(name);
    }
    ::closedir(dir);
    return found;
}

}

ProcessTable::ProcessTable(std::string procRoot, std::string devRoot)
    : m_procRoot(std::move(procRoot))
    , m_devRoot(std::move(devRoot))
{
}

bool ProcessTable::isWrapper(const std::string& name)
{
    static constexpr std::array<std::string_view, 8> shells { "sh", "bash", "zsh", "dash", "fish", "env", "login",
        "timeout" };
    for (auto shell : shells) {
        if (name == shell)
            return true;
    }
    return false;
}

std::optional<Proc> ProcessTable::proc(std::int32_t pid) const
{
    auto bytes = readWholeFile(m_procRoot + "/" + std::to_string(pid) + "/stat");
    if (!bytes)
        return std::nullopt;
    std::string_view stat = *bytes;
    // The name sits between the first "(" and the last ")" and may itself hold spaces and parentheses.
    auto open = stat.find('(');
    auto close = stat.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    Proc p;
    p.pid = pid;
    p.name = utf8::sanitize(stat.substr(open + 1, close - open - 1));

    // After the name: state ppid pgrp session tty_nr ...
    std::vector<std::string_view> fields;
    std::string_view rest = stat.substr(close + 1);
    while (fields.size() < 5) {
        auto start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos)
            break;
        rest.remove_prefix(start);
        auto end = rest.find(' ');
        fields.push_back(rest.substr(0, end));
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end);
    }
    if (fields.size() < 5)
        return std::nullopt;
    auto ppid = parseInteger(fields[1]);
    auto tty = parseInteger(fields[4]);
    if (!ppid || !tty)
        return std::nullopt;
    p.ppid = static_cast<std::int32_t>(*ppid);
    // Linux writes 0 for a process without a controlling terminal.
    p.tdev = *tty == 0 ? -1 : static_cast<std::int32_t>(*tty);
    return p;
}

std::optional<Proc> ProcessTable::findAgent(std::int32_t parentPid) const
{
    std::int32_t pid = parentPid;
    for (int step = 0; step < 10; ++step) {
        if (pid <= 1)
            return std::nullopt;
        auto p = proc(pid);
        if (!p)
            return std::nullopt;
        if (!isWrapper(p->name))
            return p;
        pid = p->ppid;
    }
    return std::nullopt;
}

std::optional<std::string> ProcessTable::deviceName(std::int32_t tdev) const
{
    if (tdev == -1)
        return std::nullopt;
    auto dev = static_cast<std::uint32_t>(tdev);
    unsigned major = ttyMajor(dev);
    unsigned minor = ttyMinor(dev);
    if (major >= firstPtsMajor && major <= lastPtsMajor)
        return "pts/" + std::to_string((major - firstPtsMajor) * 256 + minor);

    // Anything else: the character device under /dev with that number, one folder level deep at most.
    std::vector<std::string> subfolders;
    if (auto name = findCharDevice(m_devRoot, "", major, minor, &subfolders))
        return name;
    for (const auto& sub : subfolders) {
        if (auto name = findCharDevice(m_devRoot + "/" + sub, sub + "/", major, minor, nullptr))
            return name;
    }
    return std::nullopt;
}

std::optional<std::string> ProcessTable::terminalPath(const Proc& agent) const
{
    auto name = deviceName(agent.tdev);
    if (!name)
        return std::nullopt;
    return "/dev/" + *name;
}
