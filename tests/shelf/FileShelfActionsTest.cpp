/*
 * Runs zip, shortcut and AirDrop actions on files in a temporary folder and checks the store's
 * message, the files left on disk and whether the runtime is still acting. A zip has two halves:
 * perform() asks for a destination through a stubbed save panel that keeps the answer callback,
 * and the test then calls that callback to refuse, cancel or start the work. Started work reports
 * back through the event loop, so tests call waitIdle() before reading results. Shortcuts go to a
 * fake tool that records its calls, and makeActions() rebuilds the actions when a test needs
 * another tool or timeout.
 */
#include "foundation/L10n.h"
#include "platform/PointerSource.h"
#include "platform/ShortcutsTool.h"
#include "platform/UserDefaults.h"
#include "shelf/DragProbe.h"
#include "shelf/FileShelfActions.h"
#include "shelf/FileShelfPrefs.h"
#include "shelf/FileShelfStore.h"
#include "support/TempDir.h"
#include "support/Tools.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::TempDir;

namespace {

// Refuses whatever it is offered and counts performs, so a test can show that a refused share was
// not attempted anyway.
class RefusingSharing final : public FileShelfSharing {
public:
    int performs = 0;
    bool canPerform(const std::vector<QUrl>&) override { return false; }
    void perform(const std::vector<QUrl>&, std::function<void(std::optional<QString>)>) override { ++performs; }
};

// Declaration order matters: prefs needs defaults, and both defaults and the store need the
// folder. Destruction runs in reverse, so the actions go before the runtime they point to, the
// runtime before the store and prefs, and the folder last.
struct ActionsFixture : ::testing::Test {
    TempDir dir;
    UserDefaults defaults { dir.file("defaults.json") };
    FileShelfPrefs prefs { defaults };
    FileShelfStore store { dir.file("data/file-shelf.json"), storeEnv() };
    std::unique_ptr<FileShelfRuntime> runtime;
    std::unique_ptr<FileShelfActions> actions;
    std::shared_ptr<FakeShortcutsTool> shortcuts = std::make_shared<FakeShortcutsTool>();
    std::shared_ptr<RefusingSharing> sharing = std::make_shared<RefusingSharing>();
    std::vector<QString> proposed;
    // The panel's unanswered callback. Until a test calls it, a started zip counts as acting,
    // which lets tests hold an action open without timing.
    FileShelfActions::SaveAnswer pendingSave;

    static FileShelfStore::Environment storeEnv()
    {
        FileShelfStore::Environment env;
        env.now = [] { return 1'700'000'000.0; };
        env.post = [](FileShelfStore&) {};
        return env;
    }

    ActionsFixture()
    {
        L10n::set(AppLanguage::zhHans);
        prefs.setEnabled(true);
        FileShelfRuntime::Environment env;
        env.prefs = &prefs;
        env.store = &store;
        env.probe = std::make_shared<FakeDragProbe>();
        env.pointer = std::make_shared<FakePointerSource>();
        env.uptime = [] { return 1.0; };
        env.wallNow = [] { return 1'700'000'000.0; };
        runtime = std::make_unique<FileShelfRuntime>(env);
        makeActions({});
    }

    // Builds the actions from the default environment. A second call replaces them but keeps the
    // same runtime, store and fakes, so tests can call it before performing anything.
    void makeActions(std::function<void(FileShelfActions::Environment&)> adjust)
    {
        FileShelfActions::Environment env;
        env.runtime = runtime.get();
        env.store = &store;
        env.shortcuts = shortcuts;
        env.sharing = sharing;
        env.wallNow = [] { return 1'700'000'000.0; };
        env.savePanel = [this](const QString& name, FileShelfActions::SaveAnswer answer) {
            proposed.push_back(name);
            pendingSave = std::move(answer);
        };
        // Runs after the defaults are filled in, so it can override any of them. The check is
        // needed because the constructor passes an empty function, and calling that would throw.
        if (adjust)
            adjust(env);
        actions = std::make_unique<FileShelfActions>(env);
    }

    std::shared_ptr<FileShelfURLAccess> access(const std::string& path)
    {
        return std::make_shared<FileShelfURLAccess>(FileShelfURLAccess { ShelfPaths::fileUrl(path), path, false });
    }

    // Writes the file, along with parent folders such as "Photos/sub", and returns its full path.
    std::string file(const std::string& relative, const std::string& content = "x")
    {
        dir.write(relative, content);
        return dir.file(relative);
    }

    // Lets the worker finish and its report arrive.
    bool waitIdle()
    {
        // The 20-second limit turns a stuck worker into a failed test instead of a hang.
        QDeadlineTimer deadline(20000);
        while (runtime->acting() && !deadline.hasExpired()) {
            // The worker's report is delivered on this thread, so sleeping without handling events
            // would leave acting() true until the deadline.
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        // Asks again instead of returning the loop's reason for ending, so work that finishes
        // right at the deadline still counts.
        return !runtime->acting();
    }

    // Compresses `source` to `chosen` through the save panel's answer.
    void compress(const std::string& source, const std::string& chosen)
    {
        actions->perform({ FileShelfTarget::Kind::zip }, { access(source) });
        // A failed ASSERT returns from this helper only; the calling test carries on with its own
        // checks.
        ASSERT_TRUE(pendingSave);
        ASSERT_TRUE(runtime->acting());
        // Empties pendingSave before the answer runs, so a leftover callback cannot satisfy the
        // check above in a later compress().
        std::exchange(pendingSave, nullptr)(chosen);
        ASSERT_TRUE(waitIdle());
    }

    std::string listing(const std::string& archive)
    {
        // In this mode unzip prints bare entry names, one per line, so the tests can compare the
        // whole listing as a string.
        return testsupport::runTool({ "unzip", "-Z1", archive }).output;
    }
};

using FileShelfActionsTest = ActionsFixture;

TEST_F(FileShelfActionsTest, OneFileAtATimeForArchivesAndShortcuts)
{
    auto a = access(file("a.txt"));
    auto b = access(file("b.txt"));
    actions->perform({ FileShelfTarget::Kind::zip }, { a, b });
    EXPECT_EQ(store.message(), QStringLiteral("一次请选择一个文件或文件夹进行压缩。"));
    // The refusal comes before the save panel, so no name was proposed.
    EXPECT_TRUE(proposed.empty());
    actions->perform({ FileShelfTarget::Kind::shortcut, QStringLiteral("Resize") }, { a, b });
    EXPECT_EQ(store.message(), QStringLiteral("此快捷动作一次接收一个文件。"));
    EXPECT_TRUE(shortcuts->calls().empty());
    EXPECT_FALSE(runtime->acting());
}

TEST_F(FileShelfActionsTest, TheArchiveNameDropsTheExtension)
{
    EXPECT_EQ(FileShelfActions::proposedArchiveName("/x/Report.pdf"), QStringLiteral("Report.zip"));
    EXPECT_EQ(FileShelfActions::proposedArchiveName("/x/Photos"), QStringLiteral("Photos.zip"));
    // Only the last extension is dropped, so "a.tar.gz" becomes "a.tar.zip". The leading dot of
    // ".hidden" does not start an extension, and the whole name is kept.
    EXPECT_EQ(FileShelfActions::proposedArchiveName("/x/a.tar.gz"), QStringLiteral("a.tar.zip"));
    EXPECT_EQ(FileShelfActions::proposedArchiveName("/x/.hidden"), QStringLiteral(".hidden.zip"));
    actions->perform({ FileShelfTarget::Kind::zip }, { access(file("Report.pdf")) });
    ASSERT_EQ(proposed.size(), 1u);
    EXPECT_EQ(proposed[0], QStringLiteral("Report.zip"));
}

TEST_F(FileShelfActionsTest, CancellingTheSavePanelIsSilent)
{
    actions->perform({ FileShelfTarget::Kind::zip }, { access(file("a.txt")) });
    ASSERT_TRUE(runtime->acting());
    // An empty answer is a cancel. It ends the action within the call, so there is nothing to wait
    // for, and it leaves no message.
    pendingSave(std::nullopt);
    EXPECT_FALSE(runtime->acting());
    EXPECT_FALSE(store.message());
}

TEST_F(FileShelfActionsTest, AnArchiveMayNotGoIntoItsSource)
{
    file("Photos/a.jpg");
    const std::string photos = dir.file("Photos");
    ASSERT_EQ(::symlink(photos.c_str(), dir.file("link").c_str()), 0);
    struct Case {
        const char* name;
        std::string chosen;
        bool inside;
    };
    // A plain text prefix test would get these wrong: "Photos2.zip" starts with "Photos" but lies
    // beside it, while the path through the link lies inside without sharing the prefix. The ".."
    // case resolves to Photos/x.zip even though "sub" does not exist here.
    const Case cases[] = {
        { "the source itself", photos, true },
        { "inside it", photos + "/Photos.zip", true },
        { "inside it through a link", dir.file("link/Photos.zip"), true },
        { "inside it with ..", photos + "/sub/../x.zip", true },
        { "beside it", dir.file("Photos.zip"), false },
        { "a name that merely starts alike", dir.file("Photos2.zip"), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileShelfActions::insideSource(photos, c.chosen), c.inside) << c.name;

    actions->perform({ FileShelfTarget::Kind::zip }, { access(photos) });
    // The location is refused within the answer itself, so acting() is already false on the next
    // line without waiting.
    pendingSave(photos + "/Photos.zip");
    EXPECT_FALSE(runtime->acting());
    EXPECT_EQ(store.message(), QStringLiteral("请选择不同于源文件的位置。"));
}

TEST_F(FileShelfActionsTest, AFolderIsArchivedUnderItsNameBesideIt)
{
    file("Photos/a.jpg", "jpeg");
    file("Photos/sub/b.txt", "text");
    // Nothing is written to "out" beforehand, so the folder has to be made by hand.
    ASSERT_EQ(::mkdir(dir.file("out").c_str(), 0700), 0);
    compress(dir.file("Photos"), dir.file("out/Photos.zip"));
    EXPECT_EQ(store.message(), QStringLiteral("文件动作已完成。"));
    // Entry names start at the source folder, not at the temporary folder's full path, so
    // unpacking gives back one "Photos" folder.
    EXPECT_EQ(listing(dir.file("out/Photos.zip")), "Photos/\nPhotos/a.jpg\nPhotos/sub/\nPhotos/sub/b.txt\n");
    // -A also lists names that start with a dot, so a hidden scratch file would show up.
    EXPECT_EQ(testsupport::runTool({ "ls", "-A", dir.file("out") }).output, "Photos.zip\n") << "no scratch file left";
}

TEST_F(FileShelfActionsTest, ANameThatLooksLikeAnOptionIsArchivedAsAFile)
{
    // Handed to the tool as it stands, this name would be read as the option -r; the listing must
    // show it as an entry instead.
    const std::string source = file("-r x", "data");
    compress(source, dir.file("dash.zip"));
    EXPECT_EQ(store.message(), QStringLiteral("文件动作已完成。"));
    EXPECT_EQ(listing(dir.file("dash.zip")), "-r x\n");
}

TEST_F(FileShelfActionsTest, ALinkIsStoredAsALink)
{
    file("target.txt", "content");
    ASSERT_EQ(::symlink("target.txt", dir.file("alias").c_str()), 0);
    compress(dir.file("alias"), dir.file("alias.zip"));
    auto verbose = testsupport::runTool({ "unzip", "-Zl", dir.file("alias.zip") }).output;
    // "lrwx" is how a symbolic link's mode is printed. Had the link been followed, the entry would
    // be a regular file holding the target's content.
    EXPECT_NE(verbose.find("lrwx"), std::string::npos) << verbose;
}

TEST_F(FileShelfActionsTest, AFailedToolLeavesTheOldArchiveAndNoScratch)
{
    // /bin/false exits with 1 and prints nothing, so the message has to fall back to the exit
    // code.
    makeActions([](FileShelfActions::Environment& env) { env.zipTool = QStringLiteral("/bin/false"); });
    const std::string existing = file("out/a.zip", "the old archive");
    compress(file("a.txt"), existing);
    EXPECT_EQ(store.message(), QStringLiteral("文件动作失败：运行失败（退出码 1）"));
    EXPECT_EQ(dir.read("out/a.zip"), "the old archive");
    EXPECT_EQ(testsupport::runTool({ "ls", "-A", dir.file("out") }).output, "a.zip\n");
}

TEST_F(FileShelfActionsTest, AnExistingFileIsReplacedButAFolderIsNeverRemoved)
{
    const std::string existing = file("out/a.zip", "the old archive");
    // The old content is not a zip archive, so a listing with only a.txt shows that the file was
    // replaced, not added to.
    compress(file("a.txt"), existing);
    EXPECT_EQ(store.message(), QStringLiteral("文件动作已完成。"));
    EXPECT_EQ(listing(existing), "a.txt\n");

    // The chosen destination is a folder with a file in it. The action must fail and leave that
    // file alone, and the final listing also rules out scratch files next to it.
    file("out/folder.zip/keep", "kept");
    compress(dir.file("a.txt"), dir.file("out/folder.zip"));
    ASSERT_TRUE(store.message());
    EXPECT_TRUE(store.message()->startsWith(QStringLiteral("文件动作失败："))) << store.message()->toStdString();
    EXPECT_EQ(dir.read("out/folder.zip/keep"), "kept");
    EXPECT_EQ(testsupport::runTool({ "ls", "-A", dir.file("out") }).output, "a.zip\nfolder.zip\n");
}

TEST_F(FileShelfActionsTest, AMissingToolGivesItsLaunchFailure)
{
    // The process cannot start, so there is no exit code to report. The wording after the prefix
    // is left open, and only its presence is checked.
    makeActions([](FileShelfActions::Environment& env) { env.zipTool = QStringLiteral("/nonexistent/zip"); });
    compress(file("a.txt"), dir.file("a.zip"));
    ASSERT_TRUE(store.message());
    EXPECT_TRUE(store.message()->startsWith(QStringLiteral("文件动作失败：")));
    EXPECT_GT(store.message()->size(), QStringLiteral("文件动作失败：").size());
}

TEST_F(FileShelfActionsTest, ACompressionThatNeverEndsIsKilled)
{
    // exec turns the shell into the sleep itself, so killing the launched process leaves no
    // sleeping child behind.
    const std::string tool = file("slow-zip", "#!/bin/sh\nexec sleep 30\n");
    ASSERT_EQ(::chmod(tool.c_str(), 0700), 0);
    makeActions([&](FileShelfActions::Environment& env) {
        env.zipTool = QString::fromStdString(tool);
        // 300 ms is far below the 30-second sleep. Without the kill, the sleep would also outlast
        // waitIdle()'s 20 seconds and fail there.
        env.zipTimeout = std::chrono::milliseconds(300);
    });
    compress(file("a.txt"), dir.file("a.zip"));
    ASSERT_TRUE(store.message());
    EXPECT_TRUE(store.message()->startsWith(QStringLiteral("文件动作失败：timed out"))) << store.message()->toStdString();
}

TEST_F(FileShelfActionsTest, AShortcutRunsOnOneFileWithFourArguments)
{
    // With empty error output, exit code 1 is all there is to report. The next run adds error
    // text, which takes the place of the exit code and loses its trailing newline; the last
    // returns 0 and succeeds.
    shortcuts->setHandler([](const QStringList&) { return ShortcutsTool::Output { {}, {}, 1 }; });
    const std::string path = file("a.txt");
    actions->perform({ FileShelfTarget::Kind::shortcut, QStringLiteral("Resize") }, { access(path) });
    EXPECT_TRUE(runtime->acting());
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(shortcuts->calls().size(), 1u);
    // The name and the path are separate list entries, so spaces in either need no quoting.
    EXPECT_EQ(shortcuts->calls()[0], (QStringList { "run", "Resize", "--input-path", QString::fromStdString(path) }));
    EXPECT_EQ(store.message(), QStringLiteral("文件动作失败：运行失败（退出码 1）"));

    shortcuts->setHandler([](const QStringList&) { return ShortcutsTool::Output { {}, "no such shortcut: Resize\n", 2 }; });
    actions->perform({ FileShelfTarget::Kind::shortcut, QStringLiteral("Resize") }, { access(path) });
    // Each run has to end before the next perform(), which would otherwise be turned away as a
    // second action.
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(store.message(), QStringLiteral("文件动作失败：no such shortcut: Resize"));

    shortcuts->setHandler([](const QStringList&) { return ShortcutsTool::Output { {}, {}, 0 }; });
    actions->perform({ FileShelfTarget::Kind::shortcut, QStringLiteral("Resize") }, { access(path) });
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(store.message(), QStringLiteral("文件动作已完成。"));
}

TEST_F(FileShelfActionsTest, ASecondDropWhileActingStartsNothing)
{
    // The save panel is left unanswered, so the runtime is sure to be acting when the second drop
    // comes.
    actions->perform({ FileShelfTarget::Kind::zip }, { access(file("a.txt")) });
    ASSERT_TRUE(runtime->acting());
    actions->perform({ FileShelfTarget::Kind::shortcut, QStringLiteral("Resize") }, { access(file("b.txt")) });
    EXPECT_EQ(store.message(), QStringLiteral("正在处理另一个文件动作。"));
    EXPECT_TRUE(shortcuts->calls().empty());
    // The one proposal belongs to the first zip; the refused drop added none.
    EXPECT_EQ(proposed.size(), 1u);
}

TEST_F(FileShelfActionsTest, AirDropIsUnavailable)
{
    actions->perform({ FileShelfTarget::Kind::airDrop }, { access(file("a.txt")) });
    EXPECT_EQ(store.message(), QStringLiteral("隔空投送暂不可用。"));
    EXPECT_FALSE(runtime->acting());
    // The sharing object is asked first and refuses, so perform() is not reached. The system
    // implementation refuses a file as well.
    EXPECT_EQ(sharing->performs, 0);
    EXPECT_FALSE(FileShelfSharing::system()->canPerform({ QUrl(QStringLiteral("file:///tmp/a")) }));
}

TEST(FileShelfActionReasons, ErrorOutputIsCutAndRepaired)
{
    L10n::set(AppLanguage::zhHans);
    QByteArray noisy(1000, 'e');
    // The byte 0xff cannot occur in UTF-8, so it decodes to one replacement character. The text
    // around it survives, and the 1000 bytes come back as 300 characters.
    noisy[10] = char(0xff);
    QString reason = FileShelfActions::failureReason(noisy, 3);
    EXPECT_EQ(reason.size(), 300);
    EXPECT_EQ(reason[10], QChar(0xFFFD));
    EXPECT_EQ(FileShelfActions::failureReason({}, 1), QStringLiteral("运行失败（退出码 1）"));
    // A character cut at the 300th byte is repaired, never kept half.
    QByteArray wide = QByteArray(299, 'a') + QByteArray("\xe4\xbd\xa0");
    // 299 letters plus a three-byte character make 302 bytes. Cutting at 300 leaves only its first
    // byte, which becomes one replacement character, 300 characters in all.
    EXPECT_EQ(FileShelfActions::failureReason(wide, 1), QString(299, QChar('a')) + QChar(0xFFFD));
}

}
