#include "foundation/InputLog.h"

#include "records/SessionPaths.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

InputLogPlace::InputLogPlace(std::string home)
    : m_home(std::move(home))
{
}

InputLogPlace& InputLogPlace::shared()
{
    static InputLogPlace place(SessionPaths::home());
    return place;
}

const std::optional<std::string>& InputLogPlace::file()
{
    if (m_decided)
        return m_file;
    m_decided = true;
    std::string folder = m_home + "/bright-moor/selftest";
    struct stat st { };
    if (::stat(folder.c_str(), &st) != 0)
        return m_file;
    // The lines show what the user typed and clicked: keep the folder to its owner.
    if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
        ::chmod(folder.c_str(), st.st_mode & 0700);
    m_file = folder + "/input.log";
    return m_file;
}

InputLog::InputLog(InputLogPlace& place, Clock clock)
    : m_place(place)
    , m_clock(std::move(clock))
{
}

InputLog::~InputLog()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::string InputLog::stamp(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    auto sinceEpoch = time.time_since_epoch();
    auto secs = duration_cast<seconds>(sinceEpoch);
    auto millis = duration_cast<milliseconds>(sinceEpoch - secs).count();
    if (millis < 0) {
        millis += 1000;
        secs -= seconds(1);
    }
    std::time_t t = static_cast<std::time_t>(secs.count());
    std::tm local {};
    ::localtime_r(&t, &local);
    char text[16];
    std::snprintf(
        text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis));
    return text;
}

bool InputLog::open(const std::string& path)
{
    // O_APPEND moves to the end and writes in one step, which is what keeps two islands' lines whole.
    // O_NONBLOCK: a FIFO in the log's place would otherwise hold the first line, and with it the start,
    // until something reads it; without a reader the open fails, with one the check below refuses it.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return false;
    struct stat st { };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    if ((st.st_mode & 077) != 0 && st.st_uid == ::geteuid())
        ::fchmod(fd, 0600);
    m_fd = fd;
    return true;
}

void InputLog::log(std::string_view text)
{
    const auto& path = m_place.file();
    if (!path)
        return;
    if (m_fd < 0 && !open(*path))
        return;

    std::string line = stamp(m_clock());
    line.reserve(line.size() + text.size() + 2);
    line.push_back(' ');
    // Callers pass outside text (a refused link, a notice's app); a line break in it must not start a
    // line of its own.
    for (char c : text) {
        if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else
            line.push_back(c);
    }
    line.push_back('\n');
    // One write call per line; a short write of a regular file only happens when the disk is full.
    ssize_t written;
    do {
        written = ::write(m_fd, line.data(), line.size());
    } while (written < 0 && errno == EINTR);

    ++m_writes;
    if (m_writes % checkEvery == 0) {
        off_t offset = ::lseek(m_fd, 0, SEEK_CUR);
        if (offset > sizeLimit)
            (void)::ftruncate(m_fd, 0);
    }
}
