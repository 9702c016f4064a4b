// The DeepSeek agent's session logs: JSON Lines compressed as a run of Zstandard frames appended one
// after another, "session.v4.jsonl.zstd" in a folder per session.
#include "platform/RunningApps.h"
#include "records/TextLines.h"
#include "records/Utf8.h"
#include "sessions/OutsideFiles.h"
#include "sessions/WorkLogFiles.h"
#include "sessions/WorkWatch.h"

#include <QString>
#include <memory>
#include <zstd.h>

namespace {

constexpr std::string_view frameMagic("\x28\xB5\x2F\xFD", 4);
constexpr std::size_t maxFrameStarts = 4;

struct DecoderFree {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

constexpr std::string_view turnEnd = R"("type":"turn/end")";
constexpr std::string_view turnStart = R"("type":"turn/start")";
constexpr std::string_view completed = R"("kind":"completed")";
constexpr std::string_view anyKind = R"("kind")";

bool contains(std::string_view line, std::string_view part)
{
    return line.find(part) != std::string_view::npos;
}

// The turn of the last line of `text` that has a turn marker, if any.
std::optional<WorkWatch::Turn> lastTurnIn(std::string_view text)
{
    using Turn = WorkWatch::Turn;
    auto all = nonEmptyLines(text);
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (contains(*it, turnEnd)) {
            if (contains(*it, completed))
                return Turn::finished;
            return contains(*it, anyKind) ? Turn::failed : Turn::finished;
        }
        if (contains(*it, turnStart))
            return Turn::open;
    }
    return std::nullopt;
}

struct Decoded {
    std::string text; // the last lines decoded, at most about twice decodeWindow
    bool complete = false; // every byte belonged to a frame that decoded to its end
    std::optional<WorkWatch::Turn> droppedTurn; // the last marker among the lines let go
    bool insideLine = false; // the text begins in the middle of a line
    bool overLimit = false; // decoding stopped at decodeLimit
};

// Lets go of all but the last lines once the text holds twice the window, so memory stays bounded and
// the lines that decide are the log's last ones however long it is. The markers of what is let go are
// noted first: a marker older than the window still decides when none follows it.
void keepLastLines(Decoded& out)
{
    if (out.text.size() <= 2 * WorkWatch::decodeWindow)
        return;
    std::size_t feed = out.text.find('\n', out.text.size() - WorkWatch::decodeWindow);
    std::size_t end = feed == std::string::npos ? out.text.size() : feed + 1;
    std::string_view dropped(out.text.data(), end);
    if (out.insideLine) {
        // A piece of a line never decides.
        std::size_t first = dropped.find('\n');
        dropped.remove_prefix(first == std::string_view::npos ? dropped.size() : first + 1);
    }
    if (auto turn = lastTurnIn(dropped))
        out.droppedTurn = turn;
    out.text.erase(0, end);
    out.insideLine = feed == std::string::npos;
}

Decoded decodeFrames(std::string_view compressed)
{
    Decoded out;
    std::unique_ptr<ZSTD_DCtx, DecoderFree> context(ZSTD_createDCtx());
    if (!context)
        return out;
    // A frame header may ask for a window of up to 128 MiB, which the decoder would reserve before a
    // byte comes out; the agent's small appended frames never need more than this.
    ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, WorkWatch::maxWindowLog);
    std::string chunk(ZSTD_DStreamOutSize(), '\0');
    ZSTD_inBuffer input { compressed.data(), compressed.size(), 0 };
    std::size_t produced = 0;
    // Frame after frame, as with concatenated frames on a command line. An error (a cut last frame,
    // bytes that are no frame) ends the run; what came out before it is kept.
    for (;;) {
        ZSTD_outBuffer output { chunk.data(), chunk.size(), 0 };
        std::size_t result = ZSTD_decompressStream(context.get(), &output, &input);
        out.text.append(chunk.data(), output.pos);
        produced += output.pos;
        keepLastLines(out);
        out.overLimit = produced > WorkWatch::decodeLimit;
        if (ZSTD_isError(result) || out.overLimit)
            break;
        // All input taken and the decoder had room left: nothing more will come out.
        if (input.pos == input.size && output.pos < output.size) {
            out.complete = result == 0;
            break;
        }
    }
    if (out.insideLine) {
        std::size_t first = out.text.find('\n');
        out.text.erase(0, first == std::string::npos ? out.text.size() : first + 1);
    }
    return out;
}

// The usable text of a run: nothing when empty or not UTF-8; a run cut inside a frame may end inside
// a character, and the complete text before it still counts.
std::optional<std::string> usableText(std::string text)
{
    std::string_view usable = utf8::dropIncompleteTail(text);
    if (usable.empty() || !utf8::isValid(usable))
        return std::nullopt;
    text.resize(usable.size());
    return text;
}

}

std::optional<std::string> WorkWatch::decode(std::string_view compressed)
{
    return usableText(decodeFrames(compressed).text);
}

WorkWatch::Turn WorkWatch::deepseekTurnOf(std::string_view window, bool whole)
{
    std::vector<std::size_t> starts;
    for (std::size_t at = window.find(frameMagic); at != std::string_view::npos && starts.size() < maxFrameStarts;
         at = window.find(frameMagic, at + 1))
        starts.push_back(at);
    if (starts.empty())
        return Turn::unknown;
    for (std::size_t start : starts) {
        Decoded run = decodeFrames(window.substr(start));
        // A frame still being written, or cut, ends in part of a line: "turn/end" without its kind
        // would read as a failed turn.
        if (!run.complete) {
            auto feed = run.text.find_last_of('\n');
            run.text.resize(feed == std::string::npos ? 0 : feed + 1);
        }
        auto text = usableText(std::move(run.text));
        std::optional<Turn> turn = text ? lastTurnIn(*text) : std::nullopt;
        if (!turn)
            turn = run.droppedTurn;
        if (turn)
            return *turn;
        if (!text)
            continue;
        // Without a marker anywhere, only a log decoded whole from its first byte holds no turn.
        return whole && start == 0 && !run.overLimit ? Turn::none : Turn::open;
    }
    return Turn::unknown;
}

WorkWatch::Turn WorkWatch::deepseekTail(const std::string& path)
{
    auto tail = readFileTail(path, deepseekTailBytes);
    if (!tail)
        return Turn::unknown;
    return deepseekTurnOf(tail->bytes, tail->offset == 0);
}

std::string WorkWatch::deepseekFolder(const std::string& path)
{
    // <project>/<session>/session.v4.jsonl.zstd: the project folder's name ends in the last "-" piece.
    std::string_view rest = path;
    for (int up = 0; up < 2; ++up) {
        auto slash = rest.rfind('/');
        if (slash == std::string_view::npos)
            return {};
        rest = rest.substr(0, slash);
    }
    std::string project = lastPathComponent(rest);
    std::string_view name = project;
    while (!name.empty() && name.back() == '-')
        name.remove_suffix(1);
    auto dash = name.rfind('-');
    return std::string(dash == std::string_view::npos ? name : name.substr(dash + 1));
}

std::vector<AgentSession> WorkWatch::deepseek(double now)
{
    bool desktop = AgentIDs::runningBundle(AgentID::deepseek, apps()).has_value();
    std::vector<LogHit> hits;
    for (const auto& [path, updated] :
        recentLogs(m_services.home() + "/.dsh/sessions", 3, "session.v4.jsonl.zstd", now)) {
        ReadTurn read = cachedTurn(
            path, updated,
            [&] {
                return ReadTurn { .turn = deepseekTail(path) };
            },
            now);
        std::string_view parent(path);
        parent = parent.substr(0, parent.rfind('/'));
        hits.push_back({ "deepseek-" + lastPathComponent(parent), deepseekFolder(path), desktop, read.turn, updated });
    }
    // Decompression is built in, so the quiet time is the common one.
    return rows(hits, AgentID::deepseek, std::nullopt, now);
}
