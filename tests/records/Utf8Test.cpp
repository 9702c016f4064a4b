/*
 * Pins how the utf8 helpers treat broken, cut and combined characters. The tests share no state:
 * each feeds literal text to one or two functions and compares the result, with broken bytes
 * written as escapes. Repair, checking, trimming at a cut and counting are separate functions with
 * their own expectations.
 */
#include "records/Utf8.h"

#include <gtest/gtest.h>

TEST(Utf8, SanitizeReplacesEachBadSequence)
{
    // The literal is split after \xff because b is a hex digit and would otherwise be read as part
    // of the escape.
    struct {
        std::string in, out;
    } cases[] = {
        { "plain", "plain" }, { "中文", "中文" },
        { "a\xff"
          "b",
            "a\uFFFD"
            "b" },
        { "\xe4\xb8", "\uFFFD" }, // truncated 3-byte sequence is one maximal subpart
        { "\xc0\xaf", "\uFFFD\uFFFD" }, // overlong
        { "\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD" }, // surrogate
        { "\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD" }, // above U+10FFFF
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8::sanitize(c.in), c.out) << c.in;
}

// Validity is checked eight ASCII bytes at a time; a bad byte must be found wherever it sits in a word.
TEST(Utf8, ValidityAtEveryPositionOfALongText)
{
    const std::string ascii(40, 'x');
    EXPECT_TRUE(utf8::isValid(ascii));
    EXPECT_TRUE(utf8::isValid(ascii + "中文" + ascii));
    // The bound is inclusive so that the bad bytes also land after the last x.
    for (std::size_t at = 0; at <= ascii.size(); ++at) {
        std::string bad = ascii;
        bad.insert(at, "\xff");
        EXPECT_FALSE(utf8::isValid(bad)) << at;
        std::string cut = ascii;
        cut.insert(at, "\xe4\xb8");
        EXPECT_FALSE(utf8::isValid(cut)) << at;
    }
}

TEST(Utf8, ByteCutsInsideACharacter)
{
    const std::string text = "中文ab"; // 3 + 3 + 2 bytes
    EXPECT_EQ(utf8::skipLeadingContinuation(text.substr(1)), "文ab");
    EXPECT_EQ(utf8::skipLeadingContinuation(text.substr(2)), "文ab");
    EXPECT_EQ(utf8::skipLeadingContinuation(text.substr(3)), "文ab");
    EXPECT_EQ(utf8::dropIncompleteTail(text.substr(0, 4)), "中");
    // Five bytes are 中 and two of the three bytes of 文, so only 中 is whole.
    EXPECT_EQ(utf8::dropIncompleteTail(text.substr(0, 5)), "中");
    EXPECT_EQ(utf8::dropIncompleteTail(text.substr(0, 6)), "中文");
    EXPECT_EQ(utf8::dropIncompleteTail("😀"), "😀");
    EXPECT_EQ(utf8::dropIncompleteTail(std::string("😀").substr(0, 3)), "");
    EXPECT_EQ(utf8::dropIncompleteTail(""), "");
}

TEST(Utf8, GraphemesCountUserPerceivedCharacters)
{
    EXPECT_EQ(utf8::graphemeCount(""), 0u);
    EXPECT_EQ(utf8::graphemeCount("abc"), 3u);
    EXPECT_EQ(utf8::graphemeCount("👩‍👩‍👧🇩🇪"), 2u);
    EXPECT_EQ(utf8::graphemeCount("\r\n"), 1u);
    EXPECT_EQ(utf8::prefixGraphemes("e\u0301xyz", 1), "e\u0301");
    EXPECT_EQ(utf8::prefixGraphemes("ab", 5), "ab");
}
