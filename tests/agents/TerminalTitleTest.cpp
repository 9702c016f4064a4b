/*
 * Drives TerminalTitle::parse with window titles and checks the label it returns: the text to
 * show, the busy flag and the program's name. In the table, titles with several fields are built
 * by parts(), which joins them with a spaced em dash. One shared test body runs the table's
 * ordinary and edge cases, while the free-standing tests after it cover control characters and
 * very large input. The tests change no shared state, so they can run in any order.
 */
#include "agents/TerminalTitle.h"

#include "foundation/L10n.h"

#include <gtest/gtest.h>

namespace {

// The title expected when parse finds nothing to show, as with a blank title or a status that is
// only a spinner. It goes through L() so that it follows the text L() gives.
QString terminal()
{
    return L(QStringLiteral("终端"));
}

struct TitleCase {
    const char* name;
    QString title;
    TerminalLabel expected;
};

// googletest finds this overload by argument-dependent lookup and prints the case's name in
// failure messages instead of the struct's raw bytes.
void PrintTo(const TitleCase& c, std::ostream* os)
{
    *os << c.name;
}

class TerminalTitleTable : public ::testing::TestWithParam<TitleCase> { };

TEST_P(TerminalTitleTable, Parses)
{
    const TitleCase& c = GetParam();
    TerminalLabel label = TerminalTitle::parse(c.title);
    EXPECT_EQ(label.title, c.expected.title);
    EXPECT_EQ(label.busy, c.expected.busy);
    EXPECT_EQ(label.program, c.expected.program);
}

const QString dash = QStringLiteral(" \u2014 ");

QString parts(std::initializer_list<const char16_t*> list)
{
    QStringList out;
    for (const char16_t* p : list)
        out << QString::fromUtf16(p);
    return out.join(dash);
}

// When the last field is a size such as 120×40, the first field is dropped, the field before the
// size names the program after ▸, and the middle is split at " - ". The longest piece wins and
// ties are joined again. A piece ending in … or ... is set aside unless all are cut: "aaaaa…" has
// 6 characters against 5 for "bb...", so it wins, while "aaaa…" ties at 5 and both stay. Lengths
// count whole characters, so the joined emoji is 1 and loses to "ab". A Latin x or a line break in
// the size leaves the title whole.
INSTANTIATE_TEST_SUITE_P(Cases, TerminalTitleTable,
    ::testing::Values(TitleCase { "SpinnerStatusAndProgram",
                          parts({ u"proj", u"\u280B - fixing tests", u"zsh \u25B8 claude", u"120\u00D740" }),
                          { "fixing tests", true, "claude" } },
        TitleCase { "ThreePartsComeOutWhole", parts({ u"proj", u"-zsh", u"80\u00D724" }),
            { parts({ u"proj", u"-zsh", u"80\u00D724" }), false, "" } },
        TitleCase { "LatinXIsNoSize", parts({ u"proj", u"task", u"zsh \u25B8 vim", u"120x40" }),
            { parts({ u"proj", u"task", u"zsh \u25B8 vim", u"120x40" }), false, "" } },
        TitleCase { "BlanksAroundTheSizeMark", parts({ u"proj", u"task", u"zsh \u25B8 vim", u"120 \u00D7\t40" }),
            { "task", false, "vim" } },
        TitleCase { "LineBreakBesideTheSizeMark", parts({ u"proj", u"task", u"zsh \u25B8 vim", u"120\n\u00D740" }),
            { parts({ u"proj", u"task", u"zsh \u25B8 vim", u"120\n\u00D740" }), false, "" } },
        TitleCase { "ArabicIndicDigitsInTheSize",
            parts({ u"proj", u"task", u"zsh \u25B8 vim", u"\u0661\u0662\u0660\u00D7\u0664\u0660" }),
            { "task", false, "vim" } },
        TitleCase { "FivePartsDropTheRepeatedShell",
            parts({ u"user", u"proj", u"task - zsh", u"zsh \u25B8 vim", u"80\u00D724" }),
            { parts({ u"proj", u"task" }), false, "vim" } },
        TitleCase { "SeparatorStraddlingTwoMiddleParts", parts({ u"user", u"a -", u"b", u"sh", u"80\u00D724" }),
            { "\u2014 b", false, "" } },
        TitleCase { "LongestPieceWins", parts({ u"p", u"abcd - xy", u"zsh", u"80\u00D724" }), { "abcd", false, "" } },
        TitleCase { "EquallyLongPiecesAreJoined", parts({ u"p", u"abc - xyz", u"zsh", u"80\u00D724" }),
            { "abc - xyz", false, "" } },
        TitleCase { "CutPieceSetAside", parts({ u"p", u"a much longer status\u2026 - bb", u"zsh", u"80\u00D724" }),
            { "bb", false, "" } },
        TitleCase { "AllCutLongestWins", parts({ u"p", u"aaaaa\u2026 - bb...", u"zsh", u"80\u00D724" }),
            { "aaaaa\u2026", false, "" } },
        TitleCase { "AllCutEquallyLongJoined", parts({ u"p", u"aaaa\u2026 - bb...", u"zsh", u"80\u00D724" }),
            { "aaaa\u2026 - bb...", false, "" } },
        TitleCase { "OnlyASpinner", parts({ u"p", u"\u2819", u"zsh \u25B8 claude", u"80\u00D724" }),
            { terminal(), true, "claude" } },
        TitleCase { "SpinnerWithCombiningMarkIsText", parts({ u"p", u"\u280B\u0301 - work", u"zsh", u"80\u00D724" }),
            { "work", false, "" } },
        TitleCase { "ZwjEmojiIsOneCharacter",
            parts({ u"p", u"\U0001F469\u200D\U0001F4BB - ab", u"zsh", u"80\u00D724" }), { "ab", false, "" } },
        TitleCase { "ProcessWithoutMarkComparesNoShell", parts({ u"p", u"a - -zsh", u"-zsh", u"80\u00D724" }),
            { "-zsh", false, "" } },
        TitleCase { "EmptyTitle", QString(), { terminal(), false, "" } },
        TitleCase { "BlankTitle", QStringLiteral(" \t\n\u3000 "), { terminal(), false, "" } },
        TitleCase {
            "SessionTitleTrimmedWhole", QStringLiteral("  Fix the login bug \n"), { "Fix the login bug", false, "" } }),
    [](const ::testing::TestParamInfo<TitleCase>& info) { return std::string(info.param.name); });

TEST(TerminalTitleBadInput, ControlCharactersStayText)
{
    // The first piece beats "x" on length and must come back with its control characters and
    // escape sequence intact, as must the program's name.
    QString title = parts({ u"p", u"\u0001\u001B[31mred\u0007 - x", u"zsh \u25B8 \u0003claude", u"80\u00D724" });
    TerminalLabel label = TerminalTitle::parse(title);
    EXPECT_EQ(label.title, QStringLiteral("\u0001\u001B[31mred\u0007"));
    EXPECT_EQ(label.program, QStringLiteral("\u0003claude"));
}

TEST(TerminalTitleBadInput, TenThousandParts)
{
    QStringList list;
    // With the process and the size this makes 10002 fields. The first, p0, is dropped, so the
    // title runs from p1 to p9999.
    for (int i = 0; i < 10000; ++i)
        list << QStringLiteral("p%1").arg(i);
    list << QStringLiteral("zsh \u25B8 node") << QStringLiteral("80\u00D724");
    TerminalLabel label = TerminalTitle::parse(list.join(dash));
    // The middle is every part but the first: one piece, since no " - " splits it.
    EXPECT_TRUE(label.title.startsWith(QStringLiteral("p1 \u2014 p2 \u2014 ")));
    EXPECT_TRUE(label.title.endsWith(QStringLiteral("p9999")));
    EXPECT_EQ(label.program, QStringLiteral("node"));
}

TEST(TerminalTitleBadInput, OneMegabyte)
{
    // The middle holds 200000 spinners and 199999 separators of 3 characters, 799997 in all. Once
    // the spinners are taken off nothing is left, hence the fallback title with busy set.
    QStringList spinners(200000, QStringLiteral("\u280B"));
    TerminalLabel label = TerminalTitle::parse(QStringList {
        QStringLiteral("p"), spinners.join(QStringLiteral(" - ")), QStringLiteral("zsh"), QStringLiteral("80\u00D724") }
                                                   .join(dash));
    EXPECT_EQ(label.title, terminal());
    EXPECT_TRUE(label.busy);

    // Without a separator the 1048576 letters are one title and come back uncut.
    QString plain(1 << 20, u'a');
    EXPECT_EQ(TerminalTitle::parse(plain).title.size(), plain.size());
}

}
