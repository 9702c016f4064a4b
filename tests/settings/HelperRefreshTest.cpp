#include "settings/HelperRefresh.h"

#include "platform/SerialQueue.h"
#include "settings/AppBundle.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::TempDir;

namespace {

using Names = std::vector<std::string>;

class HelperRefreshTrees : public testing::Test {
protected:
    void SetUp() override
    {
        ::mkdir(dir.file("data").c_str(), 0700);
        ::mkdir(bin().c_str(), 0700);
    }

    std::string dataRoot() const { return dir.file("data"); }
    std::string bin() const { return dir.file("data/bin"); }
    std::string installed(const std::string& name) const { return bin() + "/" + name; }
    AppBundle bundle() const { return AppBundle::at(dir.file("prefix")); }

    // The bundle's copy, in libexec/tarnlight.
    void ship(const std::string& name, const std::string& content, unsigned mode = 0755)
    {
        std::string folder = "prefix/libexec/tarnlight/";
        dir.write(folder + name, content);
        ::chmod(dir.file(folder + name).c_str(), mode);
    }
    void install(const std::string& name, const std::string& content)
    {
        dir.write("data/bin/" + name, content);
        ::chmod(installed(name).c_str(), 0755);
    }
    std::optional<std::string> contentOf(const std::string& name) const
    {
        return testsupport::readFile(installed(name));
    }
    unsigned modeOf(const std::string& name) const
    {
        struct stat st { };
        ::stat(installed(name).c_str(), &st);
        return st.st_mode & 07777;
    }
    bool exists(const std::string& path) const
    {
        struct stat st { };
        return ::lstat(path.c_str(), &st) == 0;
    }
    Names refresh(HelperRefreshSeams seams = {}) { return refreshInstalledHelpers(bundle(), dataRoot(), seams); }

    TempDir dir;
};

TEST_F(HelperRefreshTrees, NothingInstalledNothingRefreshed)
{
    ship("brightmoor-hook", "new hook");
    EXPECT_EQ(refresh(), Names {});
    EXPECT_FALSE(exists(installed("brightmoor-hook")));
    ::rmdir(bin().c_str());
    EXPECT_EQ(refresh(), Names {});
    EXPECT_FALSE(exists(bin()));
}

TEST_F(HelperRefreshTrees, OnlyTheDifferingCopyIsReplaced)
{
    ship("brightmoor-hook", "hook v2");
    ship("tarnlight-statusline", "status v2");
    install("brightmoor-hook", "hook v2");
    install("tarnlight-statusline", "status v1");
    struct stat before { };
    ::stat(installed("brightmoor-hook").c_str(), &before);

    Names names = refresh();
    EXPECT_EQ(names, Names { "tarnlight-statusline" });
    EXPECT_EQ(helpersUpdatedLine(names), "helpers updated tarnlight-statusline");
    EXPECT_EQ(contentOf("tarnlight-statusline"), "status v2");
    struct stat after { };
    ::stat(installed("brightmoor-hook").c_str(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino) << "an equal copy is not rewritten";
    EXPECT_EQ(refresh(), Names {});
}

TEST_F(HelperRefreshTrees, AllThreeInOrderWithMode0755)
{
    ship("tarnlight", "app v2", 0700);
    ship("tarnlight-statusline", "status v2", 0711);
    ship("brightmoor-hook", "hook v2", 0775);
    for (const char* name : refreshedHelpers)
        install(name, "old");
    ::chmod(installed("tarnlight").c_str(), 0700);

    Names names = refresh();
    EXPECT_EQ(names, (Names { "brightmoor-hook", "tarnlight-statusline", "tarnlight" }));
    EXPECT_EQ(helpersUpdatedLine(names), "helpers updated brightmoor-hook,tarnlight-statusline,tarnlight");
    for (const char* name : refreshedHelpers) {
        SCOPED_TRACE(name);
        EXPECT_EQ(modeOf(name), 0755u);
        EXPECT_FALSE(exists(installed(name) + ".new"));
    }
    EXPECT_EQ(contentOf("tarnlight"), "app v2");
}

TEST_F(HelperRefreshTrees, CopiesThatCannotBeReplacedStayAsTheyWere)
{
    ship("brightmoor-hook", "hook v2");
    ship("tarnlight-statusline", "status v2", 0644);
    ship("tarnlight", "app v2");
    ::mkdir(installed("brightmoor-hook").c_str(), 0700);
    install("tarnlight-statusline", "status v1");
    install("tarnlight", "app v1");
    // A link left under the temporary name must not be written through.
    dir.write("elsewhere", "keep");
    ASSERT_EQ(::symlink(dir.file("elsewhere").c_str(), (installed("tarnlight") + ".new").c_str()), 0);

    EXPECT_EQ(refresh(), Names { "tarnlight" });
    EXPECT_FALSE(exists(installed("brightmoor-hook") + ".new"));
    EXPECT_EQ(contentOf("tarnlight-statusline"), "status v1") << "a source without the execute bit";
    EXPECT_EQ(contentOf("tarnlight"), "app v2");
    EXPECT_EQ(testsupport::readFile(dir.file("elsewhere")), "keep");
}

TEST_F(HelperRefreshTrees, FailedChmodKeepsTheWorkingProgram)
{
    ship("brightmoor-hook", "hook v2");
    install("brightmoor-hook", "hook v1");
    HelperRefreshSeams failing;
    failing.setMode = [](int, unsigned) { return -1; };
    EXPECT_EQ(refresh(failing), Names {});
    EXPECT_EQ(contentOf("brightmoor-hook"), "hook v1");
    EXPECT_EQ(modeOf("brightmoor-hook"), 0755u);
    EXPECT_FALSE(exists(installed("brightmoor-hook") + ".new"));
}

TEST_F(HelperRefreshTrees, FoldersOthersCanWriteAreLeftAlone)
{
    ship("brightmoor-hook", "hook v2");
    install("brightmoor-hook", "hook v1");
    ::chmod(bin().c_str(), 0770);
    EXPECT_EQ(refresh(), Names {});
    ::chmod(bin().c_str(), 0700);
    ::chmod(dataRoot().c_str(), 0707);
    EXPECT_EQ(refresh(), Names {});
    ::chmod(dataRoot().c_str(), 0700);
    EXPECT_EQ(contentOf("brightmoor-hook"), "hook v1");
    EXPECT_EQ(refresh(), Names { "brightmoor-hook" });
}

TEST(AppBundleLayout, FoldersOfTheTree)
{
    AppBundle bundle = AppBundle::at("/opt/work/tarnlight");
    EXPECT_EQ(bundle.executableFolder(), "/opt/work/tarnlight/bin");
    EXPECT_EQ(bundle.helpersFolder(), "/opt/work/tarnlight/libexec/tarnlight");
    EXPECT_EQ(bundle.bundledScript("install-grok.sh"), "/opt/work/tarnlight/share/tarnlight/hooks/install-grok.sh");
    EXPECT_EQ(bundle.projectDir(), "/opt/work");
    EXPECT_EQ(AppBundle::at("/opt/work/tarnlight/").projectDir(), "/opt/work");

    // The test program runs from the build tree's "tests" folder, one below the build folder.
    char exe[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    std::string self = exe;
    std::string folder = self.substr(0, self.rfind('/'));
    EXPECT_EQ(AppBundle::current().prefix(), folder.substr(0, folder.rfind('/')));
}

void waitFor(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(HelperRefreshStart, LogLineComesBackOnTheMainThread)
{
    SerialQueue queue("test.helpers", SerialQueue::Priority::Utility);
    QObject owner;
    std::vector<QString> lines;
    std::atomic<int> runs = 0;
    startHelperRefresh(queue, &owner, [&](const QString& line) { lines.push_back(line); },
        [&] {
            ++runs;
            return Names { "brightmoor-hook", "tarnlight" };
        });
    startHelperRefresh(queue, &owner, [&](const QString& line) { lines.push_back(line); },
        [&] {
            ++runs;
            return Names {};
        });
    waitFor([&] { return runs == 2 && !lines.empty(); });
    QCoreApplication::processEvents();
    EXPECT_EQ(lines, std::vector<QString> { QStringLiteral("helpers updated brightmoor-hook,tarnlight") });

    auto gone = std::make_unique<QObject>();
    startHelperRefresh(queue, gone.get(), [&](const QString& line) { lines.push_back(line); },
        [&] {
            ++runs;
            return Names { "tarnlight" };
        });
    gone.reset();
    waitFor([&] { return runs == 3; });
    QCoreApplication::processEvents();
    queue.stop();
    QCoreApplication::processEvents();
    EXPECT_EQ(lines.size(), 1u);
}

}
