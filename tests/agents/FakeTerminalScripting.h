#pragma once

#include "agents/TerminalScripting.h"

#include <mutex>
#include <string>
#include <vector>

// For tests: answers what it was told and records each call as one line, e.g.
// "tab /dev/pts/3 %1 /tmp/sock", "window 9", "iterm /dev/pts/2", "list".
class FakeTerminalScripting : public TerminalScripting {
public:
    Result tabAnswer { 0, "tab\n", {} };
    Result windowAnswer { 0, "window", {} };
    Result itermAnswer { 0, "session", {} };
    Result listAnswer { 0, {}, {} };

    Result selectTab(const std::string& tty, const std::optional<TmuxTarget>& tmux) override
    {
        std::string call = "tab " + tty;
        if (tmux)
            call += " " + tmux->pane + " " + tmux->socket.value_or("-");
        return record(call, tabAnswer);
    }
    Result selectWindow(std::uint32_t window) override
    {
        return record("window " + std::to_string(window), windowAnswer);
    }
    Result selectITermSession(const std::string& tty) override { return record("iterm " + tty, itermAnswer); }
    Result listTabs() override { return record("list", listAnswer); }

    std::vector<std::string> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    Result record(const std::string& call, const Result& answer)
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(call);
        return answer;
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
};
