#include "devtools/EventLog.h"

#include "records/JsonFile.h"
#include "records/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>

EventLog::EventLog(std::string folder)
    : m_folder(std::move(folder))
    , m_file(m_folder + "/events.log")
{
}

void EventLog::append(std::string_view message)
{
    makeFolders(m_folder);
    m_line.assign(message);
    m_line.push_back('\n');
    appendTo(m_file, m_line);
}

bool EventLog::appendTo(const std::string& path, std::string_view bytes)
{
    // O_APPEND moves to the end and writes in one step. O_NONBLOCK: a FIFO planted in the file's place
    // would otherwise hold the island until something reads it; the check below refuses it anyway.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    if (!fd.valid())
        return false;
    struct stat st { };
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return writeAll(fd.get(), bytes);
}
