#include "agents/DiffBuilder.h"
#include "foundation/L10nScope.h"
#include "records/ApprovalRequest.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Kind = DiffLine::Kind;

class DiffBuilderViewTest : public testing::Test {
protected:
    ApprovalRequest edit(const std::string& path, const std::string& oldText, const std::string& newText) const
    {
        ApprovalRequest r;
        r.id = "r1";
        r.agent = "claude";
        r.tool = "Edit";
        r.kind = "edit";
        r.cwd = dir.path();
        r.filePath = path;
        r.oldText = oldText;
        r.newText = newText;
        return r;
    }
    ApprovalRequest write(const std::string& path, const std::string& newText) const
    {
        ApprovalRequest r = edit(path, "", newText);
        r.kind = "write";
        r.tool = "Write";
        r.oldText.reset();
        return r;
    }
    ApprovalView view(const ApprovalRequest& r, int queued = 0) const
    {
        return DiffBuilder::view(r, queued, home, DiffBuilder::Texts::current());
    }
    std::vector<std::string> folderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    L10nScope language { AppLanguage::en, QStringLiteral("US") };
    testsupport::TempDir dir;
    std::string home = "/nonexistent-home";
};

TEST_F(DiffBuilderViewTest, EditStartsAtTheFirstOccurrence)
{
    dir.write("f.txt", "one\ntwo\nTARGET\nfour\nTARGET\n");
    ApprovalView v = view(edit(dir.file("f.txt"), "TARGET", "CHANGED"));
    EXPECT_EQ(v.id, "r1");
    EXPECT_EQ(v.title, "Claude wants to edit f.txt");
    EXPECT_EQ(v.meta, QString::fromStdString(dir.path()) + " · line 3");
    ASSERT_EQ(v.lines.size(), 2u);
    EXPECT_EQ(v.lines[0], (DiffLine { Kind::del, "TARGET", 3 }));
    EXPECT_EQ(v.lines[1], (DiffLine { Kind::add, "CHANGED", 3 }));
}

struct SizeCase {
    const char* name;
    std::size_t size;
    bool located;
};

class DiffBuilderSizeTest : public DiffBuilderViewTest, public testing::WithParamInterface<SizeCase> { };

TEST_P(DiffBuilderSizeTest, LargeFilesAreNotRead)
{
    std::string body(GetParam().size - 7, 'x');
    body += "\nNEEDLE";
    dir.write("big.txt", body);
    ApprovalView v = view(edit(dir.file("big.txt"), "NEEDLE", "pin"));
    EXPECT_EQ(v.meta.endsWith(" · line 2"), GetParam().located) << v.meta.toStdString();
    EXPECT_EQ(v.lines[0].number, GetParam().located ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DiffBuilderSizeTest,
    testing::Values(SizeCase { "JustBelowTheCap", 3'999'999, true }, SizeCase { "AtTheCap", 4'000'000, false }));

struct StrangeTarget {
    const char* name;
    std::string path; // "<dir>" stands for the test's folder
    bool fifo;
};

void PrintTo(const StrangeTarget& c, std::ostream* os)
{
    *os << c.name;
}

class DiffBuilderStrangeTargetTest : public DiffBuilderViewTest, public testing::WithParamInterface<StrangeTarget> { };

// A hang here would stop the test program: none of these may be read.
TEST_P(DiffBuilderStrangeTargetTest, CountsAsUnreadable)
{
    std::string path = GetParam().path == "<dir>" ? dir.path() : GetParam().path;
    if (GetParam().fifo) {
        path = dir.file("pipe");
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }
    ApprovalView edited = view(edit(path, "a", "b"));
    EXPECT_FALSE(edited.meta.contains("line"));
    EXPECT_EQ(edited.lines[0], (DiffLine { Kind::del, "a", 1 }));
    ApprovalView written = view(write(path, "x\ny"));
    EXPECT_TRUE(written.title.startsWith("Claude wants to create ")) << written.title.toStdString();
    EXPECT_EQ(written.lines.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Targets, DiffBuilderStrangeTargetTest,
    testing::Values(StrangeTarget { "FifoWithoutWriter", "", true }, StrangeTarget { "DevZero", "/dev/zero", false },
        StrangeTarget { "Directory", "<dir>", false }));

TEST_F(DiffBuilderViewTest, NonUtf8FileCountsAsAbsent)
{
    dir.write("latin1.txt", "caf\xe9\nTARGET\n");
    EXPECT_EQ(view(edit(dir.file("latin1.txt"), "TARGET", "x")).lines[0].number, 1);
    // Replaced all the same: never "create" (the table below pins the card).
    EXPECT_EQ(view(write(dir.file("latin1.txt"), "x")).title, "Claude wants to rewrite latin1.txt");
}

struct RewriteCase {
    const char* name;
    std::string content; // of the file the write replaces
    bool link; // the request names a link to it
    std::optional<QString> note; // the size note that stands in for the diff; none: a diff is shown
};

void PrintTo(const RewriteCase& c, std::ostream* os)
{
    *os << c.name;
}

// 120,000 lines of 38 bytes: a log of 4.57 MB, as an agent replaces it with one line.
std::string longLog()
{
    std::string line = "2026-12-17 09:00:00 worker ok 0000000\n";
    std::string text;
    text.reserve(line.size() * 120000);
    for (int i = 0; i < 120000; ++i)
        text += line;
    return text;
}

class DiffBuilderRewriteTest : public DiffBuilderViewTest, public testing::WithParamInterface<RewriteCase> { };

// A write over a file the card cannot compare still says that the file is rewritten, and how big the
// file is that goes. Reported: a 4.57 MB file replaced by one line showed "wants to create".
TEST_P(DiffBuilderRewriteTest, TitleSaysRewriteWhateverTheFile)
{
    const RewriteCase& c = GetParam();
    dir.write("target.log", c.content);
    std::string path = dir.file("target.log");
    if (c.link) {
        std::filesystem::create_symlink(path, dir.file("link.log"));
        path = dir.file("link.log");
    }
    ApprovalView v = view(write(path, "cleared\n"));
    const QString name = QString::fromStdString(std::filesystem::path(path).filename().string());
    EXPECT_EQ(v.title, "Claude wants to rewrite " + name);
    ASSERT_FALSE(v.lines.empty());
    if (!c.note) {
        EXPECT_NE(v.lines[0].kind, Kind::note) << "a file the card can read is compared";
        return;
    }
    ASSERT_EQ(v.lines.size(), 3u);
    EXPECT_EQ(v.lines[0], (DiffLine { Kind::note, *c.note, std::nullopt }));
    EXPECT_EQ(v.lines[1], (DiffLine { Kind::add, "cleared", 1 }));
    EXPECT_EQ(v.lines[2], (DiffLine { Kind::add, "", 2 }));
}

INSTANTIATE_TEST_SUITE_P(Targets, DiffBuilderRewriteTest,
    testing::Values(RewriteCase { "TextJustBelowTheCapIsCompared", std::string(3'999'999, 'x'), false, std::nullopt },
        RewriteCase { "TextAtTheCap", std::string(4'000'000, 'x'), false, "(current file: 4.00 MB, not shown)" },
        RewriteCase { "LongLogReplacedByOneLine", longLog(), false, "(current file: 4.56 MB, not shown)" },
        RewriteCase { "LinkToALargeFile", longLog(), true, "(current file: 4.56 MB, not shown)" },
        RewriteCase { "NotUtf8", "caf\xe9\n", false, "(current file: 5 bytes, not shown)" },
        RewriteCase { "EmptyFileIsCompared", "", false, std::nullopt }),
    testing::PrintToStringParamName());

TEST_F(DiffBuilderViewTest, PathsResolveAgainstCwdAndHome)
{
    dir.write("sub/f.txt", "a\nTARGET\n");
    ApprovalView relative = view(edit("sub/f.txt", "TARGET", "x"));
    EXPECT_EQ(relative.meta, QString::fromStdString(dir.file("sub")) + " · line 2");

    home = dir.path();
    ApprovalView tilde = view(edit("~/sub/f.txt", "TARGET", "x"));
    EXPECT_EQ(tilde.meta, "~/sub · line 2");
    ApprovalView atHome = view(edit(dir.file("g.txt"), "a", "b"));
    EXPECT_EQ(atHome.meta, "~");
}

TEST_F(DiffBuilderViewTest, HomeShortensOnlyAtAFolderBoundary)
{
    home = "/home/al";
    ApprovalRequest r = edit("/home/alice/x/f.txt", "a", "b");
    EXPECT_EQ(view(r).meta, "/home/alice/x");
    r.filePath = "/home/al/x/f.txt";
    EXPECT_EQ(view(r).meta, "~/x");
}

TEST_F(DiffBuilderViewTest, WriteOfAMissingFileShowsItsFirst400Lines)
{
    std::string text;
    for (int i = 1; i <= 450; ++i)
        text += "n" + std::to_string(i) + "\n";
    ApprovalView v = view(write(dir.file("new.txt"), text), 2);
    EXPECT_EQ(v.title, "Claude wants to create new.txt");
    EXPECT_EQ(v.meta, QString::fromStdString(dir.path()) + " · 2 more");
    ASSERT_EQ(v.lines.size(), 400u);
    EXPECT_EQ(v.lines.front(), (DiffLine { Kind::add, "n1", 1 }));
    EXPECT_EQ(v.lines.back(), (DiffLine { Kind::add, "n400", 400 }));
}

TEST_F(DiffBuilderViewTest, WriteOverAnExistingFileDiffsItFromLineOne)
{
    dir.write("f.txt", "a\nb\n");
    ApprovalRequest r = write(dir.file("f.txt"), "a\nc\n");
    r.agent = "grok";
    ApprovalView v = view(r);
    EXPECT_EQ(v.title, "Grok wants to rewrite f.txt");
    ASSERT_EQ(v.lines.size(), 4u);
    EXPECT_EQ(v.lines[1], (DiffLine { Kind::del, "b", 2 }));
}

TEST_F(DiffBuilderViewTest, ShellShowsTheNoteThen200CommandLines)
{
    ApprovalRequest r = edit("", "", "");
    r.kind = "shell";
    r.filePath.reset();
    r.cwd = "/srv/app";
    r.note = "needs network";
    std::string command;
    for (int i = 1; i <= 250; ++i)
        command += "echo " + std::to_string(i) + "\n";
    r.command = command;
    ApprovalView v = view(r);
    EXPECT_EQ(v.title, "Claude wants to run a command");
    EXPECT_EQ(v.meta, "/srv/app");
    ASSERT_EQ(v.lines.size(), 201u);
    EXPECT_EQ(v.lines[0], (DiffLine { Kind::note, "needs network", std::nullopt }));
    EXPECT_EQ(v.lines[1], (DiffLine { Kind::command, "echo 1", std::nullopt }));
    EXPECT_EQ(v.lines[200], (DiffLine { Kind::command, "echo 200", std::nullopt }));

    r.note = "";
    r.command = std::string("rm \xff\xfe x");
    ApprovalView broken = view(r);
    ASSERT_EQ(broken.lines.size(), 1u);
    EXPECT_EQ(broken.lines[0].text, QString::fromUtf8("rm \xEF\xBF\xBD\xEF\xBF\xBD x"));
}

struct UnreadCase {
    const char* name;
    std::string kind;
    std::string file; // in the test's folder, which holds "f.txt"; empty: none
    std::optional<std::string> oldText;
    std::optional<std::string> newText;
    std::optional<std::string> note;
    QString title;
    std::vector<DiffLine> lines;
};

void PrintTo(const UnreadCase& c, std::ostream* os)
{
    *os << c.name;
}

class DiffBuilderUnreadTest : public DiffBuilderViewTest, public testing::WithParamInterface<UnreadCase> { };

// The hook could not read the step's text (its event was too large to parse whole). A Write of 70 MB
// once showed as an empty new file; now the card says the text is too large to show, and never shows
// a diff of what it does not know.
TEST_P(DiffBuilderUnreadTest, SaysTheTextIsTooLargeToShow)
{
    const UnreadCase& c = GetParam();
    dir.write("f.txt", "a\nb\n");
    ApprovalRequest r = edit(c.file.empty() ? std::string() : dir.file(c.file), "", "");
    r.kind = c.kind;
    if (c.file.empty())
        r.filePath.reset();
    r.oldText = c.oldText;
    r.newText = c.newText;
    r.note = c.note;
    r.textOmitted = true;
    const ApprovalView v = view(r);
    EXPECT_EQ(v.title, c.title);
    EXPECT_EQ(v.lines, c.lines);
}

const DiffLine tooLarge { Kind::note, "(content too large to show)", std::nullopt };

INSTANTIATE_TEST_SUITE_P(Requests, DiffBuilderUnreadTest,
    testing::Values(UnreadCase { "WriteOfANewFile", "write", "new.txt", std::nullopt, std::nullopt, std::nullopt,
                        "Claude wants to create new.txt", { tooLarge } },
        UnreadCase { "WriteOverAFile", "write", "f.txt", std::nullopt, std::nullopt, std::nullopt,
            "Claude wants to rewrite f.txt", { tooLarge } },
        // The new text was read, the old one not: still no diff, which would show "b" as all there is.
        UnreadCase { "EditWithOneTextRead", "edit", "f.txt", std::nullopt, "b", std::nullopt,
            "Claude wants to edit f.txt", { tooLarge } },
        UnreadCase { "CommandWithItsNote", "shell", "", std::nullopt, std::nullopt, "Clean",
            "Claude wants to run a command", { { Kind::note, "Clean", std::nullopt }, tooLarge } }),
    testing::PrintToStringParamName());

TEST_F(DiffBuilderViewTest, UnreadTextInGerman)
{
    L10nScope german(AppLanguage::de, QStringLiteral("DE"));
    ApprovalRequest r = write(dir.file("new.txt"), "");
    r.textOmitted = true;
    EXPECT_EQ(view(r).lines,
        (std::vector<DiffLine> { { Kind::note, QString::fromUtf8("(Inhalt zu groß zum Anzeigen)"), std::nullopt } }));
}

// What the card draws is what the text holds, in its order: a character that reorders what follows
// (echo U+202E "evil" read "echo live") or hides a difference shows as a mark in every text the card
// takes from the request. Lines are compared as the agent sent them.
TEST_F(DiffBuilderViewTest, TextsAreGivenAsTheCardDrawsThem)
{
    ApprovalRequest shell = edit("", "", "");
    shell.kind = "shell";
    shell.filePath.reset();
    shell.cwd = "/srv/\u2067app";
    shell.note = "clean\u200Bup";
    shell.command = "echo \u202Eevil\n\tdone";
    ApprovalView v = view(shell);
    EXPECT_EQ(v.meta, QString::fromUtf8("/srv/⟨U+2067⟩app"));
    ASSERT_EQ(v.lines.size(), 3u);
    EXPECT_EQ(v.lines[0].text, QString::fromUtf8("clean⟨U+200B⟩up"));
    EXPECT_EQ(v.lines[1].text, QString::fromUtf8("echo ⟨U+202E⟩evil"));
    EXPECT_EQ(v.lines[2].text, "    done");

    // A file name that turns its extension around, and a change that would have looked like none.
    ApprovalView edited = view(edit(dir.file("photo\u202Egnp.exe"), "rm\u200B -rf", "rm -rf"));
    EXPECT_EQ(edited.title, QString::fromUtf8("Claude wants to edit photo⟨U+202E⟩gnp.exe"));
    EXPECT_EQ(edited.lines,
        (std::vector<DiffLine> { { Kind::del, QString::fromUtf8("rm⟨U+200B⟩ -rf"), 1 }, { Kind::add, "rm -rf", 1 } }));

    ApprovalView created = view(write(dir.file("n.txt"), "\u202Dx\nok"));
    EXPECT_EQ(created.lines[0].text, QString::fromUtf8("⟨U+202D⟩x"));
    EXPECT_EQ(created.lines[1].text, "ok");
}

TEST_F(DiffBuilderViewTest, SimplifiedChineseTexts)
{
    L10nScope chinese(AppLanguage::zhHans, QStringLiteral("CN"));
    dir.write("f.txt", "a\nTARGET\n");
    ApprovalView v = view(edit(dir.file("f.txt"), "TARGET", "TARGET"), 1);
    EXPECT_EQ(v.title, QStringLiteral("Claude 想修改 f.txt"));
    EXPECT_EQ(v.meta, QString::fromStdString(dir.path()) + QStringLiteral(" · 还有 1 个 · 第 2 行"));
    EXPECT_EQ(v.lines, (std::vector<DiffLine> { { Kind::note, QStringLiteral("（没有内容变化）"), std::nullopt } }));
}

TEST_F(DiffBuilderViewTest, StrangePathsAreOnlyRead)
{
    dir.write("real.txt", "a\nTARGET\n");
    dir.write("sub/.keep", "");
    const auto before = folderEntries();
    ApprovalView dotted = view(edit(dir.file("sub/../real.txt"), "TARGET", "x"));
    EXPECT_TRUE(dotted.meta.endsWith(" · line 2"));
    // A NUL would cut the path short at the system call and name another file.
    ApprovalView cut = view(edit(dir.file("real.txt") + std::string(1, '\0') + "/../../etc", "TARGET", "x"));
    EXPECT_FALSE(cut.meta.contains("line"));
    view(write(dir.file("sub/../made.txt"), "x"));
    EXPECT_EQ(folderEntries(), before);
}

}
