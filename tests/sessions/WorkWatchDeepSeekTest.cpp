#include "WorkWatchFixture.h"

#include <random>
#include <zstd.h>

using namespace workwatchtest;
using Turn = WorkWatch::Turn;

namespace {

const std::string magic("\x28\xB5\x2F\xFD", 4);

// One Zstandard frame holding `text`, as the agent appends them.
std::string frame(const std::string& text, int level = 3)
{
    std::string out(ZSTD_compressBound(text.size()), '\0');
    std::size_t size = ZSTD_compress(out.data(), out.size(), text.data(), text.size(), level);
    EXPECT_FALSE(ZSTD_isError(size));
    out.resize(size);
    return out;
}

std::string frames(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& line : lines)
        out += frame(line + "\n");
    return out;
}

const std::string start = R"({"type":"turn/start","id":1})";
const std::string completed = R"({"type":"turn/end","kind":"completed"})";
const std::string failedEnd = R"({"type":"turn/end","kind":"error"})";
const std::string bareEnd = R"({"type":"turn/end"})";
const std::string metadata = R"({"type":"session/meta","model":"deepseek"})";

// Bytes that do not compress, so they stand in the frame as they are, and that hold no frame magic
// unless put there.
std::string noise(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string out(size, '\0');
    for (auto& c : out)
        c = static_cast<char>(generator() & 0xFF);
    for (std::size_t at = out.find(magic); at != std::string::npos; at = out.find(magic))
        out[at] = 0;
    return out;
}

// ---- The turn of a compressed log ----

struct TurnCase {
    const char* name;
    std::vector<std::string> lines; // one frame each
    Turn expected;
};

void PrintTo(const TurnCase& c, std::ostream* os)
{
    *os << c.name;
}

class DeepSeekTurnTest : public testing::TestWithParam<TurnCase> { };

TEST_P(DeepSeekTurnTest, ReadsTheLastTurnLine)
{
    EXPECT_EQ(WorkWatch::deepseekTurnOf(frames(GetParam().lines), true), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Logs, DeepSeekTurnTest,
    testing::Values(TurnCase { "Completed", { metadata, start, completed }, Turn::finished },
        TurnCase { "OtherKindFailed", { start, failedEnd }, Turn::failed },
        TurnCase { "EndWithoutKindFinished", { start, bareEnd }, Turn::finished },
        TurnCase { "StartAfterEndIsOpen", { start, completed, start, metadata }, Turn::open },
        TurnCase { "OnlyMetadataReadWholeIsNone", { metadata, metadata }, Turn::none },
        TurnCase { "SeveralLinesInOneFrame", { start + "\n" + completed + "\n" + metadata }, Turn::finished }));

TEST(DeepSeekTail, ALongLogWithoutMarkersInItsWindowIsOpen)
{
    // Over 300000 bytes of frames without a turn marker (hex text compresses only by half): only the
    // last 256000 are read, so the turn may have started before them.
    std::string log;
    for (unsigned i = 0; log.size() < 300000; ++i) {
        std::string hex;
        for (unsigned char c : noise(3000, i))
            hex += "0123456789abcdef"[c & 15];
        log += frame(metadata + "\n" + R"({"blob":")" + hex + "\"}\n");
    }
    std::string window = log.substr(log.size() - WorkWatch::deepseekTailBytes);
    EXPECT_EQ(WorkWatch::deepseekTurnOf(window, false), Turn::open);
    EXPECT_EQ(WorkWatch::deepseekTurnOf(frames({ metadata }), true), Turn::none);
}

TEST(DeepSeekTail, MagicInsideCompressedDataIsPassedOver)
{
    // A frame of incompressible bytes holds the magic (followed by a byte no frame header may have);
    // the window starts inside that frame, so its first match is a false one.
    std::string raw = noise(300000, 7);
    raw.replace(299000, 5, magic + "\xFF");
    std::string log = frame(raw) + frames({ start, completed });
    std::string window = log.substr(log.size() - WorkWatch::deepseekTailBytes);
    ASSERT_NE(window.find(magic), std::string::npos);
    ASSERT_LT(window.find(magic), window.size() - frames({ start, completed }).size());
    EXPECT_EQ(WorkWatch::deepseekTurnOf(window, false), Turn::finished);
}

TEST(DeepSeekTail, OnlyTheFirstFourMatchesAreTried)
{
    std::string raw = noise(300000, 9);
    for (int i = 0; i < 4; ++i)
        raw.replace(295000 + i * 1000, 5, magic + "\xFF");
    std::string log = frame(raw) + frames({ start });
    std::string window = log.substr(log.size() - WorkWatch::deepseekTailBytes);
    EXPECT_EQ(WorkWatch::deepseekTurnOf(window, false), Turn::unknown);
    raw.replace(295000, 5, "xxxxx");
    log = frame(raw) + frames({ start });
    window = log.substr(log.size() - WorkWatch::deepseekTailBytes);
    EXPECT_EQ(WorkWatch::deepseekTurnOf(window, false), Turn::open);
}

TEST(DeepSeekTail, NoFrameOrNothingDecodableIsUnknown)
{
    EXPECT_EQ(WorkWatch::deepseekTurnOf("", true), Turn::unknown);
    EXPECT_EQ(WorkWatch::deepseekTurnOf("plain text, no frames\n", true), Turn::unknown);
    EXPECT_EQ(WorkWatch::deepseekTurnOf(magic + std::string(40, '\xFF'), true), Turn::unknown);
    // Text that decodes but is not UTF-8.
    EXPECT_EQ(WorkWatch::deepseekTurnOf(frame("\xFF\xFE turn\n"), true), Turn::unknown);
}

TEST(DeepSeekTail, EveryTruncationReadsWithoutHarm)
{
    std::string log = frames({ metadata, start, completed });
    std::string firstTwo = frames({ metadata, start });
    for (std::size_t size = 0; size <= log.size(); ++size) {
        Turn turn = WorkWatch::deepseekTurnOf(log.substr(0, size), true);
        if (size == log.size())
            EXPECT_EQ(turn, Turn::finished);
        else if (size >= firstTwo.size())
            // The cut last frame gives its complete lines at most: a half-written end is no failure.
            EXPECT_TRUE(turn == Turn::open || turn == Turn::finished) << size;
        else
            EXPECT_NE(turn, Turn::finished) << size;
    }
}

TEST(DeepSeekTail, CorruptFrameKeepsWhatCameBefore)
{
    std::string good = frames({ start });
    std::string bad = frame(completed + "\n");
    bad[bad.size() / 2 + 2] ^= 0x5A;
    bad[bad.size() - 1] ^= 0x33;
    // The flips land in the frame's stored text: its turn end loses its closing quote and its line feed,
    // so it is no marker, and the turn start before it decides.
    EXPECT_EQ(WorkWatch::deepseekTurnOf(good + bad, true), Turn::open);
    EXPECT_TRUE(WorkWatch::decode(good + bad).value_or("").starts_with(start + "\n"));
}

// Regression: decoding stopped after the first 16 MiB of text, so on a long log an old marker decided.
TEST(DeepSeekTail, ALongLogIsDecidedByItsLastLines)
{
    std::string lines;
    while (lines.size() < (20u << 20))
        lines += metadata + "\n";
    std::string long20 = frame(lines);
    ASSERT_LT(long20.size(), WorkWatch::deepseekTailBytes); // all of it fits the window read from the file
    struct {
        const char* name;
        std::string log;
        Turn expected;
    } cases[] = {
        { "startAfterALongRun", frames({ completed }) + long20 + frames({ start }), Turn::open },
        { "endAfterALongRun", frames({ start }) + long20 + frames({ completed }), Turn::finished },
        // The marker lies before the lines kept at the end, and nothing after it decides otherwise.
        { "markerOlderThanTheKeptLines", frames({ start }) + long20, Turn::open },
        { "failedEndOlderThanTheKeptLines", frames({ failedEnd }) + long20, Turn::failed },
        { "noMarkerAnywhere", long20, Turn::none },
    };
    for (const auto& c : cases)
        EXPECT_EQ(WorkWatch::deepseekTurnOf(c.log, true), c.expected) << c.name;
    auto text = WorkWatch::decode(frames({ completed }) + long20 + frames({ start }));
    ASSERT_TRUE(text.has_value());
    EXPECT_LE(text->size(), 2 * WorkWatch::decodeWindow);
    EXPECT_TRUE(text->ends_with(metadata + "\n" + start + "\n"));
    EXPECT_TRUE(text->starts_with(metadata + "\n")); // whole lines only
}

// A frame of one raw block holding "x\n", whose header asks for a window of 2^`windowLog` bytes.
std::string frameWithWindow(int windowLog)
{
    std::string out = magic;
    out += '\x00'; // no content size, not a single segment: the window descriptor follows
    out += static_cast<char>((windowLog - 10) << 3);
    std::uint32_t header = (2u << 3) | 1u; // a last raw block of two bytes
    out += static_cast<char>(header & 0xFF);
    out += static_cast<char>((header >> 8) & 0xFF);
    out += static_cast<char>((header >> 16) & 0xFF);
    out += "x\n";
    return out;
}

TEST(DeepSeekDecode, AFrameAskingForAHugeWindowIsRefused)
{
    EXPECT_EQ(WorkWatch::decode(frameWithWindow(17)), "x\n");
    EXPECT_EQ(WorkWatch::decode(frameWithWindow(WorkWatch::maxWindowLog)), "x\n");
    // 128 MiB would be reserved before a byte came out.
    EXPECT_FALSE(WorkWatch::decode(frameWithWindow(27)).has_value());
    EXPECT_EQ(WorkWatch::deepseekTurnOf(frameWithWindow(27) + frames({ start }), true), Turn::open);
}

TEST(DeepSeekDecode, ConcatenatedFramesDecodeInOrder)
{
    EXPECT_EQ(WorkWatch::decode(frame("one\n") + frame("two\n") + frame("三\n")), "one\ntwo\n三\n");
    EXPECT_FALSE(WorkWatch::decode(frame("")).has_value());
}

// A frame of run-length blocks: a few kilobytes that expand to `blocks` times 128 KiB of "a".
std::string runLengthFrame(std::size_t blocks)
{
    std::string out = magic;
    out += '\x00'; // no content size, no checksum, no dictionary
    out += '\x38'; // a window of 128 KiB
    constexpr std::uint32_t blockSize = 128 * 1024;
    for (std::size_t i = 0; i < blocks; ++i) {
        std::uint32_t header = (blockSize << 3) | (1u << 1) | (i + 1 == blocks ? 1u : 0u);
        out += static_cast<char>(header & 0xFF);
        out += static_cast<char>((header >> 8) & 0xFF);
        out += static_cast<char>((header >> 16) & 0xFF);
        out += 'a';
    }
    return out;
}

TEST(DeepSeekDecode, AFrameThatExpandsBeyondTheLimitStops)
{
    auto small = WorkWatch::decode(runLengthFrame(2));
    ASSERT_TRUE(small.has_value());
    EXPECT_TRUE(*small == std::string(256 * 1024, 'a'));
    std::string bomb = runLengthFrame(WorkWatch::decodeLimit / (128 * 1024) + 64);
    ASSERT_LT(bomb.size(), 10000u);
    // Decoding stops inside the bomb: the frame after it never comes out, and the one endless line
    // before the stop is no whole line.
    EXPECT_FALSE(WorkWatch::decode(bomb + frames({ start })).has_value());
    // Nothing of it is used: the frame after it, found as the next frame start, decides.
    EXPECT_EQ(WorkWatch::deepseekTurnOf(bomb + frames({ start }), true), Turn::open);
}

// ---- deepseek(now) ----

struct FolderCase {
    const char* name;
    const char* relative; // below ".dsh/sessions"
    const char* id;
    const char* folder;
};

void PrintTo(const FolderCase& c, std::ostream* os)
{
    *os << c.name;
}

class DeepSeekFolderTest : public WorkWatchTest, public testing::WithParamInterface<FolderCase> { };

TEST_P(DeepSeekFolderTest, NamesTheSession)
{
    writeLog(std::string(".dsh/sessions/") + GetParam().relative, frames({ start }), 1);
    auto rows = watch().deepseek(now);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, GetParam().id);
    EXPECT_EQ(rows[0].cwd, GetParam().folder);
    EXPECT_EQ(rows[0].agent, "deepseek");
}

INSTANTIATE_TEST_SUITE_P(Folders, DeepSeekFolderTest,
    testing::Values(
        FolderCase { "ProjectWithSuffix", "my-project-7f3e/ab12/session.v4.jsonl.zstd", "deepseek-ab12", "7f3e" },
        FolderCase { "PlainProject", "work/ab12/session.v4.jsonl.zstd", "deepseek-ab12", "work" },
        FolderCase { "TrailingDashes", "proj--/s9/session.v4.jsonl.zstd", "deepseek-s9", "proj" },
        FolderCase { "OnlyDashes", "---/s9/session.v4.jsonl.zstd", "deepseek-s9", "" },
        FolderCase { "DeepestLevel", "a/b/session.v4.jsonl.zstd", "deepseek-b", "a" }));

TEST_F(WorkWatchTest, DeepSeekLogsTooDeepOrNotSessionsAreIgnored)
{
    writeLog(".dsh/sessions/a/b/c/d/session.v4.jsonl.zstd", frames({ start }), 1);
    writeLog(".dsh/sessions/a/b/session.v3.jsonl.zstd", frames({ start }), 1);
    writeLog(".dsh/sessions/a/subagents/session.v4.jsonl.zstd", frames({ start }), 1);
    EXPECT_TRUE(watch().deepseek(now).empty());
}

TEST_F(WorkWatchTest, DeepSeekMetadataOnlyLogGivesNoRowAndCorruptLogsHarmNoOther)
{
    writeLog(".dsh/sessions/p/quiet/session.v4.jsonl.zstd", frames({ metadata }), 1);
    writeLog(".dsh/sessions/p/broken/session.v4.jsonl.zstd", magic + std::string(64, '\xFF'), 25);
    writeLog(".dsh/sessions/p/busy/session.v4.jsonl.zstd", frames({ metadata, start }), 1);
    // The unreadable log counts as unknown: after the quiet time, never seen running, it shows nothing.
    EXPECT_EQ(summary(watch().deepseek(now)), (std::vector<std::string> { "deepseek-busy:running" }));
}

TEST_F(WorkWatchTest, DeepSeekDesktopApplicationMakesEveryRowADesktopRow)
{
    writeLog(".dsh/sessions/p/one/session.v4.jsonl.zstd", frames({ start }), 1);
    apps.launch("com.deepseek.dsh", 808);
    auto rows = watch().deepseek(now);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].host.bundle, "com.deepseek.dsh");
    EXPECT_EQ(rows[0].pid, 808);
    apps.quit("com.deepseek.dsh");
    rows = watch().deepseek(now);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].host.bundle, "com.apple.Terminal");
}

}
