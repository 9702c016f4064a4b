#pragma once

#include <string>
#include <string_view>

// The developer-mode event log, "events.log" in the self-test folder: each message handed in, followed
// by a line feed, appended as it is (no stamp, no prefix, never truncated). The file is opened for each
// line and closed again; every line goes out in one append, so two islands' lines never mix. Failures
// are swallowed: the line is lost and the island carries on. Main thread only.
class EventLog {
public:
    explicit EventLog(std::string folder);

    const std::string& file() const { return m_file; }

    void append(std::string_view message);

    // Appends bytes to a file in one write, creating it 0600. Never follows a link in the file's place
    // and never writes into a FIFO or a device; whether all bytes went out.
    static bool appendTo(const std::string& path, std::string_view bytes);

private:
    std::string m_folder;
    std::string m_file;
    std::string m_line;
};
