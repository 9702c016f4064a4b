/*
 * Checks a JSON document in one forward pass and builds a small object from its short texts. The
 * source hands out bytes from a window, first over the prefix and then over a read buffer, and
 * refills it when it is used up. The scanner descends recursively through objects, arrays and
 * plain values, taking those bytes one by one or skipping runs inside strings. A false from any
 * step travels up and ends the scan, so a partly filled object is not given out.
 */
#include "hook/PayloadScan.h"

#include "records/JsonCodec.h"

#include <cerrno>
#include <unistd.h>

using Json = nlohmann::json;

namespace PayloadScan {

Source::Source(std::string prefix, int fd, std::function<bool()> stop)
    : m_prefix(std::move(prefix))
    , m_fd(fd)
    , m_stop(std::move(stop))
{
    // Taken from the member after the move, not from the parameter: a short string keeps its bytes
    // inside the string object, so moving it changes their address.
    m_pos = m_prefix.data();
    m_end = m_prefix.data() + m_prefix.size();
}

// Called once the window is used up, so the prefix can be freed before the read buffer is made.
// When it returns false, `m_pos` and `m_end` are left equal and peek gives -1.
bool Source::refill()
{
    if (!m_prefixDone) {
        m_prefixDone = true;
        m_prefix = std::string();
        m_buffer.resize(256 * 1024);
    }
    if (m_fd < 0 || m_failed)
        return false;
    for (;;) {
        ssize_t n = ::read(m_fd, m_buffer.data(), m_buffer.size());
        if (n < 0 && errno == EINTR && !(m_stop && m_stop()))
            continue;
        if (n < 0)
            m_failed = true;
        if (n <= 0)
            return false;
        m_pos = m_buffer.data();
        m_end = m_pos + n;
        return true;
    }
}

namespace {

bool isSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

bool isHex(int c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Each grammar method expects its construct at the next byte, consumes just that construct and
// leaves what follows to its caller.
class Scanner {
public:
    explicit Scanner(Source& source)
        : m_in(source)
    {
    }

    std::optional<Json> document()
    {
        skipSpace();
        if (m_in.peek() != '{')
            return std::nullopt;
        Json top = Json::object();
        if (!object(1, &top, true))
            return std::nullopt;
        skipSpace();
        // Anything but white space after the closing brace is refused. A read error also looks
        // like -1, so `failed` tells it from the real end.
        if (m_in.peek() != -1 || m_in.failed())
            return std::nullopt;
        return top;
    }

private:
    void skipSpace()
    {
        while (isSpace(m_in.peek()))
            m_in.get();
    }

    // A string literal, opening quote next. Its text as written goes to `raw` while it stays within
    // `cap` bytes; `whole` tells whether all of it did.
    bool string(std::string* raw, std::size_t cap, bool& whole)
    {
        whole = true;
        auto keep = [&](int c) {
            if (!raw || !whole)
                return;
            // The quotes count too: a literal of exactly `cap` bytes is kept, and one byte more
            // drops all of it, since a cut text could pass for a complete one.
            if (raw->size() >= cap) {
                whole = false;
                raw->clear();
                return;
            }
            raw->push_back(static_cast<char>(c));
        };
        if (m_in.get() != '"')
            return false;
        keep('"');
        for (;;) {
            // Once nothing is being kept, plain bytes are passed over in bulk. The skip stops
            // before a quote, backslash or control character, so the get below still sees it.
            if (!raw || !whole)
                m_in.skipPlainStringBytes();
            int c = m_in.get();
            if (c < 0x20)
                return false; // the end of the input, or a control character JSON does not allow
            keep(c);
            if (c == '"')
                return true;
            if (c != '\\')
                continue;
            // The escaped character is consumed here, so the quote in \" does not end the string.
            c = m_in.get();
            keep(c);
            if (c == 'u') {
                for (int i = 0; i < 4; ++i) {
                    int h = m_in.get();
                    if (!isHex(h))
                        return false;
                    keep(h);
                }
            } else if (c != '"' && c != '\\' && c != '/' && c != 'b' && c != 'f' && c != 'n' && c != 'r' && c != 't') {
                return false;
            }
        }
    }

    bool digits()
    {
        if (!isDigit(m_in.peek()))
            return false;
        while (isDigit(m_in.peek()))
            m_in.get();
        return true;
    }

    bool number()
    {
        if (m_in.peek() == '-')
            m_in.get();
        // A leading zero stands alone: for 012 this takes the 0 and succeeds, and the caller then
        // fails on the 1, where it needs a comma or a closing bracket.
        if (m_in.peek() == '0')
            m_in.get();
        else if (!digits())
            return false;
        if (m_in.peek() == '.') {
            m_in.get();
            if (!digits())
                return false;
        }
        if (m_in.peek() == 'e' || m_in.peek() == 'E') {
            m_in.get();
            if (m_in.peek() == '+' || m_in.peek() == '-')
                m_in.get();
            if (!digits())
                return false;
        }
        return true;
    }

    bool literal(const char* word)
    {
        for (const char* p = word; *p; ++p) {
            if (m_in.get() != *p)
                return false;
        }
        return true;
    }

    // Checks one value and keeps nothing of it. `depth` is the level that an object or array
    // starting here would have; any unexpected byte, or the end, falls to number(), which refuses
    // it.
    bool value(int depth)
    {
        bool whole = true;
        switch (m_in.peek()) {
        case '{':
            return object(depth, nullptr, false);
        case '[':
            return array(depth);
        case '"':
            return string(nullptr, 0, whole);
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            return number();
        }
    }

    bool array(int depth)
    {
        // The top object is level 1, so exactly `maxJsonDepth` nested levels pass and the next is
        // refused. This also bounds the recursion, and with it the stack.
        if (depth > records::maxJsonDepth)
            return false;
        m_in.get();
        skipSpace();
        if (m_in.peek() == ']') {
            m_in.get();
            return true;
        }
        for (;;) {
            skipSpace();
            // After a comma a value must follow, so [1,] fails here on the bracket.
            if (!value(depth + 1))
                return false;
            skipSpace();
            int c = m_in.get();
            if (c == ']')
                return true;
            if (c != ',')
                return false;
        }
    }

    // An object, "{" next. With `kept`, its members' short texts go there; `top` also keeps the tool
    // input's short texts.
    bool object(int depth, Json* kept, bool top)
    {
        if (depth > records::maxJsonDepth)
            return false;
        m_in.get();
        skipSpace();
        if (m_in.peek() == '}') {
            m_in.get();
            return true;
        }
        for (;;) {
            skipSpace();
            std::string rawKey;
            bool wholeKey = true;
            if (!string(kept ? &rawKey : nullptr, keptTextBytes, wholeKey))
                return false;
            skipSpace();
            if (m_in.get() != ':')
                return false;
            skipSpace();
            // A key that is too long or does not decode is passed as none: its member is checked
            // and left out, even in the tool input.
            if (!member(depth, kept && wholeKey ? decoded(rawKey) : std::nullopt, kept, top))
                return false;
            skipSpace();
            int c = m_in.get();
            if (c == '}')
                return true;
            if (c != ',')
                return false;
        }
    }

    // Consumes one member's value and decides what stays of it. In the tool input a repeated key
    // takes its last value: "ls" and then 5 under one key leaves null.
    bool member(int depth, const std::optional<std::string>& key, Json* kept, bool top)
    {
        if (!key)
            return value(depth + 1);
        // The tool input's members that are not kept stay as null; the top level's simply go.
        const auto notKept = [&] {
            if (!top)
                (*kept)[*key] = nullptr;
        };
        if (m_in.peek() == '"') {
            std::string raw;
            bool whole = true;
            if (!string(&raw, keptTextBytes, whole))
                return false;
            // A text that passes the grammar but does not decode is treated like one that is too
            // long; the scan goes on.
            std::optional<std::string> text = whole ? decoded(raw) : std::nullopt;
            if (text)
                (*kept)[*key] = std::move(*text);
            else
                notKept();
            return true;
        }
        // Passing `top` as false makes the members nested in the tool input null instead of
        // descending for texts. {"path":"/a","edits":[1]} becomes {"path":"/a","edits":null}.
        if (top && m_in.peek() == '{' && (*key == "tool_input" || *key == "toolInput")) {
            Json input = Json::object();
            if (!object(depth + 1, &input, false))
                return false;
            (*kept)[*key] = std::move(input);
            return true;
        }
        if (!value(depth + 1))
            return false;
        notKept();
        return true;
    }

    // A kept literal's text; the JSON library decodes its escapes and checks its UTF-8.
    static std::optional<std::string> decoded(const std::string& raw)
    {
        // `raw` still has its quotes, so it is a complete JSON document by itself.
        auto parsed = records::parseJson(raw);
        if (!parsed || !parsed->is_string())
            return std::nullopt;
        return parsed->get<std::string>();
    }

    Source& m_in;
};

}

std::optional<Json> scan(Source& source)
{
    return Scanner(source).document();
}

}
