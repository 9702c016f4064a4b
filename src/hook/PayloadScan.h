#pragma once

#include <cstddef>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

// A JSON document read from a stream without holding it: an event too large to parse whole (a Write of
// a big file) still names its event, session, tool and permission mode, and those are all the approval
// gate needs. The scan checks the document's grammar throughout and keeps only short texts: those of
// the top-level object and of its tool input. Every other member of the tool input (a long text, an
// array of edits, a number) stays as null, so that a text the agent sent but the scan did not keep is
// never taken for one it did not send, or for an empty one.
namespace PayloadScan {

// Texts longer than this (as written, escapes included) are checked and dropped.
inline constexpr std::size_t keptTextBytes = 64 * 1024;

// Bytes already read, then the rest of a descriptor (or nothing more when `fd` is negative).
class Source {
public:
    Source(std::string prefix, int fd, std::function<bool()> stop = {});

    // The next byte, or -1 at the end of the input or on a read error.
    int peek()
    {
        if (m_pos == m_end && !refill())
            return -1;
        return static_cast<unsigned char>(*m_pos);
    }
    int get()
    {
        int c = peek();
        if (c >= 0)
            ++m_pos;
        return c;
    }
    // Moves past bytes inside a string that need no look: neither a quote, a backslash nor a control
    // character. The bulk of a large event is one such run.
    void skipPlainStringBytes()
    {
        for (;;) {
            const char* p = m_pos;
            while (p < m_end) {
                auto c = static_cast<unsigned char>(*p);
                if (c == '"' || c == '\\' || c < 0x20)
                    break;
                ++p;
            }
            m_pos = p;
            if (p < m_end || !refill())
                return;
        }
    }
    bool failed() const { return m_failed; }

private:
    bool refill();

    std::string m_prefix;
    int m_fd;
    std::function<bool()> m_stop;
    std::string m_buffer;
    const char* m_pos = nullptr;
    const char* m_end = nullptr;
    bool m_prefixDone = false;
    bool m_failed = false;
};

// The top-level object with its short texts, and its tool input ("tool_input", "toolInput") with
// its short texts and its other members as null; nothing when the input is not one well-formed JSON
// object, nests deeper than the cap of every outside document, or could not be read to its end.
std::optional<nlohmann::json> scan(Source& source);

}
