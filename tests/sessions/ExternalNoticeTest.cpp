/*
 * Checks how an external notice is made from a link or from a JSON file. parse takes the link text
 * and an Environment that supplies time and identifier, and returns either a notice or a Problem
 * whose description is compared word for word; decode takes file text and returns a notice or
 * nothing. Both clean their texts, but they differ at the limits: a link with a text that is too
 * long is refused, while a file's text is cut. Tables of cases drive the parameterised tests, and
 * fixedEnvironment and fullFile give them known starting values.
 */
#include "sessions/ExternalNotice.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// Fixes the clock and the identifier, so that parse gives the same created and id on each run. The
// fraction .25 is exact in binary, which lets the test compare the double with EXPECT_EQ.
ExternalNotice::Environment fixedEnvironment()
{
    return { [] { return 1765000000.25; }, [] { return std::string("0F0E0D0C-0B0A-4908-8706-050403020100"); } };
}

std::string repeated(std::string_view piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// A link of exactly `length` characters: the title is padded with "a".
std::string linkOfLength(std::size_t length, std::string_view scheme = "tarnlight")
{
    // With the default scheme the head is 25 characters, so a length of 2048 gives a title of
    // 2023. length must not be below the head's size, as the subtraction is unsigned and would
    // wrap.
    std::string head = std::string(scheme) + "://notify?title=";
    return head + std::string(length - head.size(), 'a');
}

// One row of the link table. refusal decides which half counts: when it is set, only the
// description is compared and the fields below keep their defaults unused.
struct ParseCase {
    const char* name;
    std::string url;
    // Accepted: the fields the notice must carry. Refused: the problem's description.
    std::optional<std::string> refusal;
    std::string title = {};
    ExternalNotice::Status status = ExternalNotice::Status::info;
    std::string app = {};
    std::string detail = {};
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParseCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

ParseCase accepted(const char* name, std::string url, std::string title,
    ExternalNotice::Status status = ExternalNotice::Status::info, std::string app = {}, std::string detail = {})
{
    return { name, std::move(url), std::nullopt, std::move(title), status, std::move(app), std::move(detail) };
}

ParseCase refused(const char* name, std::string url, std::string description)
{
    return { name, std::move(url), std::move(description) };
}

using S = ExternalNotice::Status;

// Escaped, it takes 24 characters of the link, so 81 of them after the 25 of the head make 1969,
// still under 2048: the title limit is what refuses them.
const std::string thumbsUp = "%F0%9F%91%8D%F0%9F%8F%BD"; // one character: a thumb with a skin tone

class NoticeLinkTest : public testing::TestWithParam<ParseCase> { };

TEST_P(NoticeLinkTest, AcceptsOrRefusesAsTheSchemeSays)
{
    const ParseCase& c = GetParam();
    auto result = ExternalNotice::parse(c.url, fixedEnvironment());
    if (c.refusal) {
        ASSERT_TRUE(std::holds_alternative<ExternalNotice::Problem>(result));
        EXPECT_EQ(std::get<ExternalNotice::Problem>(result).description(), *c.refusal);
        return;
    }
    // The streamed description is evaluated only if the assertion fails, when the result is a
    // Problem.
    ASSERT_TRUE(std::holds_alternative<ExternalNotice>(result))
        << std::get<ExternalNotice::Problem>(result).description();
    const auto& n = std::get<ExternalNotice>(result);
    EXPECT_EQ(n.title, c.title);
    EXPECT_EQ(n.status, c.status);
    EXPECT_EQ(n.app, c.app);
    EXPECT_EQ(n.detail, c.detail);
    // The identifier from the environment is used as it stands, behind the prefix url-.
    EXPECT_EQ(n.id, "url-0F0E0D0C-0B0A-4908-8706-050403020100");
    EXPECT_EQ(n.created, 1765000000.25);
    EXPECT_EQ(n.source, "url");
    EXPECT_FALSE(n.elapsed);
    EXPECT_FALSE(n.exitCode);
}

// The rows also fix the order of the checks. Length comes before scheme, so an https link of 2049
// characters is called too long; title comes before status, so a link with no title and a bogus
// status reports the title. Cleaning comes before the limits: an app of two spaces, 40 letters and
// two line breaks decodes to 44 characters and passes as 40. A refused status or action is quoted
// up to 20 characters, which turns paused-for-a-very-long-time into paused-for-a-very-lo. A
// repeated title or status is refused, but the unknown foo may repeat.
INSTANTIATE_TEST_SUITE_P(Links, NoticeLinkTest,
    testing::Values(accepted("EscapedTitleAndUpperStatus", "tarnlight://notify?title=Build%20done&status=DONE",
                        "Build done", S::done),
        accepted("EveryFieldGiven", "tarnlight://notify?title=t&status=error&app=ci&detail=make%20test", "t", S::error,
            "ci", "make test"),
        accepted("SchemeActionAndNamesIgnoreCase", "TARNLIGHT://Notify?Title=x", "x"),
        refused("ExtraPathAfterHost", "tarnlight://notify/extra?title=x", "bad URL: unexpected path"),
        accepted("SlashAfterHost", "tarnlight://notify/?title=x", "x"),
        accepted("ActionAsPath", "tarnlight:notify?title=x", "x"),
        accepted("ActionAsPathAfterEmptyHost", "tarnlight:///notify?title=x", "x"),
        refused("UnknownAction", "tarnlight://open?title=x", "bad URL: unknown action \"open\""),
        refused("UnknownActionKeepsItsCase", "tarnlight://Open?title=x", "bad URL: unknown action \"Open\""),
        refused("UnknownActionAsPath", "tarnlight:/Open/?title=x", "bad URL: unknown action \"Open\""),
        refused("LongActionQuotedToTwenty", "tarnlight://abcdefghijklmnopqrstuvwxyz0123?title=x",
            "bad URL: unknown action \"abcdefghijklmnopqrst\""),
        refused("TitleTwice", "tarnlight://notify?title=a&title=b", "bad URL: title given twice"),
        refused("TitleTwiceInOtherCase", "tarnlight://notify?Title=a&TITLE=b", "bad URL: title given twice"),
        refused("StatusTwice", "tarnlight://notify?title=a&status=done&status=done", "bad URL: status given twice"),
        accepted("DottedCapitalIIsNoPlainI", "tarnlight://notify?T%C4%B0TLE=x&title=y", "y"),
        refused("StatusQuotedInFullLowerCase", "tarnlight://notify?title=x&status=%CE%A3%CE%91%CE%A3",
            "status must be done, error, waiting or info (got \"σας\")"),
        accepted("UnknownItemsRepeatFreely", "tarnlight://notify?title=a&foo=1&foo=2", "a"),
        refused("NoTitle", "tarnlight://notify?app=x", "title is required"),
        refused("BlankTitle", "tarnlight://notify?title=%20%09%0D%0A%E2%80%A8", "title is required"),
        refused("TitleWithoutEquals", "tarnlight://notify?title", "title is required"),
        accepted("AppWithoutEqualsIsEmpty", "tarnlight://notify?title=x&app", "x"),
        accepted("LineBreaksBecomeOneSpace", "tarnlight://notify?title=a%0A%0Ab", "a b"),
        accepted("PlusStaysPlus", "tarnlight://notify?title=1+1%2B1", "1+1+1"),
        accepted("EscapedEqualsAndAmpersand", "tarnlight://notify?title=a%3Db%26c", "a=b&c"),
        accepted("RawUnicode", "tarnlight://notify?title=构建完成", "构建完成"),
        accepted("FragmentIgnored", "tarnlight://notify?title=x#&title=y", "x"),
        accepted("TitleOfEighty", "tarnlight://notify?title=" + std::string(80, 't'), std::string(80, 't')),
        refused("TitleOfEightyOne", "tarnlight://notify?title=" + std::string(81, 't'),
            "title is longer than 80 characters"),
        accepted(
            "EightyEmojiWithModifiers", "tarnlight://notify?title=" + repeated(thumbsUp, 80), repeated("👍🏽", 80)),
        refused("EightyOneEmojiWithModifiers", "tarnlight://notify?title=" + repeated(thumbsUp, 81),
            "title is longer than 80 characters"),
        accepted("JoinedFamiliesCountOnceEach", "tarnlight://notify?title=" + repeated("👨‍👩‍👧", 80),
            repeated("👨‍👩‍👧", 80)),
        accepted(
            "AppOfForty", "tarnlight://notify?title=x&app=" + std::string(40, 'a'), "x", S::info, std::string(40, 'a')),
        refused("AppOfFortyOne", "tarnlight://notify?title=x&app=" + std::string(41, 'a'),
            "app is longer than 40 characters"),
        refused("DetailOfTwoHundredOne", "tarnlight://notify?title=x&detail=" + std::string(201, 'd'),
            "detail is longer than 200 characters"),
        accepted("CleaningComesBeforeTheLimit",
            "tarnlight://notify?title=x&app=%20%20" + std::string(40, 'a') + "%0A%0A", "x", S::info,
            std::string(40, 'a')),
        accepted("StatusTrimmedOfSpaces", "tarnlight://notify?title=x&status=%20info%20", "x", S::info),
        accepted("StatusTrimmedOfTabs", "tarnlight://notify?title=x&status=%09Waiting", "x", S::waiting),
        refused("StatusLineBreakNotTrimmed", "tarnlight://notify?title=x&status=info%0A",
            "status must be done, error, waiting or info (got \"info\n\")"),
        refused("EmptyStatus",
            "tarnlight://notify?title=x&status=", "status must be done, error, waiting or info (got \"\")"),
        refused("LongStatusQuotedToTwenty", "tarnlight://notify?title=x&status=paused-for-a-very-long-time",
            "status must be done, error, waiting or info (got \"paused-for-a-very-lo\")"),
        refused("TitleCheckedBeforeStatus", "tarnlight://notify?status=bogus", "title is required"),
        refused("OtherScheme", "https://notify?title=x", "bad URL: scheme is not tarnlight"),
        refused("NoScheme", "notify?title=x", "bad URL: scheme is not tarnlight"),
        refused("EmptyText", "", "bad URL: scheme is not tarnlight"),
        refused("MalformedEscape", "tarnlight://notify?title=%zz", "bad URL: unreadable"),
        refused("EscapeCutShort", "tarnlight://notify?title=50%", "bad URL: unreadable"),
        refused("EscapeOfBrokenUtf8", "tarnlight://notify?title=%E2%82", "bad URL: unreadable"),
        refused("PortNotANumber", "tarnlight://notify:abc?title=x", "bad URL: unreadable"),
        refused("RawSpace", "tarnlight://notify?title=a b", "bad URL: unreadable"),
        refused("EscapeInTheHost", "tarnlight://no%74ify?title=x", "bad URL: unreadable"),
        accepted("UserAndPortAreNoPartOfTheAction", "tarnlight://me@Notify:8080?title=x", "x"),
        refused("ActionQuotedWithoutUserAndPort", "tarnlight://me@Open:1/?title=x", "bad URL: unknown action \"Open\""),
        refused("LinkOf2048ReachesTheFieldChecks", linkOfLength(2048), "title is longer than 80 characters"),
        refused("LinkOf2049", linkOfLength(2049), "bad URL: longer than 2048 characters"),
        refused("LengthCheckedBeforeScheme", linkOfLength(2049, "https"), "bad URL: longer than 2048 characters")));

TEST(ParseLimits, LinkOf2048MadeOfEmojiCountsCharacters)
{
    // 2048 characters, far more bytes: the limit counts what a reader sees.
    std::string head = "tarnlight://notify?title=x&foo=";
    // The head has 31 characters, so 2017 emoji of 8 bytes each follow, 16167 bytes in all. They
    // go into the unknown item foo because the title would break its own limit of 80.
    std::string url = head + repeated("👍🏽", static_cast<int>(2048 - head.size()));
    EXPECT_TRUE(std::holds_alternative<ExternalNotice>(ExternalNotice::parse(url, fixedEnvironment())));
    url += "👍🏽";
    auto result = ExternalNotice::parse(url, fixedEnvironment());
    ASSERT_TRUE(std::holds_alternative<ExternalNotice::Problem>(result));
    EXPECT_EQ(std::get<ExternalNotice::Problem>(result).description(), "bad URL: longer than 2048 characters");
}

TEST(ParseIdentity, EachAcceptedLinkGetsAFreshUpperCaseUUID)
{
    // With no environment argument parse makes a real identifier, which is why two equal links
    // must differ in id.
    auto a = std::get<ExternalNotice>(ExternalNotice::parse("tarnlight://notify?title=x"));
    auto b = std::get<ExternalNotice>(ExternalNotice::parse("tarnlight://notify?title=x"));
    EXPECT_NE(a.id, b.id);
    // A UUID in text form is 32 hex digits and 4 hyphens. The size must hold before the fixed
    // index below is read.
    ASSERT_EQ(a.id.size(), 4u + 36u);
    EXPECT_TRUE(a.id.starts_with("url-"));
    for (char c : a.id.substr(4))
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == '-') << a.id;
    // The third group starts after 8 digits, a hyphen, 4 digits and a hyphen, at offset 14.
    EXPECT_EQ(a.id[4 + 14], '4'); // version 4: random
}

struct CleanCase {
    const char* name;
    std::string input;
    std::string expected;
};

void PrintTo(const CleanCase& c, std::ostream* os)
{
    *os << c.name;
}

class NoticeCleanTest : public testing::TestWithParam<CleanCase> { };

TEST_P(NoticeCleanTest, Cleans)
{
    EXPECT_EQ(ExternalNotice::clean(GetParam().input), GetParam().expected);
}

// A run of blanks, line breaks or control characters becomes one space and vanishes at either end,
// so OnlyBlanks gives an empty text. No-break space and zero-width space count as ordinary
// characters here and stay. Broken bytes become U+FFFD instead of causing a refusal. The literal
// with \x7f is split because b is a hex digit and would join the escape.
INSTANTIATE_TEST_SUITE_P(Texts, NoticeCleanTest,
    testing::Values(CleanCase { "Empty", "", "" }, CleanCase { "Plain", "Build done", "Build done" },
        CleanCase { "RunsOfSpacesCollapse", "  a    b  ", "a b" }, CleanCase { "TabIsABlank", "a\t\tb", "a b" },
        CleanCase { "CarriageReturnLineFeed", "a\r\nb", "a b" }, CleanCase { "LineSeparator", "a\u2028b", "a b" },
        CleanCase { "ParagraphSeparator", "a\u2029b", "a b" }, CleanCase { "NextLine", "a\u0085b", "a b" },
        CleanCase { "VerticalTabAndFormFeed", "a\v\fb", "a b" },
        CleanCase { "OtherControls",
            "a\x01\x1b\x7f"
            "b",
            "a b" },
        CleanCase { "OnlyBlanks", " \t\r\n ", "" }, CleanCase { "NoBreakSpaceIsNoSpace", "a\u00A0b", "a\u00A0b" },
        CleanCase { "FormatCharactersStay", "a\u200Bb", "a\u200Bb" },
        CleanCase { "BrokenBytesBecomeReplacement", "a\xff", "a\uFFFD" }));

// A complete notice file, as the command-line tool writes it.
nlohmann::json fullFile()
{
    // All nine keys are present, so a case can remove or spoil one and know that nothing else is
    // wrong. The two fractional numbers are exact in binary and survive the trip through text.
    return { { "id", "n1" }, { "title", "Tests" }, { "status", "error" }, { "app", "ci" }, { "detail", "make test" },
        { "created", 1765000000.5 }, { "elapsed", 75.25 }, { "exitCode", 2 }, { "source", "cli" } };
}

TEST(NoticeFile, DecodesEveryField)
{
    auto n = ExternalNotice::decode(fullFile().dump());
    ASSERT_TRUE(n);
    EXPECT_EQ(n->id, "n1");
    EXPECT_EQ(n->title, "Tests");
    EXPECT_EQ(n->status, S::error);
    EXPECT_EQ(n->app, "ci");
    EXPECT_EQ(n->detail, "make test");
    EXPECT_EQ(n->created, 1765000000.5);
    EXPECT_EQ(n->elapsed, 75.25);
    EXPECT_EQ(n->exitCode, 2);
    EXPECT_EQ(n->source, "cli");
}

TEST(NoticeFile, RoundTripsAndLeavesAbsentOptionalsOut)
{
    auto n = *ExternalNotice::decode(fullFile().dump());
    EXPECT_EQ(ExternalNotice::decode(n.encode()), n);
    // Clearing these two leaves 7 of the 9 keys: absent values are left out of the file, not
    // written as null.
    n.elapsed.reset();
    n.exitCode.reset();
    auto json = nlohmann::json::parse(n.encode());
    EXPECT_FALSE(json.contains("elapsed"));
    EXPECT_FALSE(json.contains("exitCode"));
    EXPECT_EQ(json.size(), 7u);
}

// change edits a fresh copy of the full record in place, and decodes says whether the result must
// still be accepted.
struct FileCase {
    const char* name;
    std::function<void(nlohmann::json&)> change;
    bool decodes;
};

void PrintTo(const FileCase& c, std::ostream* os)
{
    *os << c.name;
}

class NoticeFileShapeTest : public testing::TestWithParam<FileCase> { };

TEST_P(NoticeFileShapeTest, DecodesOnlyAWholeRecord)
{
    nlohmann::json file = fullFile();
    GetParam().change(file);
    EXPECT_EQ(ExternalNotice::decode(file.dump()).has_value(), GetParam().decodes);
}

// elapsed and exitCode may be missing, source and detail may not; app and detail may be empty.
// Unlike in a link, status must be in lower case. exitCode has to fit 32 signed bits, so
// 2147483648 is refused, being one above the largest value, while -2147483648 is the lowest and
// passes. A title is judged after cleaning, so one made of blanks counts as empty.
INSTANTIATE_TEST_SUITE_P(Shapes, NoticeFileShapeTest,
    testing::Values(FileCase { "Unchanged", [](auto&) {}, true },
        FileCase { "ExtraKeysIgnored", [](auto& f) { f["colour"] = "red"; }, true },
        FileCase { "NoOptionals",
            [](auto& f) {
                f.erase("elapsed");
                f.erase("exitCode");
            },
            true },
        FileCase { "EmptyAppAndDetail",
            [](auto& f) {
                f["app"] = "";
                f["detail"] = "";
            },
            true },
        FileCase { "MissingSource", [](auto& f) { f.erase("source"); }, false },
        FileCase { "MissingDetail", [](auto& f) { f.erase("detail"); }, false },
        FileCase { "CreatedAsText", [](auto& f) { f["created"] = "now"; }, false },
        FileCase { "StatusInUpperCase", [](auto& f) { f["status"] = "DONE"; }, false },
        FileCase { "UnknownStatus", [](auto& f) { f["status"] = "paused"; }, false },
        FileCase { "ExitCodeBeyond32Bits", [](auto& f) { f["exitCode"] = 2147483648LL; }, false },
        FileCase { "ExitCodeAtLowest", [](auto& f) { f["exitCode"] = -2147483648LL; }, true },
        FileCase { "ExitCodeFractional", [](auto& f) { f["exitCode"] = 1.5; }, false },
        FileCase { "TopLevelList", [](auto& f) { f = nlohmann::json::array({ 1 }); }, false },
        FileCase { "BlankTitle", [](auto& f) { f["title"] = " \n\t"; }, false },
        FileCase { "EmptyTitle", [](auto& f) { f["title"] = ""; }, false }));

// Regression: a file over a limit was dropped whole, and the long detail of a failed run with it.
TEST(NoticeFile, LongTextsAreCutToTheLinkLimits)
{
    nlohmann::json file = fullFile();
    file["title"] = repeated("👍🏽", 81);
    // 39 letters and two Chinese characters make 41, so the last is cut; counted in bytes, a limit
    // of 40 would have fallen inside 中.
    file["app"] = std::string(39, 'a') + "中文";
    // The line break becomes a space before the cut, so the 10 leading characters leave room for
    // 190 of the 300 letters.
    file["detail"] = "make test\n" + std::string(300, 'd');
    auto n = ExternalNotice::decode(file.dump());
    ASSERT_TRUE(n);
    EXPECT_EQ(n->title, repeated("👍🏽", 80));
    EXPECT_EQ(n->app, std::string(39, 'a') + "中");
    EXPECT_EQ(n->detail, "make test " + std::string(190, 'd'));
    // Texts within the limits stay whole.
    EXPECT_EQ(ExternalNotice::decode(fullFile().dump())->detail, "make test");
}

TEST(NoticeFile, TextsAreCleanedLikeALink)
{
    nlohmann::json file = fullFile();
    // A line break kept here would let the rest of the text start a line of its own, so breaks in
    // app and source must become a space too.
    file["app"] = "ci\n12:00:00.000 external notice forged";
    file["source"] = "cli\r\nurl refused: forged";
    file["title"] = "  two\n\nlines ";
    file["detail"] = "a\tb";
    auto n = ExternalNotice::decode(file.dump());
    ASSERT_TRUE(n);
    EXPECT_EQ(n->app, "ci 12:00:00.000 external notice forged");
    EXPECT_EQ(n->source, "cli url refused: forged");
    EXPECT_EQ(n->title, "two lines");
    EXPECT_EQ(n->detail, "a b");
}

TEST(NoticeFile, EveryTruncationOfAValidFileFailsWhole)
{
    // The text ends with the closing brace of the object, so any shorter prefix, the empty one
    // included, is incomplete JSON. A half-written file therefore yields nothing, not a notice
    // with some of its fields.
    std::string bytes = fullFile().dump();
    for (std::size_t n = 0; n < bytes.size(); ++n)
        EXPECT_FALSE(ExternalNotice::decode(bytes.substr(0, n))) << n;
}

}
