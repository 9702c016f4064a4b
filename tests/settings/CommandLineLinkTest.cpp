#include "settings/CommandLineLink.h"

#include "foundation/L10n.h"
#include "settings/AppBundle.h"
#include "support/TempDir.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A temporary home, data folder and application tree.
class CommandLine : public ::testing::Test {
public:
    void SetUp() override
    {
        places = CLIPlaces::at(dir.file("home"), dir.file("data"), AppBundle::at(dir.file("prefix")));
        fs::create_directories(places.home);
        ship("#!/bin/sh\necho v1\n");
    }

    void ship(const std::string& content, unsigned mode = 0755)
    {
        dir.write("prefix/libexec/tarnlight/tarnlight", content);
        ::chmod(places.shippedTool.c_str(), mode);
    }
    void putCopy(const std::string& content, unsigned mode)
    {
        dir.write("data/bin/tarnlight", content);
        ::chmod(places.installedCopy().c_str(), mode);
    }
    void putLink(const std::string& target)
    {
        fs::create_directories(places.home + "/.local/bin");
        ASSERT_EQ(::symlink(target.c_str(), places.linkPath().c_str()), 0);
    }
    void homeFile(const std::string& name, const std::string& content) { dir.write("home/" + name, content); }

    std::unique_ptr<CommandLineSettings> makeSettings(bool withIsland = true)
    {
        CommandLineSettings::Services services;
        services.places = places;
        if (withIsland) {
            services.log = [this](const QString& line) { logged << line; };
            services.showNotice = [this](const ExternalNotice& notice) { notices.push_back(notice); };
        }
        services.copyText = [this](const QString& text) { copied << text; };
        services.environment.now = [] { return 1'700'000'000.5; };
        services.environment.newUUID = [] { return std::string("6F9619FF-8B86-D011-B42D-00C04FC964FF"); };
        return std::make_unique<CommandLineSettings>(services);
    }

    testsupport::TempDir dir;
    CLIPlaces places;
    QStringList logged;
    QStringList copied;
    std::vector<ExternalNotice> notices;
};

TEST_F(CommandLine, LinkStates)
{
    struct Case {
        const char* name;
        std::function<void(CommandLine&)> arrange;
        CLILink::Kind kind;
    };
    const Case cases[] = {
        { "nothing there", [](CommandLine&) {}, CLILink::Kind::none },
        { "a regular file", [](CommandLine& t) { t.dir.write("home/.local/bin/tarnlight", "mine"); },
            CLILink::Kind::other },
        { "a folder", [](CommandLine& t) { fs::create_directories(t.places.linkPath()); }, CLILink::Kind::other },
        { "a foreign link", [](CommandLine& t) { t.putLink("/usr/bin/true"); }, CLILink::Kind::other },
        { "our link, copy not executable",
            [](CommandLine& t) {
                t.putCopy("x", 0644);
                t.putLink(t.places.installedCopy());
            },
            CLILink::Kind::none },
        { "our link, copy missing", [](CommandLine& t) { t.putLink(t.places.installedCopy()); }, CLILink::Kind::none },
        { "our link",
            [](CommandLine& t) {
                t.putCopy("x", 0755);
                t.putLink(t.places.installedCopy());
            },
            CLILink::Kind::linked },
        { "our link, relative and roundabout",
            [](CommandLine& t) {
                t.putCopy("x", 0755);
                t.putLink("../../../data/./bin//tarnlight");
            },
            CLILink::Kind::linked },
    };
    for (const Case& c : cases) {
        fs::remove_all(places.home + "/.local");
        fs::remove_all(places.dataRoot);
        c.arrange(*this);
        CLILink link = CLILink::read(places);
        EXPECT_EQ(link.kind, c.kind) << c.name;
        EXPECT_EQ(link.path, c.kind == CLILink::Kind::other ? places.linkPath() : "") << c.name;
    }
}

TEST_F(CommandLine, OnPath)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        bool onPath;
    };
    const std::string line = "export PATH=\"$HOME/.local/bin:$PATH\"\n";
    const Case cases[] = {
        { "no files", {}, false },
        { "zshrc export", { { ".zshrc", line } }, true },
        { "commented", { { ".zshrc", "# " + line } }, false },
        { "commented after blanks and tabs", { { ".zshrc", " \t # " + line } }, false },
        { "hash later on the line still counts", { { ".bashrc", line.substr(0, line.size() - 1) + " # mine\n" } },
            true },
        { "fish", { { ".config/fish/config.fish", "fish_add_path ~/.local/bin\n" } }, true },
        { "without PATH", { { ".profile", "alias t=~/.local/bin/tarnlight\n" } }, false },
        { "path in lower case", { { ".profile", "path+=(~/.local/bin)\n" } }, false },
        { "last of the eight files", { { ".config/fish/config.fish", "set -x PATH ~/.local/bin $PATH\n" } }, true },
        { "over 1 MiB skipped", { { ".zshrc", line + std::string(1 << 20, '#') } }, false },
        { "not UTF-8 skipped", { { ".zshrc", "\xff\xfe" + line } }, false },
        { "skipped file, next one read", { { ".zshrc", "\xff" }, { ".bashrc", line } }, true },
    };
    for (const Case& c : cases) {
        fs::remove_all(places.home);
        fs::create_directories(places.home);
        for (const auto& [name, content] : c.files)
            homeFile(name, content);
        EXPECT_EQ(CLILink::onPath(places), c.onPath) << c.name;
    }
    fs::remove_all(places.home);
    fs::create_directories(places.home + "/.zshrc");
    homeFile(".profile", line);
    EXPECT_TRUE(CLILink::onPath(places)) << "a folder in a file's place is skipped";
}

TEST_F(CommandLine, InstallReinstallAndRemove)
{
    auto settings = makeSettings();
    QSignalSpy changes(settings.get(), &CommandLineSettings::changed);
    settings->installCLI();
    EXPECT_EQ(settings->cliLink().kind, CLILink::Kind::linked);
    EXPECT_FALSE(settings->cliOnPath());
    EXPECT_EQ(settings->cliMessage(),
        L(QStringLiteral("装好了，但 ~/.local/bin 好像不在 PATH 里。把下面这行加进 ~/.zshrc，再新开一个终端窗口。")));
    EXPECT_EQ(logged, QStringList { QStringLiteral("cli install ok") });
    EXPECT_EQ(testsupport::readFile(places.installedCopy()), "#!/bin/sh\necho v1\n");
    struct stat info { };
    ASSERT_EQ(::stat(places.installedCopy().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    EXPECT_FALSE(fs::exists(places.temporaryCopy()));
    EXPECT_GE(changes.count(), 1);

    homeFile(".zshrc", "export PATH=$HOME/.local/bin:$PATH\n");
    ship("#!/bin/sh\necho v2\n");
    settings->installCLI();
    EXPECT_EQ(settings->cliMessage(), L(QStringLiteral("装好了。新开一个终端窗口就能用 tarnlight。")));
    EXPECT_EQ(testsupport::readFile(places.installedCopy()), "#!/bin/sh\necho v2\n") << "the copy is replaced";
    EXPECT_EQ(logged.last(), QStringLiteral("cli install ok"));

    settings->removeCLI();
    EXPECT_EQ(settings->cliLink().kind, CLILink::Kind::none);
    EXPECT_EQ(settings->cliMessage(), L(QStringLiteral("已从 ~/.local/bin 移除。")));
    EXPECT_EQ(logged.last(), QStringLiteral("cli remove"));
    EXPECT_FALSE(fs::is_symlink(places.linkPath()));
    EXPECT_TRUE(fs::exists(places.installedCopy())) << "the installed copy stays";
}

TEST_F(CommandLine, SomethingElseAtTheLinkIsLeftAlone)
{
    dir.write("home/.local/bin/tarnlight", "someone else's");
    auto settings = makeSettings();
    settings->refreshCLI();
    EXPECT_EQ(settings->cliLink(), CLILink::other(places.linkPath()));
    settings->installCLI();
    EXPECT_EQ(settings->cliMessage(),
        L10n::format(QStringLiteral("%@ 已经是别的文件，没动它。删掉或改名后再点一次。"),
            { QString::fromStdString(places.linkPath()) }));
    EXPECT_TRUE(logged.isEmpty());
    EXPECT_EQ(testsupport::readFile(places.linkPath()), "someone else's");
    EXPECT_FALSE(fs::exists(places.installedCopy()));

    auto fresh = makeSettings();
    fresh->removeCLI();
    EXPECT_TRUE(fresh->cliMessage().isEmpty()) << "removing in other does nothing";
    EXPECT_EQ(testsupport::readFile(places.linkPath()), "someone else's");
}

TEST_F(CommandLine, OurLinkToABrokenCopyIsReplaced)
{
    putCopy("old", 0644);
    putLink(places.installedCopy());
    auto settings = makeSettings();
    settings->refreshCLI();
    EXPECT_EQ(settings->cliLink().kind, CLILink::Kind::none);
    settings->removeCLI();
    EXPECT_TRUE(settings->cliMessage().isEmpty()) << "removing in none does nothing";
    EXPECT_TRUE(fs::is_symlink(places.linkPath()));
    settings->installCLI();
    EXPECT_EQ(settings->cliLink().kind, CLILink::Kind::linked);
    EXPECT_EQ(testsupport::readFile(places.installedCopy()), "#!/bin/sh\necho v1\n");
}

TEST_F(CommandLine, ShippedToolMissingOrNotExecutable)
{
    for (bool missing : { true, false }) {
        if (missing)
            fs::remove(places.shippedTool);
        else
            ship("x", 0644);
        auto settings = makeSettings();
        logged.clear();
        settings->installCLI();
        EXPECT_TRUE(settings->cliMessage().startsWith(L10n::format(QStringLiteral("失败：%@"), { QString() })));
        EXPECT_TRUE(settings->cliMessage().contains(QString::fromStdString(places.shippedTool)));
        EXPECT_EQ(logged, QStringList { QStringLiteral("cli install failed") });
        EXPECT_FALSE(fs::exists(places.linkPath()));
    }
}

TEST_F(CommandLine, FailedCopyKeepsTheOldCopy)
{
    putCopy("old", 0755);
    putLink(places.installedCopy());
    // A folder in the temporary copy's place cannot be opened for writing.
    fs::create_directories(places.temporaryCopy() + "/inside");
    auto settings = makeSettings();
    settings->refreshCLI();
    settings->installCLI();
    EXPECT_TRUE(settings->cliMessage().contains(QString::fromStdString(places.temporaryCopy())));
    EXPECT_EQ(testsupport::readFile(places.installedCopy()), "old");
    EXPECT_EQ(logged, QStringList { QStringLiteral("cli install ok") }) << "the earlier link still counts";
}

TEST_F(CommandLine, CopyPathLineAndTestNotice)
{
    auto settings = makeSettings();
    settings->copyPathLine();
    EXPECT_EQ(copied, QStringList { QStringLiteral("export PATH=\"$HOME/.local/bin:$PATH\"") });
    EXPECT_EQ(settings->cliMessage(), L(QStringLiteral("已复制。粘贴进 ~/.zshrc，再新开一个终端窗口。")));

    settings->testNotify();
    ASSERT_EQ(notices.size(), 1u);
    const ExternalNotice& n = notices[0];
    EXPECT_EQ(n.id, "settings-6F9619FF-8B86-D011-B42D-00C04FC964FF");
    EXPECT_EQ(n.title, L(QStringLiteral("测试提醒")).toStdString());
    EXPECT_EQ(n.status, ExternalNotice::Status::done);
    EXPECT_EQ(n.app, "tarnlight");
    EXPECT_EQ(n.source, "settings");
    EXPECT_EQ(n.detail, "");
    EXPECT_EQ(n.created, 1'700'000'000.5);
    EXPECT_FALSE(n.elapsed);
    EXPECT_FALSE(n.exitCode);
    EXPECT_FALSE(fs::exists(places.installedCopy())) << "works without the tool";

    auto alone = makeSettings(false);
    alone->testNotify();
    alone->installCLI();
    EXPECT_EQ(notices.size(), 1u) << "no island, no notice";
    EXPECT_EQ(logged.size(), 0) << "no island, no log";
}

TEST_F(CommandLine, TheRealClipboardHoldsTheLine)
{
    CommandLineSettings::Services services = CommandLineSettings::Services::standard();
    services.places = places;
    CommandLineSettings settings(services);
    settings.copyPathLine();
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard), CommandLineSettings::pathLine());
}

}
