/*
 * Runs a small HTTP server on a thread of its own that plays queued replies back in the wire
 * formats of two model APIs and records what it was asked. Server::read collects bytes, handle
 * cuts them into requests, and answer picks an agent by path. answerClaude or answerCodex then
 * gets a reply through replyTo and shapes it as JSON or events, which handle frames and writes.
 * The test's thread fills the queues and reads the records meanwhile, so queues, counters and
 * records are guarded by m_mutex. That mutex is not recursive: it is held briefly and must not be
 * held across calls that lock it again. start has to return before baseUrl is useful, and the
 * destructor needs the thread's event loop still running.
 */
#include "ModelStandIn.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <algorithm>
#include <thread>

using nlohmann::json;

namespace e2e {

namespace {

std::string lower(std::string text)
{
    // The unsigned char parameter matters: a byte above 0x7F passed as a negative char would be
    // undefined behaviour in std::tolower.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string trim(const std::string& text)
{
    // For " close" begin is 1 and end is 5, so substr(1, 5) gives "close". A text of blanks alone
    // gives npos, which has to be caught before substr, since substr throws on a start past the
    // end.
    std::size_t begin = text.find_first_not_of(" \t\r");
    std::size_t end = text.find_last_not_of(" \t\r");
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

std::string sseEvent(const std::string& name, const json& data)
{
    // dump() without an indent stays on one line and escapes line breaks inside strings, so the
    // data field cannot split in two. The blank line at the end is what completes the event for
    // the client.
    return "event: " + name + "\ndata: " + data.dump() + "\n\n";
}

bool offersTools(const json& body)
{
    auto tools = body.find("tools");
    // An empty tools list counts as no tools, so such a request is treated as a side request and
    // takes nothing from the script.
    return tools != body.end() && tools->is_array() && !tools->empty();
}

// A value of the JSON schema's shape, for side requests that ask for structured output (Claude Code's
// session title asks for {"title": string}).
json sampleOf(const json& schema)
{
    // value() throws on anything but an object, hence the check first. A schema without a type
    // falls through to the string at the end.
    std::string type = schema.is_object() ? schema.value("type", "") : "";
    if (type == "object") {
        json object = json::object();
        json properties = schema.value("properties", json::object());
        for (const auto& [name, property] : properties.items())
            object[name] = sampleOf(property);
        return object;
    }
    if (type == "array")
        return json::array();
    if (type == "boolean")
        return false;
    if (type == "number" || type == "integer")
        return 0;
    return "Stand-in";
}

std::string sideText(const json& body)
{
    // Points into body, so it is valid only as long as body is. The format is either nested under
    // "format" or is the key's object itself; when both keys hold objects, output_format wins
    // because it is looked at last.
    const json* format = nullptr;
    for (const char* key : { "output_config", "output_format" }) {
        auto found = body.find(key);
        if (found != body.end() && found->is_object())
            format = found->contains("format") ? &(*found)["format"] : &*found;
    }
    if (format && format->is_object() && format->value("type", "") == "json_schema")
        return sampleOf(format->value("schema", json::object())).dump();
    return "Stand-in";
}

const char* reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    // Clients go by the number, so a neutral word keeps the status line well formed for any code
    // not listed.
    default:
        return "Status";
    }
}

TokenCounts tokensFromJson(const json& j)
{
    TokenCounts t;
    // The typed zero makes value() return 64 bits; a plain 0 would make it read an int. A missing
    // count becomes 0, while one of the wrong type throws, which fromJson turns into its error
    // text.
    t.input = j.value("input", std::int64_t { 0 });
    t.output = j.value("output", std::int64_t { 0 });
    t.cacheCreation = j.value("cache_creation", std::int64_t { 0 });
    t.cacheRead = j.value("cache_read", std::int64_t { 0 });
    t.reasoning = j.value("reasoning", std::int64_t { 0 });
    return t;
}

// The name of the shell tool a Codex request offers, and how its arguments are shaped.
struct ShellTool {
    std::string name;
    json arguments;
};

std::string toolName(const json& tool)
{
    // Tried in order: a name at the top, a name nested under "function", and last the type, for
    // tools known by their type alone. An entry of just {"type": "local_shell"} is thus listed as
    // "local_shell".
    if (tool.contains("name") && tool["name"].is_string())
        return tool["name"].get<std::string>();
    if (tool.contains("function") && tool["function"].is_object())
        return tool["function"].value("name", "");
    return tool.value("type", "");
}

ShellTool codexShellTool(const json& body, const std::string& command)
{
    // The first match wins, in the order exec_command, shell_command, and "shell" is used when
    // neither is offered. For the command "ls" the arguments are {"cmd": "ls"}, {"command": "ls"}
    // or {"command": ["bash", "-lc", "ls"]}; each name needs its own shape, so name and arguments
    // are chosen together.
    std::vector<std::string> names;
    if (body.contains("tools") && body["tools"].is_array())
        for (const json& tool : body["tools"])
            names.push_back(toolName(tool));
    auto offered = [&](const char* name) { return std::find(names.begin(), names.end(), name) != names.end(); };
    if (offered("exec_command"))
        return { "exec_command", json { { "cmd", command } } };
    if (offered("shell_command"))
        return { "shell_command", json { { "command", command } } };
    return { "shell", json { { "command", json::array({ "bash", "-lc", command }) } } };
}

}

ScriptedReply ScriptedReply::toolCall(std::string tool, json input, TokenCounts tokens)
{
    // The text stays empty here, so the answer holds the tool call with no words before it.
    ScriptedReply reply;
    reply.kind = Kind::ToolCall;
    reply.tool = std::move(tool);
    reply.input = std::move(input);
    reply.tokens = tokens;
    return reply;
}

ScriptedReply ScriptedReply::finalText(std::string text, TokenCounts tokens)
{
    ScriptedReply reply;
    reply.kind = Kind::Text;
    reply.text = std::move(text);
    reply.tokens = tokens;
    return reply;
}

// {"tool": "Read", "input": {...}, "text": "...", "tokens": {"input": 1, "output": 2, "cache_creation": 3,
// "cache_read": 4, "reasoning": 0}}; without "tool" it is a final text.
std::optional<ScriptedReply> ScriptedReply::fromJson(const json& j, std::string& error)
{
    if (!j.is_object()) {
        error = "a reply is not an object";
        return std::nullopt;
    }
    // value() and get() throw when a field has the wrong type, for instance "tool": 5. Catching
    // that here gives loadScript an error text to pass on instead of an exception.
    try {
        ScriptedReply reply;
        reply.tokens = tokensFromJson(j.value("tokens", json::object()));
        reply.text = j.value("text", "");
        // The key's presence decides, not its content: an empty tool name still makes a tool call.
        // When "text" is given too, it has been read already and goes out ahead of the call.
        if (j.contains("tool")) {
            reply.kind = Kind::ToolCall;
            reply.tool = j["tool"].get<std::string>();
            reply.input = j.value("input", json::object());
        } else if (!j.contains("text")) {
            error = "a reply has neither \"tool\" nor \"text\"";
            return std::nullopt;
        }
        return reply;
    } catch (const json::exception& e) {
        error = e.what();
        return std::nullopt;
    }
}

std::optional<std::string> RecordedRequest::header(const std::string& lowerCaseName) const
{
    // The comparison is exact and relies on handle having stored the names in lower case, so the
    // argument must be lower case as well. When a header is repeated, the first one is returned.
    for (const auto& [name, value] : headers)
        if (name == lowerCaseName)
            return value;
    return std::nullopt;
}

json RecordedRequest::json() const
{
    // The false turns exceptions off: a body that does not parse gives a discarded value, for
    // which is_object() is false, and the answer methods check that. The true lets comments in the
    // JSON be skipped.
    return json::parse(body, nullptr, false, true);
}

// The listening socket and its connections, all on the stand-in's thread. A connection reads one request
// after another (keep-alive) and answers each as soon as its body is complete.
struct ModelStandIn::Server : QTcpServer {
    explicit Server(ModelStandIn* owner)
        : m_owner(owner)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is drained each
            // time.
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
                // Sockets are children of the server and would otherwise pile up until it is
                // deleted. The buffer kept as a property goes with its socket.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    void read(QTcpSocket* socket)
    {
        // What an earlier read left unfinished is put in front of the new bytes. Keeping it on the
        // socket gives each connection a buffer of its own.
        QByteArray buffer = socket->property("standin_buffer").toByteArray() + socket->readAll();
        // One read can bring more than one request. With 300 bytes buffered and a first request of
        // 180, handle answers it, 180 bytes are removed, and the remaining 120 are tried at once,
        // since no further readyRead need come for them.
        while (true) {
            std::optional<std::size_t> used = handle(socket, buffer);
            if (!used)
                break;
            buffer.remove(0, static_cast<qsizetype>(*used));
        }
        socket->setProperty("standin_buffer", buffer);
    }

    // Answers the first whole request in `buffer`; how many bytes it took, none while it is incomplete.
    std::optional<std::size_t> handle(QTcpSocket* socket, const QByteArray& buffer)
    {
        // Nothing is consumed until the request is whole, so after each partial read the parse
        // starts again from the first byte. Steps before that point must therefore bear repeating;
        // the 100 Continue below needs a flag for this reason.
        qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return std::nullopt;
        std::string head = buffer.left(headEnd).toStdString();
        RecordedRequest request;
        std::size_t lineEnd = head.find("\r\n");
        std::string requestLine = head.substr(0, lineEnd);
        std::size_t space = requestLine.find(' ');
        // For "GET /x HTTP/1.1" the spaces are at 3 and 6, so the method is substr(0, 3) and the
        // target substr(4, 2), "/x".
        std::size_t space2 = requestLine.find(' ', space + 1);
        request.method = requestLine.substr(0, space);
        request.target = requestLine.substr(space + 1, space2 - space - 1);
        std::size_t at = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (at < head.size()) {
            std::size_t next = head.find("\r\n", at);
            std::string line = head.substr(at, next == std::string::npos ? std::string::npos : next - at);
            std::size_t colon = line.find(':');
            // Splitting at the first colon keeps values that contain one, such as a host with its
            // port, in one piece. Lines without a colon are dropped.
            if (colon != std::string::npos)
                request.headers.emplace_back(lower(trim(line.substr(0, colon))), trim(line.substr(colon + 1)));
            at = next == std::string::npos ? head.size() : next + 2;
        }
        std::size_t bodyStart = static_cast<std::size_t>(headEnd) + 4;
        std::size_t used = 0;
        if (lower(request.header("transfer-encoding").value_or("")) == "chunked") {
            std::size_t cursor = bodyStart;
            while (true) {
                qsizetype sizeEnd = buffer.indexOf("\r\n", static_cast<qsizetype>(cursor));
                if (sizeEnd < 0)
                    return std::nullopt;
                // The size is hexadecimal, so "1a" means 26 bytes. stoul stops at the first
                // character that is no hex digit, which leaves out a chunk extension after a
                // semicolon.
                std::size_t size = std::stoul(buffer.mid(cursor, sizeEnd - cursor).toStdString(), nullptr, 16);
                std::size_t dataStart = static_cast<std::size_t>(sizeEnd) + 2;
                // The extra 2 is the line break after the data; for the last chunk, of size 0, it
                // is the closing blank line. For "5\r\nhello\r\n0\r\n\r\n" the cursor goes from 0
                // to 3 + 5 + 2 = 10, then to 13 + 0 + 2 = 15, the full length.
                if (static_cast<std::size_t>(buffer.size()) < dataStart + size + 2)
                    return std::nullopt;
                // The request is local to this call, so chunks gathered before an early return are
                // dropped and collected afresh on the next read, not doubled.
                request.body.append(buffer.constData() + dataStart, size);
                cursor = dataStart + size + 2;
                if (size == 0)
                    break;
            }
            used = cursor;
        } else {
            // Without a Content-Length the body counts as empty, so a plain GET is complete as
            // soon as its head is.
            std::size_t length = std::stoul(request.header("content-length").value_or("0"));
            if (static_cast<std::size_t>(buffer.size()) < bodyStart + length) {
                // A client that sends this header may hold its body back until told to go on, so
                // waiting silently could stall both sides. The property keeps the interim answer
                // from being sent again on each further partial read.
                if (lower(request.header("expect").value_or("")) == "100-continue"
                    && !socket->property("standin_continued").toBool()) {
                    socket->write("HTTP/1.1 100 Continue\r\n\r\n");
                    socket->setProperty("standin_continued", true);
                }
                return std::nullopt;
            }
            request.body.assign(buffer.constData() + bodyStart, length);
            used = bodyStart + length;
        }
        // The request is complete, so the flag is cleared for the next one on the same connection.
        socket->setProperty("standin_continued", false);

        bool close = lower(request.header("connection").value_or("")) == "close";
        Answer answer;
        try {
            answer = m_owner->answer(request);
        } catch (const std::exception& error) {
            // A request the stand-in cannot take apart fails alone instead of ending the whole program.
            answer = { 500, {}, "application/json", {},
                json { { "error", { { "type", "api_error" }, { "message", error.what() } } } }.dump() };
        }
        std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " " + reasonPhrase(answer.status) + "\r\n";
        out += "Content-Type: " + answer.contentType + "\r\n";
        for (const auto& [name, value] : answer.headers)
            out += name + ": " + value + "\r\n";
        out += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
        // On a connection that stays open the client needs to know where the answer ends: a plain
        // body gives its length, events go out in chunks. An empty body without events still gets
        // Content-Length: 0.
        if (answer.events.empty()) {
            out += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n\r\n" + answer.body;
        } else {
            out += "Cache-Control: no-cache\r\nTransfer-Encoding: chunked\r\n\r\n";
            char size[32];
            for (const std::string& event : answer.events) {
                // The chunk size counts bytes in hexadecimal: an event of 26 bytes is preceded by
                // "1a".
                std::snprintf(size, sizeof size, "%zx\r\n", event.size());
                out += size + event + "\r\n";
            }
            // The chunk of size zero ends the stream; without it the client would keep waiting on
            // the open connection.
            out += "0\r\n\r\n";
        }
        socket->write(out.data(), static_cast<qint64>(out.size()));
        // disconnectFromHost closes only after the data still waiting in the socket has been
        // written, so the answer is not cut short.
        if (close)
            socket->disconnectFromHost();
        return used;
    }

    // Not owned. The pointer stays valid because the owner's destructor deletes this server first.
    ModelStandIn* m_owner;
};

ModelStandIn::ModelStandIn()
{
    // Windows that reset an hour and a day from now, so Codex never takes them for ones already past.
    std::int64_t now
        = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // setCodexRateLimits replaces the whole struct, these times included, so a caller who wants to
    // change only the percentages should start from codexRateLimits().
    m_rateLimits.primary.resetAt = now + 3600;
    m_rateLimits.secondary.resetAt = now + 86400;
}

ModelStandIn::~ModelStandIn()
{
    // Without a call to start there is neither a thread nor a server to take down.
    if (!m_thread)
        return;
    // The server and its sockets belong to m_thread and have to be deleted there, while its event
    // loop still runs to carry out the call; quitting first would leave this waiting forever.
    // Blocking also ensures that no request is still using this object afterwards. The destructor
    // must not run on m_thread itself, where the blocking call would deadlock.
    QMetaObject::invokeMethod(
        m_server, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    // A QThread must not be destroyed while it is running, and m_thread is destroyed right after
    // this body.
    m_thread->wait();
}

bool ModelStandIn::start()
{
    // Call this once per object: a second call would replace a QThread that is still running.
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName("model stand-in");
    m_thread->start();
    // invokeMethod runs a functor on the thread of its context object. This one exists to lead the
    // call onto the new thread, so that the server and the sockets it accepts belong there.
    QObject context;
    context.moveToThread(m_thread.get());
    bool listening = false;
    // The functor captures locals by reference, so the call has to block until it is done. It also
    // means m_port is set before start returns.
    QMetaObject::invokeMethod(
        &context,
        [&] {
            m_server = new Server(this);
            // Port 0 lets the system choose a free one, which serverPort then reports. If
            // listening fails, the server object exists all the same, and the destructor can
            // delete it as usual.
            listening = m_server->listen(QHostAddress::LocalHost, 0);
            m_port = m_server->serverPort();
        },
        Qt::BlockingQueuedConnection);
    return listening;
}

std::string ModelStandIn::baseUrl() const
{
    // The port is 0 until start has succeeded.
    return "http://127.0.0.1:" + std::to_string(m_port);
}

void ModelStandIn::enqueue(Agent agent, ScriptedReply reply)
{
    // Replies can be added while the server is running; they join the back of the queue, and
    // takeReply takes from the front.
    std::lock_guard lock(m_mutex);
    (agent == Agent::Claude ? m_claude : m_codex).push_back(std::move(reply));
}

void ModelStandIn::setCodexRateLimits(const CodexRateLimits& limits)
{
    std::lock_guard lock(m_mutex);
    m_rateLimits = limits;
}

CodexRateLimits ModelStandIn::codexRateLimits() const
{
    std::lock_guard lock(m_mutex);
    return m_rateLimits;
}

bool ModelStandIn::loadScript(const json& script, std::string& error)
{
    if (!script.is_object()) {
        error = "the script is not an object";
        return false;
    }
    for (auto [key, agent] : { std::pair { "claude", Agent::Claude }, std::pair { "codex", Agent::Codex } }) {
        if (!script.contains(key))
            continue;
        if (!script[key].is_array()) {
            error = std::string("\"") + key + "\" is not a list";
            return false;
        }
        // Replies are queued as they are read, so when the third entry is bad, the first two stay
        // queued although the result is false.
        for (const json& item : script[key]) {
            std::optional<ScriptedReply> reply = ScriptedReply::fromJson(item, error);
            if (!reply)
                return false;
            enqueue(agent, *reply);
        }
    }
    if (script.contains("codex_rate_limits")) {
        const json& limits = script["codex_rate_limits"];
        // Fields left out keep their current value. With {"primary": {"used_percent": 80}} and the
        // initial limits, the primary window becomes 80 percent of 300 minutes with its reset time
        // unchanged, and the secondary window stays as it was.
        auto window = [&](const char* name, RateWindow fallback) {
            json w = limits.value(name, json::object());
            return RateWindow { w.value("used_percent", fallback.usedPercent),
                w.value("window_minutes", fallback.windowMinutes), w.value("reset_at", fallback.resetAt) };
        };
        CodexRateLimits current = codexRateLimits();
        setCodexRateLimits({ window("primary", current.primary), window("secondary", current.secondary) });
    }
    if (script.contains("claude_rate_limits")) {
        const json& limits = script["claude_rate_limits"];
        // Fields left out here fall back to fixed utilizations and to the Codex reset times, not
        // to Claude limits set earlier. Since the Codex limits were handled just above, reset
        // times given for Codex in the same script serve as the defaults here.
        json fiveHour = limits.value("five_hour", json::object());
        json sevenDay = limits.value("seven_day", json::object());
        setClaudeRateLimits(ClaudeRateLimits { fiveHour.value("utilization", 0.25),
            fiveHour.value("reset_at", m_rateLimits.primary.resetAt), sevenDay.value("utilization", 0.6),
            sevenDay.value("reset_at", m_rateLimits.secondary.resetAt) });
    }
    return true;
}

void ModelStandIn::setClaudeRateLimits(std::optional<ClaudeRateLimits> limits)
{
    std::lock_guard lock(m_mutex);
    // Passing nullopt takes the usage-window headers away again.
    m_claudeRateLimits = limits;
}

std::vector<RecordedRequest> ModelStandIn::requests() const
{
    std::lock_guard lock(m_mutex);
    // The copy is made under the lock, so callers can look through it at leisure without holding
    // up the server's thread.
    return m_requests;
}

std::vector<RecordedRequest> ModelStandIn::conversationRequests(Agent agent) const
{
    std::vector<RecordedRequest> result;
    // The loop runs over a temporary copy, so moving entries out of it leaves m_requests whole.
    for (RecordedRequest& request : requests())
        if (request.agent == agent && request.conversation)
            result.push_back(std::move(request));
    return result;
}

std::vector<TokenCounts> ModelStandIn::reported(Agent agent) const
{
    std::vector<TokenCounts> result;
    // Conversation requests answered after the script ran out are included, with the fallback
    // counts replyTo gave them.
    for (const RecordedRequest& request : conversationRequests(agent))
        if (request.reported)
            result.push_back(*request.reported);
    return result;
}

std::size_t ModelStandIn::remaining(Agent agent) const
{
    std::lock_guard lock(m_mutex);
    return (agent == Agent::Claude ? m_claude : m_codex).size();
}

int ModelStandIn::unscripted(Agent agent) const
{
    std::lock_guard lock(m_mutex);
    return agent == Agent::Claude ? m_claudeUnscripted : m_codexUnscripted;
}

bool ModelStandIn::waitFor(
    const std::function<bool(const std::vector<RecordedRequest>&)>& condition, std::chrono::milliseconds timeout) const
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition runs on the caller's thread, over a snapshot and without the lock, so it may
    // call the other getters. It is tested before the clock, hence at least once even with a
    // timeout of zero. The wait can overrun the timeout by about one 50 ms pause plus the time the
    // condition takes.
    while (!condition(requests())) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::optional<ScriptedReply> ModelStandIn::takeReply(Agent agent, RecordedRequest& request)
{
    std::lock_guard lock(m_mutex);
    std::deque<ScriptedReply>& queue = agent == Agent::Claude ? m_claude : m_codex;
    // scriptIndex keeps its -1 here, and the count shows the test that the agent asked more often
    // than the script foresaw.
    if (queue.empty()) {
        ++(agent == Agent::Claude ? m_claudeUnscripted : m_codexUnscripted);
        return std::nullopt;
    }
    // The index counts per agent from 0 and goes up under the same lock as the pop, so it matches
    // the order in which the replies were queued.
    request.scriptIndex = (agent == Agent::Claude ? m_claudeTaken : m_codexTaken)++;
    ScriptedReply reply = std::move(queue.front());
    queue.pop_front();
    return reply;
}

ModelStandIn::Answer ModelStandIn::answer(RecordedRequest& request)
{
    // The query is cut off so that "/v1/messages?beta=true" matches as "/v1/messages". Without a
    // question mark, find gives npos and substr keeps the whole target.
    std::string path = request.target.substr(0, request.target.find('?'));
    json body = request.json();
    Answer result;
    // Comparing the end of the path leaves any prefix of the base URL, such as "/v1", out of the
    // decision.
    if (path.ends_with("/messages") || path.ends_with("/messages/count_tokens")) {
        request.agent = Agent::Claude;
        result = answerClaude(request, body);
    } else if (path.ends_with("/responses")) {
        request.agent = Agent::Codex;
        result = answerCodex(request, body);
    } else if (request.method == "GET" && path.ends_with("/models")) {
        // Both agents may list models: Claude Code to check a model's name, Codex to refresh its catalogue.
        result.contentType = "application/json";
        // The path is the same for both agents, so the x-api-key header decides: with it the
        // request counts as Claude's, without it as Codex's.
        bool codex = request.header("x-api-key") == std::nullopt;
        request.agent = codex ? Agent::Codex : Agent::Claude;
        result.body = codex
            ? json { { "object", "list" }, { "data", json::array() }, { "models", json::array() } }.dump()
            : json {
                  { "data", json::array() }, { "has_more", false }, { "first_id", nullptr }, { "last_id", nullptr }
              }.dump();
    } else if (path == "/api/hello") {
        // Claude Code's reachability check before its first request.
        request.agent = Agent::Claude;
        result.contentType = "application/json";
        // An answer to HEAD may not carry a body; on a kept connection the extra bytes would be
        // taken for the start of the next answer.
        result.body = request.method == "HEAD" ? "" : "{}";
    } else {
        result.status = 404;
        result.contentType = "application/json";
        result.body = json {
            { "type", "error" },
            { "error", { { "type", "not_found_error" }, { "message", "not served by the stand-in" } } }
        }.dump();
    }
    request.status = result.status;
    // The lock is taken only now because the methods called above lock the same mutex. The entry
    // is added when the answer is built but not yet written, so waitFor can return before the
    // agent has received it.
    std::lock_guard lock(m_mutex);
    m_requests.push_back(request);
    return result;
}

ModelStandIn::Reply ModelStandIn::replyTo(
    Agent agent, RecordedRequest& request, const json& body, const std::string& aside)
{
    request.conversation = offersTools(body);
    std::optional<ScriptedReply> reply;
    // Only a conversation request may take from the queue; a side request that did so would shift
    // the later replies by one.
    if (request.conversation)
        reply = takeReply(agent, request);
    if (!reply)
        reply = ScriptedReply::finalText(
            request.conversation ? "The script has no more replies." : aside, TokenCounts { 10, 2, 0, 0, 0 });
    // Side requests also carry the 10 and 2 tokens in their answer, but these are left out of the
    // record so that reported() matches the conversation alone.
    if (request.conversation)
        request.reported = reply->tokens;
    // takeReply has released the lock by now, so it can be taken again. Both agents share the one
    // counter, which keeps ids distinct across conversations and side requests.
    std::lock_guard lock(m_mutex);
    return { std::move(*reply), m_nextId++ };
}

ModelStandIn::Answer ModelStandIn::answerClaude(RecordedRequest& request, const json& body)
{
    Answer result;
    request.model = body.is_object() ? body.value("model", "") : "";
    // Handled before the body check and before replyTo, so counting tokens uses up neither a
    // scripted reply nor an id.
    if (request.target.find("/count_tokens") != std::string::npos) {
        result.contentType = "application/json";
        result.body = json { { "input_tokens", 100 } }.dump();
        return result;
    }
    // Returning here leaves the script untouched.
    if (!body.is_object()) {
        result.status = 400;
        result.contentType = "application/json";
        result.body = R"({"type":"error","error":{"type":"invalid_request_error","message":"no JSON body"}})";
        return result;
    }

    const auto [reply, id] = replyTo(Agent::Claude, request, body, sideText(body));
    const TokenCounts& tokens = reply.tokens;
    json usage = { { "input_tokens", tokens.input }, { "cache_creation_input_tokens", tokens.cacheCreation },
        { "cache_read_input_tokens", tokens.cacheRead }, { "output_tokens", tokens.output } };
    // The text block goes in before the tool call. A final text that is empty yields no block at
    // all.
    json content = json::array();
    if (!reply.text.empty())
        content.push_back({ { "type", "text" }, { "text", reply.text } });
    std::string stopReason = "end_turn";
    if (reply.kind == ScriptedReply::Kind::ToolCall) {
        // The client names this id again when it sends the tool's result, so it must not repeat
        // within a conversation; the id 3 gives "toolu_standin3".
        content.push_back({ { "type", "tool_use" }, { "id", "toolu_standin" + std::to_string(id) },
            { "name", reply.tool }, { "input", reply.input } });
        stopReason = "tool_use";
    }
    std::string messageId = "msg_standin" + std::to_string(id);

    if (!body.value("stream", false)) {
        result.contentType = "application/json";
        result.body = json {
            { "id", messageId }, { "type", "message" }, { "role", "assistant" }, { "model", request.model },
            { "content", content }, { "stop_reason", stopReason }, { "stop_sequence", nullptr }, { "usage", usage }
        }.dump();
        return result;
    }

    result.contentType = "text/event-stream";
    json startUsage = usage;
    json message = { { "id", messageId }, { "type", "message" }, { "role", "assistant" }, { "model", request.model },
        { "content", json::array() }, { "stop_reason", nullptr }, { "stop_sequence", nullptr },
        { "usage", startUsage } };
    result.events.push_back(sseEvent("message_start", { { "type", "message_start" }, { "message", message } }));
    // Each block becomes three events: a start, one delta with the whole content, and a stop. With
    // message_start before and two closing events after, a text with a tool call makes 1 + 2 * 3 +
    // 2 = 9 events.
    for (std::size_t index = 0; index < content.size(); ++index) {
        const json& block = content[index];
        json start = block;
        json delta;
        if (block["type"] == "text") {
            // The client appends the delta to what the start held, so the start must be empty or
            // the text would appear twice.
            start["text"] = "";
            delta = { { "type", "text_delta" }, { "text", block["text"] } };
        } else {
            start["input"] = json::object();
            // partial_json is a string that holds JSON, hence the dump(): the input goes out as
            // text for the client to collect and parse.
            delta = { { "type", "input_json_delta" }, { "partial_json", block["input"].dump() } };
        }
        result.events.push_back(sseEvent("content_block_start",
            { { "type", "content_block_start" }, { "index", index }, { "content_block", start } }));
        result.events.push_back(sseEvent(
            "content_block_delta", { { "type", "content_block_delta" }, { "index", index }, { "delta", delta } }));
        result.events.push_back(
            sseEvent("content_block_stop", { { "type", "content_block_stop" }, { "index", index } }));
    }
    // The usage here is cumulative in this API, so it repeats the counts of message_start and is
    // not added to them.
    result.events.push_back(sseEvent("message_delta",
        { { "type", "message_delta" }, { "delta", { { "stop_reason", stopReason }, { "stop_sequence", nullptr } } },
            { "usage", usage } }));
    result.events.push_back(sseEvent("message_stop", { { "type", "message_stop" } }));
    result.headers.emplace_back("request-id", "req_standin" + std::to_string(id));
    std::optional<ClaudeRateLimits> limits;
    {
        // The limits are copied so that the lock is free again while the headers are put together.
        std::lock_guard lock(m_mutex);
        limits = m_claudeRateLimits;
    }
    if (limits) {
        // Dumping through json gives the short form, "0.25", where std::to_string would give
        // "0.250000".
        auto fraction = [](double value) { return json(value).dump(); };
        // The statuses are fixed: they stay "allowed" even with a utilization of 1.0.
        result.headers.insert(result.headers.end(),
            { { "anthropic-ratelimit-unified-status", "allowed" },
                { "anthropic-ratelimit-unified-5h-status", "allowed" },
                { "anthropic-ratelimit-unified-5h-utilization", fraction(limits->fiveHourUtilization) },
                { "anthropic-ratelimit-unified-5h-reset", std::to_string(limits->fiveHourReset) },
                { "anthropic-ratelimit-unified-7d-status", "allowed" },
                { "anthropic-ratelimit-unified-7d-utilization", fraction(limits->sevenDayUtilization) },
                { "anthropic-ratelimit-unified-7d-reset", std::to_string(limits->sevenDayReset) },
                { "anthropic-ratelimit-unified-representative-claim", "five_hour" } });
    }
    return result;
}

ModelStandIn::Answer ModelStandIn::answerCodex(RecordedRequest& request, const json& body)
{
    Answer result;
    if (!body.is_object()) {
        result.status = 400;
        result.contentType = "application/json";
        result.body = R"({"error":{"type":"invalid_request_error","message":"no JSON body"}})";
        return result;
    }
    request.model = body.value("model", "");
    const auto [reply, id] = replyTo(Agent::Codex, request, body, "Stand-in");
    const TokenCounts& tokens = reply.tokens;
    std::string suffix = std::to_string(id);
    std::string responseId = "resp_standin" + suffix;
    std::vector<json> items;
    if (!reply.text.empty())
        items.push_back({ { "type", "message" }, { "id", "msg_standin" + suffix }, { "role", "assistant" },
            { "status", "completed" },
            { "content",
                json::array(
                    { { { "type", "output_text" }, { "text", reply.text }, { "annotations", json::array() } } }) } });
    if (reply.kind == ScriptedReply::Kind::ToolCall) {
        std::string name = reply.tool;
        json arguments = reply.input;
        // The shell tool can only be settled now, from what this request offers; the script may
        // have been written without knowing its name.
        if (name.empty()) {
            ShellTool shell = codexShellTool(body, reply.input.value("command", ""));
            name = shell.name;
            arguments = shell.arguments;
        }
        // call_id is what the client refers to when it returns the output, while id names the item
        // itself. The arguments are a string of JSON here, not an object.
        items.push_back({ { "type", "function_call" }, { "id", "fc_standin" + suffix }, { "status", "completed" },
            { "call_id", "call_standin" + suffix }, { "name", name }, { "arguments", arguments.dump() } });
    }

    // Cached and reasoning tokens are parts of the input and output counts and are not added
    // again: input 100 with 80 cached and output 20 with 5 for reasoning total 120.
    json usage = { { "input_tokens", tokens.input },
        { "input_tokens_details",
            { { "cached_tokens", tokens.cacheRead }, { "cache_write_tokens", tokens.cacheCreation } } },
        { "output_tokens", tokens.output }, { "output_tokens_details", { { "reasoning_tokens", tokens.reasoning } } },
        { "total_tokens", tokens.input + tokens.output } };
    json response = { { "id", responseId }, { "object", "response" }, { "status", "in_progress" },
        { "model", request.model }, { "output", json::array() } };

    result.contentType = "text/event-stream";
    // sseEvent turns the response into text at once, so this event keeps the "in_progress" status
    // and empty output although the same object is changed below.
    result.events.push_back(sseEvent("response.created", { { "type", "response.created" }, { "response", response } }));
    // A message takes three events: added, one delta with the whole text, and done. A function
    // call takes two, its arguments already complete in the first. Text with a call thus makes 1 +
    // 3 + 2 + 1 = 7 events.
    for (std::size_t index = 0; index < items.size(); ++index) {
        json added = items[index];
        if (added["type"] == "message")
            added["content"] = json::array();
        result.events.push_back(sseEvent("response.output_item.added",
            { { "type", "response.output_item.added" }, { "output_index", index }, { "item", added } }));
        if (items[index]["type"] == "message")
            result.events.push_back(sseEvent("response.output_text.delta",
                { { "type", "response.output_text.delta" }, { "item_id", items[index]["id"] },
                    { "output_index", index }, { "content_index", 0 }, { "delta", reply.text } }));
        result.events.push_back(sseEvent("response.output_item.done",
            { { "type", "response.output_item.done" }, { "output_index", index }, { "item", items[index] } }));
    }
    response["status"] = "completed";
    // The finished response repeats the full items, so a client can take the result from this
    // event alone.
    response["output"] = items;
    response["usage"] = usage;
    result.events.push_back(
        sseEvent("response.completed", { { "type", "response.completed" }, { "response", response } }));

    // These headers go out with each streamed answer, side requests included. codexRateLimits
    // locks for itself, so m_mutex must not be held here.
    CodexRateLimits limits = codexRateLimits();
    auto number = [](double value) {
        // A whole number keeps its decimal point this way: 40.0 is written as "40.0" and 12.5 as
        // "12.5".
        std::string text = json(value).dump();
        return text;
    };
    result.headers = {
        { "x-codex-primary-used-percent", number(limits.primary.usedPercent) },
        { "x-codex-primary-window-minutes", std::to_string(limits.primary.windowMinutes) },
        { "x-codex-primary-reset-at", std::to_string(limits.primary.resetAt) },
        { "x-codex-secondary-used-percent", number(limits.secondary.usedPercent) },
        { "x-codex-secondary-window-minutes", std::to_string(limits.secondary.windowMinutes) },
        { "x-codex-secondary-reset-at", std::to_string(limits.secondary.resetAt) },
        { "x-request-id", "req_standin" + suffix },
    };
    return result;
}

}
