// The DeepSeek agent's session logs: JSON Lines compressed as a run of Zstandard frames appended one
// after another, "session.v4.jsonl.zstd" in a folder per session.
#include "platform/RunningApps.h"
#include "records/TextLines.h"
#include "records/Utf8.h"
#include "sessions/GrokLogFiles.h"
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

}

namespace {

struct Decoded {
    std::string text;
    bool complete = false; // every byte belonged to a frame that decoded to its end
};

Decoded decodeFrames(std::string_view compressed)
{
    Decoded out;
    std::unique_ptr<ZSTD_DCtx, DecoderFree> context(ZSTD_createDCtx());
    if (!context)
        return out;
    std::string chunk(ZSTD_DStreamOutSize(), '\0');
    ZSTD_inBuffer input { compressed.data(), compressed.size(), 0 };
    // Frame after frame, as with concatenated frames on a command line. An error (a cut last frame,
    // bytes that are no frame) ends the run; what came out before it is kept.
    for (;;) {
        ZSTD_outBuffer output { chunk.data(), chunk.size(), 0 };
        std::size_t result = ZSTD_decompressStream(context.get(), &output, &input);
        out.text.append(chunk.data(), output.pos);
        if (ZSTD_isError(result) || out.text.size() > WorkWatch::decodeLimit)
            break;
        // All input taken and the decoder had room left: nothing more will come out.
        if (input.pos == input.size && output.pos < output.size) {
            out.complete = result == 0;
            break;
        }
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
        if (!text)
            continue;
        auto all = nonEmptyLines(*text);
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if (contains(*it, turnEnd)) {
                if (contains(*it, completed))
                    return Turn::finished;
                return contains(*it, anyKind) ? Turn::failed : Turn::finished;
            }
            if (contains(*it, turnStart))
                return Turn::open;
        }
        return whole && start == 0 ? Turn::none : Turn::open;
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
    std::string project = WorkLogFiles::lastPathComponent(rest);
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
                return ReadTurn { deepseekTail(path), {}, false };
            },
            now);
        std::string_view parent(path);
        parent = parent.substr(0, parent.rfind('/'));
        hits.push_back({ "deepseek-" + WorkLogFiles::lastPathComponent(parent), deepseekFolder(path), desktop,
            read.turn, updated });
    }
    // Decompression is built in, so the quiet time is the common one.
    return rows(hits, AgentID::deepseek, std::nullopt, now);
}
