/*
 * Follows a desktop entry from raw text to a started program: splitting Exec into arguments,
 * parsing groups, escapes and localized keys, reading from disk, and opening. Opening goes through
 * a fake launcher that records starts and activations, so the tests can check the program and
 * arguments without running anything. Failures show as an empty optional when parsing or reading,
 * and as a reason text when opening.
 */
#include "platform/DesktopEntryFile.h"

#include "platform/AppLauncher.h"
#include "platform/FakeAppLauncher.h"
#include "support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace {

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

TEST(DesktopEntryFile, ExecSplitsIntoArgumentsAndExpandsFieldCodes)
{
    // The values stand in the order icon, name, entry path, and feed %i, %c and %k in the rows
    // below. The second set has no icon, which makes %i vanish together with its --icon flag.
    const DesktopEntryFile::Expansion withIcon { QStringLiteral("editor-icon"), QStringLiteral("Editor"),
        QStringLiteral("/apps/editor.desktop") };
    const DesktopEntryFile::Expansion noIcon { QString(), QStringLiteral("Editor"), QStringLiteral("/apps/editor.desktop") };
    struct Row {
        const char* exec;
        bool icon;
        std::optional<QStringList> args;
    };
    using L = QStringList;
    // An empty optional means the whole line is refused: an unknown code, a lone percent sign at
    // the end, an unclosed quote, or nothing left to run. A file code that is a whole argument
    // disappears, but inside a longer one only the code goes, so --file=%f leaves --file=. A
    // backslash in quotes escapes just the quote, backtick, dollar and backslash; before q it
    // stays. Shell operators have no meaning here and come through as plain text.
    const Row rows[] = {
        { "gedit", true, L { "gedit" } },
        { "  /usr/bin/gedit   --new-window  ", true, L { "/usr/bin/gedit", "--new-window" } },
        { R"("/opt/My App/run" "two words")", true, L { "/opt/My App/run", "two words" } },
        { R"(sh "a\"b" "c\`d" "e\$f" "g\\h")", true, L { "sh", "a\"b", "c`d", "e$f", "g\\h" } },
        { R"(app "x\qy")", true, L { "app", "x\\qy" } },
        { "app\ttab", true, L { "app", "tab" } },
        { "app %f %F %u %U %d %D %n %N %v %m", true, L { "app" } },
        { "app --file=%f", true, L { "app", "--file=" } },
        { "app %i", true, L { "app", "--icon", "editor-icon" } },
        { "app %i", false, L { "app" } },
        { "app --name %c --from %k", true, L { "app", "--name", "Editor", "--from", "/apps/editor.desktop" } },
        { "app 100%%", true, L { "app", "100%" } },
        { "app %z", true, std::nullopt },
        { "app %", true, std::nullopt },
        { R"(app "unbalanced)", true, std::nullopt },
        { "a;b|c", true, L { "a;b|c" } },
        { "app > out & rm *", true, L { "app", ">", "out", "&", "rm", "*" } },
        { R"(app "")", true, L { "app", "" } },
        { "", true, std::nullopt },
        { "%f", true, std::nullopt },
    };
    for (const Row& row : rows) {
        const std::optional<QStringList> got = DesktopEntryFile::splitExec(QString::fromUtf8(row.exec), row.icon ? withIcon : noIcon);
        // The arguments are joined with a bar in the failure message, so a wrong split can be told
        // from a wrong character.
        EXPECT_EQ(got, row.args) << row.exec << " → " << (got ? got->join(u'|').toStdString() : "none");
    }
}

TEST(DesktopEntryFile, ReadsTheEntryGroupWithEscapesAndLocalizedKeys)
{
    // The entry group sits between two others that also hold Name or Icon, to show that neither
    // leaks in. The second Name inside the group must lose to the first. C++ escaping comes on
    // top: four backslashes and an s here are two and an s in the file, which unescape to one and
    // an s. Exec's quoting keeps that backslash, since s is nothing it escapes.
    const QByteArray text = "# comment\n[Desktop Action new]\nName=Not this\n[Desktop Entry]\nName=Files\n"
                            "Name[de]=Dateien\nName[de_AT]=Dateien (AT)\nName[sr@latin]=Fajlovi\n"
                            "Exec=\"/opt/my\\\\sapp\" \"--dir=a\\sb\" x\\sy\nIcon = files\nComment=one\\ntwo\nTerminal=true\n"
                            "Name=second\n[Other]\nIcon=other\n";
    const std::optional<DesktopEntryFile> entry = DesktopEntryFile::parse(text, QStringLiteral("/x/files.desktop"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->value(QStringLiteral("Name")), QStringLiteral("Files"));
    EXPECT_EQ(entry->value(QStringLiteral("Icon")), QStringLiteral("files"));
    EXPECT_EQ(entry->value(QStringLiteral("Comment")), QStringLiteral("one\ntwo"));
    EXPECT_TRUE(entry->boolean(QStringLiteral("Terminal")));
    // The file escape "\s" is a space, "\\" a backslash; then Exec's own quoting applies, so an
    // unquoted space still separates arguments.
    EXPECT_EQ(entry->command(), (QStringList { QStringLiteral("/opt/my\\sapp"), QStringLiteral("--dir=a b"), QStringLiteral("x"), QStringLiteral("y") }));
    struct Row {
        const char* locale;
        const char* name;
    };
    // The lookup goes from the most exact key to the plainest. de_AT@euro has no key of its own
    // and takes de_AT, de_DE falls back to de, and sr_RS@latin drops the country but keeps the
    // modifier to reach sr@latin. With no match, or an empty locale, the plain Name is used.
    for (const Row& row : { Row { "de_DE", "Dateien" }, Row { "de_AT", "Dateien (AT)" }, Row { "de_AT@euro", "Dateien (AT)" },
             Row { "sr_RS@latin", "Fajlovi" }, Row { "fr_FR", "Files" }, Row { "", "Files" } })
        EXPECT_EQ(entry->localized(QStringLiteral("Name"), QString::fromUtf8(row.locale)), QString::fromUtf8(row.name))
            << row.locale;

    // Keys without the entry group's header make no entry.
    EXPECT_FALSE(DesktopEntryFile::parse("Name=x\n"));
    // The bytes ff and fe can't occur in UTF-8, and one such value refuses the whole text.
    EXPECT_FALSE(DesktopEntryFile::parse("[Desktop Entry]\nName=\xff\xfe\n"));
}

TEST(DesktopEntryFile, ReadsOnlySmallRegularFiles)
{
    testsupport::TempDir dir;
    dir.write("ok.desktop", "[Desktop Entry]\nName=Ok\nExec=ok\n");
    EXPECT_TRUE(DesktopEntryFile::read(q(dir.file("ok.desktop"))));
    // The padding alone is as long as the cap, so the 25 bytes before it push the file over. It is
    // a comment line, which leaves the size as the reason to refuse.
    dir.write("big.desktop", "[Desktop Entry]\nName=Big\n" + std::string(DesktopEntryFile::sizeCap, '#'));
    EXPECT_FALSE(DesktopEntryFile::read(q(dir.file("big.desktop"))));
    // Writing a file below it makes folder.desktop a directory, despite its suffix.
    dir.write("folder.desktop/inside", "x");
    EXPECT_FALSE(DesktopEntryFile::read(q(dir.file("folder.desktop"))));
    ASSERT_EQ(::mkfifo(dir.file("fifo.desktop").c_str(), 0600), 0);
    // A FIFO with no writer would block a plain open; it is refused at once.
    EXPECT_FALSE(DesktopEntryFile::read(q(dir.file("fifo.desktop"))));
    EXPECT_FALSE(DesktopEntryFile::read(q(dir.file("missing.desktop"))));
}

TEST(DesktopEntryFile, OpeningAnEntryStartsItsCommandOrActivatesItsWindow)
{
    testsupport::TempDir dir;
    // Entries in this folder open without an execute bit. Downloads is not in the list, so the two
    // entries there differ only in their mode, and that decides which one opens.
    const QStringList folders { q(dir.file("apps")) };
    dir.write("apps/tool.desktop", "[Desktop Entry]\nName=Tool\nExec=/bin/true --x %U\nPath=/tmp\n");
    dir.write("apps/term.desktop", "[Desktop Entry]\nName=Term\nExec=/bin/echo hi\nTerminal=true\n");
    dir.write("apps/broken.desktop", "[Desktop Entry]\nName=Broken\nExec=/bin/true \"open\n");
    dir.write("Downloads/evil.desktop", "[Desktop Entry]\nName=Evil\nExec=/bin/true\n");
    dir.write("Downloads/trusted.desktop", "[Desktop Entry]\nName=Trusted\nExec=/bin/true\n");
    ::chmod(dir.file("Downloads/trusted.desktop").c_str(), 0755);

    FakeAppLauncher launcher;
    // Without a window id the command is started. No files are handed over, so %U drops out and
    // --x is the one argument left.
    LaunchOutcome o = openDesktopEntry(q(dir.file("apps/tool.desktop")), std::nullopt, launcher, {}, folders);
    EXPECT_TRUE(o.ok) << o.reason.toStdString();
    ASSERT_EQ(launcher.starts.size(), 1u);
    EXPECT_EQ(launcher.starts[0].program, QStringLiteral("/bin/true"));
    EXPECT_EQ(launcher.starts[0].arguments, QStringList { QStringLiteral("--x") });
    EXPECT_EQ(launcher.starts[0].workingDirectory, QStringLiteral("/tmp"));

    launcher.starts.clear();
    o = openDesktopEntry(q(dir.file("apps/term.desktop")), std::nullopt, launcher, {}, folders);
    // Through the terminal, when the machine has one to find.
    if (o.ok) {
        ASSERT_EQ(launcher.starts.size(), 1u);
        EXPECT_TRUE(launcher.starts[0].program.endsWith(QStringLiteral("/x-terminal-emulator")));
        // Terminal=true makes the terminal the program, and the entry's own command follows -e as
        // separate arguments, not as one string.
        EXPECT_EQ(launcher.starts[0].arguments, (QStringList { "-e", "/bin/echo", "hi" }));
    } else {
        EXPECT_EQ(o.reason, QStringLiteral("program not found: x-terminal-emulator"));
    }

    launcher.starts.clear();
    // With a window id the same entry activates that window and starts nothing.
    o = openDesktopEntry(q(dir.file("apps/tool.desktop")), 0x400007u, launcher, {}, folders);
    EXPECT_TRUE(o.ok);
    EXPECT_TRUE(launcher.starts.empty());
    EXPECT_EQ(launcher.activations, std::vector<std::uint32_t> { 0x400007u });

    struct Refused {
        const char* file;
        const char* reason;
    };
    // Each refusal has its own reason and must happen before the launcher is reached, which the
    // check for no starts after the loop confirms.
    for (const Refused& r : { Refused { "apps/broken.desktop", "Exec does not parse" },
             Refused { "Downloads/evil.desktop", "not executable outside the application folders" },
             Refused { "apps/missing.desktop", "not a readable desktop entry" } }) {
        o = openDesktopEntry(q(dir.file(r.file)), std::nullopt, launcher, {}, folders);
        EXPECT_FALSE(o.ok) << r.file;
        EXPECT_EQ(o.reason, QString::fromUtf8(r.reason)) << r.file;
    }
    EXPECT_TRUE(launcher.starts.empty());
    o = openDesktopEntry(q(dir.file("Downloads/trusted.desktop")), std::nullopt, launcher, {}, folders);
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(launcher.starts.size(), 1u);

    // An error from the launcher itself is passed on word for word as the outcome's reason.
    launcher.failWith = QStringLiteral("No such file");
    o = openDesktopEntry(q(dir.file("apps/tool.desktop")), std::nullopt, launcher, {}, folders);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.reason, QStringLiteral("No such file"));
}

}
