#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Where the diagnostic input log goes: "input.log" in "bright-moor/selftest" under the home folder. The
// place is decided once, at the first question, and only when that folder exists then; the log never
// creates it, so a user who did not ask for the log pays one check per line and gets no file.
class InputLogPlace {
public:
    explicit InputLogPlace(std::string home);

    // The process-wide place, under the user's home folder.
    static InputLogPlace& shared();

    // The log file, or nothing when the log is off for the life of this place.
    const std::optional<std::string>& file();

private:
    std::string m_home;
    bool m_decided = false;
    std::optional<std::string> m_file;
};

// One island's writer of the input log: one line per call, "HH:mm:ss.SSS <text>". Each island has its
// own writer on the same file; every line goes out in one append, so lines of several writers never mix.
// The file is emptied when a 100th line finds it past 512 KiB. Failures are silent: the log is a
// developer's aid, and no caller could do anything about them. Main thread only.
class InputLog {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    static constexpr long long sizeLimit = 524288;
    static constexpr int checkEvery = 100;

    explicit InputLog(InputLogPlace& place = InputLogPlace::shared(), Clock clock = std::chrono::system_clock::now);
    ~InputLog();
    InputLog(const InputLog&) = delete;
    InputLog& operator=(const InputLog&) = delete;

    void log(std::string_view text);

    int writes() const { return m_writes; }

    // "HH:mm:ss.SSS" in the local time zone; the digits never depend on the locale.
    static std::string stamp(std::chrono::system_clock::time_point time);

private:
    bool open(const std::string& path);

    InputLogPlace& m_place;
    Clock m_clock;
    int m_fd = -1;
    int m_writes = 0;
};
