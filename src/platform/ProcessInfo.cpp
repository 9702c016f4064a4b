#include "platform/ProcessInfo.h"

#include "records/JsonFile.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace ProcessInfo {

double systemUptime()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

namespace {

// The fields after the command name of /proc/<pid>/stat; the name is in parentheses and may itself hold
// spaces and parentheses, so the split starts after the last ")".
std::optional<std::vector<std::string>> statFields(std::int32_t pid, const std::string& procRoot)
{
    auto text = readWholeFile(procRoot + "/" + std::to_string(pid) + "/stat");
    if (!text)
        return std::nullopt;
    auto close = text->rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::vector<std::string> fields;
    std::string field;
    for (std::size_t i = close + 1; i < text->size(); ++i) {
        char c = (*text)[i];
        if (c == ' ' || c == '\n') {
            if (!field.empty())
                fields.push_back(std::move(field));
            field.clear();
        } else {
            field.push_back(c);
        }
    }
    if (!field.empty())
        fields.push_back(std::move(field));
    return fields;
}

std::optional<double> bootTime(const std::string& procRoot)
{
    auto text = readWholeFile(procRoot + "/stat");
    if (!text)
        return std::nullopt;
    auto pos = text->find("\nbtime ");
    if (pos == std::string::npos)
        return std::nullopt;
    return std::strtod(text->c_str() + pos + 7, nullptr);
}

}

std::vector<std::int32_t> allPids(const std::string& procRoot)
{
    std::vector<std::int32_t> pids;
    DIR* dir = opendir(procRoot.c_str());
    if (!dir)
        return pids;
    while (dirent* e = readdir(dir)) {
        char* end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        if (end && *end == '\0' && pid > 0 && pid <= INT32_MAX)
            pids.push_back(static_cast<std::int32_t>(pid));
    }
    closedir(dir);
    return pids;
}

std::optional<std::string> executablePath(std::int32_t pid, const std::string& procRoot)
{
    std::string link = procRoot + "/" + (pid == 0 ? std::string("self") : std::to_string(pid)) + "/exe";
    char buffer[4096];
    ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0)
        return std::nullopt;
    std::string path(buffer, static_cast<std::size_t>(n));
    constexpr std::string_view deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return path;
}

std::optional<double> launchTime(std::int32_t pid, const std::string& procRoot)
{
    auto fields = statFields(pid, procRoot);
    auto boot = bootTime(procRoot);
    // starttime is field 22 of the whole line, the 20th after the command name.
    if (!fields || fields->size() < 20 || !boot)
        return std::nullopt;
    double ticks = std::strtod((*fields)[19].c_str(), nullptr);
    return *boot + ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

bool isAlive(std::int32_t pid, const std::string& procRoot)
{
    if (pid <= 0)
        return false;
    if (::kill(pid, 0) != 0 && errno != EPERM)
        return false;
    auto fields = statFields(pid, procRoot);
    return !fields || fields->empty() || (*fields)[0] != "Z";
}

std::optional<double> modificationTime(const std::string& path)
{
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
}

}
