#include "platform/RunningApps.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

using testsupport::TempDir;

namespace {

// A process table laid out like /proc: numbered folders with exe, comm and stat.
class FakeProcTable : public ::testing::Test {
protected:
    TempDir dir;

    QString root() const { return QString::fromStdString(dir.path()); }

    void addProcess(qint64 pid, const QString& exe, const QString& comm, char state = 'S')
    {
        QString folder = root() + u'/' + QString::number(pid);
        QDir().mkpath(folder);
        if (!exe.isEmpty())
            QFile::link(exe, folder + QStringLiteral("/exe"));
        dir.write(std::to_string(pid) + "/comm", comm.toStdString() + "\n");
        dir.write(std::to_string(pid) + "/stat",
            std::to_string(pid) + " (" + comm.toStdString() + ") " + state + " 1 1 1 0 -1");
    }

    // The process at `pid` execs another program: same id, new executable and command name.
    void replaceProgram(qint64 pid, const QString& exe, const QString& comm)
    {
        const QString folder = root() + u'/' + QString::number(pid);
        QFile::remove(folder + QStringLiteral("/exe"));
        QFile::link(exe, folder + QStringLiteral("/exe"));
        dir.write(std::to_string(pid) + "/comm", comm.toStdString() + "\n");
    }

    // A program that replaced another under the same id is found within eight passes.
    static bool seenWithinEightPasses(const ProcRunningApps& apps, const QString& bundle)
    {
        for (int pass = 0; pass < 8; ++pass)
            if (apps.runningAmong({ bundle }).contains(bundle))
                return true;
        return false;
    }

    std::vector<qint64> find(const QString& bundle) const
    {
        ProcRunningApps apps(root(), [](const QString& id) {
            if (id == QLatin1String("org.example.notes"))
                return QStringList { QStringLiteral("example-notes"), QStringLiteral("notes-launcher-for-linux") };
            return QStringList();
        });
        return apps.processIDs(bundle);
    }
};

TEST_F(FakeProcTable, ByExecutableFileNameLowestFirst)
{
    addProcess(4200, "/opt/notes/example-notes", "example-notes");
    addProcess(310, "/usr/bin/example-notes", "example-notes");
    addProcess(77, "/usr/bin/bash", "bash");
    EXPECT_EQ(find("org.example.notes"), (std::vector<qint64> { 310, 4200 }));
}

TEST_F(FakeProcTable, ScriptFoundByItsCommandName)
{
    // The kernel keeps 15 bytes of the name; the interpreter is the executable.
    addProcess(500, "/usr/bin/python3.11", "notes-launcher-");
    EXPECT_EQ(find("org.example.notes"), (std::vector<qint64> { 500 }));
}

TEST_F(FakeProcTable, ExecutableReplacedWhileRunningStillCounts)
{
    addProcess(600, "/opt/notes/example-notes (deleted)", "example-notes");
    EXPECT_EQ(find("org.example.notes"), (std::vector<qint64> { 600 }));
}

TEST_F(FakeProcTable, EndedProcessesAndOtherEntriesDoNotCount)
{
    addProcess(700, "", "example-notes", 'Z');
    addProcess(701, "/opt/notes/example-notes", "example-notes", 'Z');
    dir.write("self/comm", "example-notes\n");
    dir.write("self/stat", "1 (example-notes) S");
    dir.write("800", "a file, not a process");
    EXPECT_TRUE(find("org.example.notes").empty());
}

TEST_F(FakeProcTable, NamesMustMatchWhole)
{
    addProcess(900, "/usr/bin/example-notes-helper", "example-notes-h");
    addProcess(901, "/usr/bin/notes", "notes");
    EXPECT_TRUE(find("org.example.notes").empty());
}

TEST_F(FakeProcTable, UnknownBundleIsNeverRunning)
{
    addProcess(100, "/usr/bin/example-notes", "example-notes");
    EXPECT_TRUE(find("com.unknown.app").empty());
}

TEST_F(FakeProcTable, AnotherUsersCopyDoesNotCount)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "giving a folder to another user takes root";
    addProcess(1000, "/usr/bin/example-notes", "example-notes");
    ASSERT_EQ(::chown((dir.path() + "/1000").c_str(), 65534, 65534), 0);
    EXPECT_TRUE(find("org.example.notes").empty());
}

// A process's user is the real user in its status: the folder of a process that is not dumpable belongs
// to root whoever runs it. Each row gives the folder's owner and the status's user, and whether the
// process counts as this user's, asked one at a time and in one pass.
struct OwnerCase {
    const char* name;
    bool folderOurs;
    std::optional<bool> statusOurs; // nothing: no status file
    bool counts;
};

class ProcessOwner : public FakeProcTable, public ::testing::WithParamInterface<OwnerCase> { };

TEST_P(ProcessOwner, RealUserDecides)
{
    const OwnerCase k = GetParam();
    if (::getuid() != 0)
        GTEST_SKIP() << "giving a folder to another user takes root";
    const uid_t other = 65534;
    addProcess(1000, "/usr/bin/example-notes", "example-notes");
    if (k.statusOurs) {
        const uid_t user = *k.statusOurs ? ::getuid() : other;
        dir.write("1000/status",
            "Name:\texample-notes\nUmask:\t0022\nState:\tS (sleeping)\nPid:\t1000\nUid:\t"
                + std::to_string(user) + "\t" + std::to_string(user) + "\t" + std::to_string(user) + "\t"
                + std::to_string(user) + "\n");
    }
    if (!k.folderOurs)
        ASSERT_EQ(::chown((dir.path() + "/1000").c_str(), other, other), 0);
    const auto names = [](const QString& id) {
        return id == QLatin1String("org.example.notes") ? QStringList { QStringLiteral("example-notes") }
                                                        : QStringList();
    };
    EXPECT_EQ(!find("org.example.notes").empty(), k.counts);
    ProcRunningApps apps(root(), names, 2.0);
    EXPECT_EQ(apps.runningAmong({ "org.example.notes" }).contains("org.example.notes"), k.counts);
    EXPECT_EQ(apps.isRunning("org.example.notes"), k.counts);
}

INSTANTIATE_TEST_SUITE_P(RunningApps, ProcessOwner,
    ::testing::Values(
        // Regression: another user's process that is not dumpable has a folder of root's, and root took
        // it for its own.
        OwnerCase { "anotherUsersUndumpableProcess", true, false, false },
        // Regression: a user's own process that is not dumpable was taken for root's.
        OwnerCase { "ownUndumpableProcess", false, true, true },
        OwnerCase { "ownProcess", true, true, true },
        OwnerCase { "noStatusFallsBackToTheFolder", false, std::nullopt, false }),
    [](const ::testing::TestParamInfo<OwnerCase>& info) { return std::string(info.param.name); });

// The real process table: this test program is a running application of its own name.
TEST(ProcRunningAppsSystem, FindsThisProcess)
{
    QString self = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName();
    ASSERT_FALSE(self.isEmpty());
    ProcRunningApps apps(QStringLiteral("/proc"), [&](const QString& id) {
        return id == QLatin1String("org.example.tests") ? QStringList { self } : QStringList();
    });
    std::vector<qint64> pids = apps.processIDs("org.example.tests");
    EXPECT_NE(std::find(pids.begin(), pids.end(), qint64(::getpid())), pids.end());
    EXPECT_TRUE(apps.isRunning("org.example.tests"));
    EXPECT_FALSE(apps.isRunning("org.example.other"));
}

}

// One pass for many applications must give what asking each one gives.
TEST_F(FakeProcTable, OnePassAgreesWithAskingEachApplication)
{
    addProcess(310, "/usr/bin/example-notes", "example-notes");
    addProcess(500, "/usr/bin/python3.11", "player-launcher"); // a script: 15 bytes of its name
    addProcess(600, "/opt/radio/radio (deleted)", "radio");
    addProcess(701, "/opt/clock/clock", "clock", 'Z');
    addProcess(77, "/usr/bin/bash", "bash");
    dir.write("self/comm", "clock\n");
    auto names = [](const QString& id) {
        if (id == QLatin1String("org.example.notes"))
            return QStringList { QStringLiteral("example-notes") };
        if (id == QLatin1String("org.example.player"))
            return QStringList { QStringLiteral("player-launcher-gtk") };
        if (id == QLatin1String("org.example.radio"))
            return QStringList { QStringLiteral("radio") };
        if (id == QLatin1String("org.example.clock"))
            return QStringList { QStringLiteral("clock") };
        return QStringList();
    };
    ProcRunningApps apps(root(), names);
    const QStringList asked { "org.example.notes", "org.example.player", "org.example.radio", "org.example.clock",
        "org.example.unknown" };
    QSet<QString> expected;
    for (const QString& id : asked) {
        if (apps.isRunning(id))
            expected.insert(id);
    }
    EXPECT_EQ(expected, (QSet<QString> { "org.example.notes", "org.example.player", "org.example.radio" }));
    EXPECT_EQ(apps.runningAmong(asked), expected);
    EXPECT_TRUE(apps.runningAmong({ "org.example.unknown" }).isEmpty());
}

// Between passes the table changes: new processes count at once, ended ones go at once, a process
// that replaced its program under the same id is seen within eight passes.
TEST_F(FakeProcTable, RepeatedPassesFollowTheTable)
{
    auto names = [](const QString& id) {
        return id == QLatin1String("org.example.notes") ? QStringList { QStringLiteral("example-notes") }
                                                        : QStringList();
    };
    ProcRunningApps apps(root(), names);
    const QStringList asked { "org.example.notes" };
    addProcess(40, "/usr/bin/bash", "bash");
    EXPECT_TRUE(apps.runningAmong(asked).isEmpty());

    addProcess(41, "/usr/bin/example-notes", "example-notes");
    EXPECT_EQ(apps.runningAmong(asked), QSet<QString> { "org.example.notes" });

    dir.write("41/stat", "41 (example-notes) Z 1 1 1 0 -1");
    EXPECT_TRUE(apps.runningAmong(asked).isEmpty()) << "a zombie has ended";
    QDir(root() + "/41").removeRecursively();
    EXPECT_TRUE(apps.runningAmong(asked).isEmpty());

    // The shell at 40 execs the notes app.
    replaceProgram(40, "/usr/bin/example-notes", "example-notes");
    EXPECT_TRUE(seenWithinEightPasses(apps, "org.example.notes"));
}

// A table kept for a while answers every asker from one listing: a program started meanwhile shows once
// the listing is old enough, or sooner once a change was noted, though never sooner than a quarter second.
TEST_F(FakeProcTable, KeptListingIsSharedUntilItAgesOrAChangeIsNoted)
{
    auto names = [](const QString& id) {
        return id == QLatin1String("org.example.notes") ? QStringList { QStringLiteral("example-notes") }
                                                        : QStringList();
    };
    double now = 100;
    ProcRunningApps apps(root(), names, 2.0, [&] { return now; });
    const QStringList asked { "org.example.notes" };
    addProcess(40, "/usr/bin/bash", "bash");
    EXPECT_TRUE(apps.runningAmong(asked).isEmpty());
    EXPECT_TRUE(apps.processIDs("org.example.notes").empty());
    EXPECT_EQ(apps.listings(), 1u) << "both questions answered from one listing";

    struct Step {
        const char* what;
        double advance;
        bool noteChange;
        bool running;
        unsigned listings;
    };
    addProcess(41, "/usr/bin/example-notes", "example-notes");
    const Step steps[] = {
        { "younger than two seconds: the old listing", 1.5, false, false, 1 },
        { "two seconds old: listed again", 0.5, false, true, 2 },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        now += step.advance;
        EXPECT_EQ(apps.runningAmong(asked).contains("org.example.notes"), step.running);
        EXPECT_EQ(
            apps.processIDs("org.example.notes"), step.running ? std::vector<qint64> { 41 } : std::vector<qint64> {});
        EXPECT_EQ(apps.listings(), step.listings);
    }

    // The notes app quits; a noted change lists again once a quarter second has passed.
    QDir(root() + "/41").removeRecursively();
    apps.noteChange();
    now += 0.1;
    EXPECT_TRUE(apps.isRunning("org.example.notes")) << "too soon after the last listing";
    now += 0.2;
    EXPECT_FALSE(apps.isRunning("org.example.notes"));
    EXPECT_EQ(apps.listings(), 3u);
    now += 0.5;
    EXPECT_FALSE(apps.isRunning("org.example.notes"));
    EXPECT_EQ(apps.listings(), 3u) << "the change was used up";
}

// A process that ends between listings is not answered as running once it is a zombie, if it is
// asked about in a new listing; within one listing its state is read once.
TEST_F(FakeProcTable, KeptListingReadsAMatchingProcessStateOncePerListing)
{
    auto names = [](const QString& id) {
        return id == QLatin1String("org.example.notes") ? QStringList { QStringLiteral("example-notes") }
                                                        : QStringList();
    };
    double now = 0;
    ProcRunningApps apps(root(), names, 2.0, [&] { return now; });
    addProcess(41, "/usr/bin/example-notes", "example-notes");
    EXPECT_TRUE(apps.isRunning("org.example.notes"));
    dir.write("41/stat", "41 (example-notes) Z 1 1 1 0 -1");
    EXPECT_TRUE(apps.isRunning("org.example.notes")) << "the same listing";
    now += 2;
    EXPECT_FALSE(apps.isRunning("org.example.notes"));
}

// A kept listing answers each application as a fresh reading of the table does, whatever was asked
// before within the same listing, and its answers follow the table once it is listed again.
TEST_F(FakeProcTable, KeptListingAnswersEachApplicationAsAFreshReading)
{
    addProcess(310, "/usr/bin/example-notes", "example-notes");
    addProcess(4200, "/opt/notes/example-notes", "example-notes");
    addProcess(500, "/usr/bin/python3.11", "player-launcher"); // a script: 15 bytes of its name
    addProcess(600, "/opt/radio/radio (deleted)", "radio");
    addProcess(701, "/opt/clock/clock", "clock", 'Z');
    addProcess(900, "/usr/bin/example-notes-helper", "example-notes-h");
    addProcess(77, "/usr/bin/bash", "bash");
    auto names = [](const QString& id) {
        if (id == QLatin1String("org.example.notes"))
            return QStringList { QStringLiteral("example-notes") };
        if (id == QLatin1String("org.example.notes-and-radio"))
            return QStringList { QStringLiteral("example-notes"), QStringLiteral("radio") };
        if (id == QLatin1String("org.example.player"))
            return QStringList { QStringLiteral("player-launcher-gtk") };
        if (id == QLatin1String("org.example.radio"))
            return QStringList { QStringLiteral("radio") };
        if (id == QLatin1String("org.example.clock"))
            return QStringList { QStringLiteral("clock") };
        return QStringList();
    };
    const struct {
        const char* bundle;
        std::vector<qint64> pids;
    } cases[] = {
        { "org.example.notes", { 310, 4200 } },
        { "org.example.radio", { 600 } },
        { "org.example.notes-and-radio", { 310, 600, 4200 } },
        { "org.example.player", { 500 } },
        { "org.example.clock", {} },
        { "org.example.unknown", {} },
    };
    double now = 0;
    ProcRunningApps kept(root(), names, 2.0, [&] { return now; });
    ProcRunningApps fresh(root(), names);
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.bundle);
            EXPECT_EQ(fresh.processIDs(c.bundle), c.pids);
            EXPECT_EQ(kept.processIDs(c.bundle), c.pids);
        }
    }
    EXPECT_EQ(kept.listings(), 1u);

    // The notes app at 310 quits and the radio starts a second copy: the next listing says so.
    QDir(root() + "/310").removeRecursively();
    addProcess(601, "/opt/radio/radio", "radio");
    EXPECT_EQ(kept.processIDs("org.example.notes"), (std::vector<qint64> { 310, 4200 })) << "the same listing";
    now += 2;
    EXPECT_EQ(kept.processIDs("org.example.notes"), (std::vector<qint64> { 4200 }));
    EXPECT_EQ(kept.processIDs("org.example.radio"), (std::vector<qint64> { 600, 601 }));
    EXPECT_EQ(kept.processIDs("org.example.notes-and-radio"), (std::vector<qint64> { 600, 601, 4200 }));
    EXPECT_EQ(kept.listings(), 2u);
}

// With the kernel's last handed-out id in the table, a listing reads the folder only once that id moved:
// a process that appears under an unchanged id (which the kernel never does) stays unseen, while one
// that ended or replaced its program is seen as on a full listing.
TEST_F(FakeProcTable, ListingReadsTheFolderOnlyAfterAProcessWasCreated)
{
    auto names = [](const QString& id) {
        return id == QLatin1String("org.example.notes") ? QStringList { QStringLiteral("example-notes") }
                                                        : QStringList();
    };
    const QStringList asked { "org.example.notes" };
    auto lastCreated = [&](qint64 pid) { dir.write("loadavg", "0.08 0.12 0.10 1/215 " + std::to_string(pid) + "\n"); };
    addProcess(40, "/usr/bin/bash", "bash");
    addProcess(41, "/usr/bin/example-notes", "example-notes");
    lastCreated(41);
    ProcRunningApps apps(root(), names);
    EXPECT_EQ(apps.runningAmong(asked), QSet<QString> { "org.example.notes" });

    QDir(root() + "/41").removeRecursively();
    EXPECT_TRUE(apps.runningAmong(asked).isEmpty()) << "an ended process goes without a new listing";

    addProcess(42, "/usr/bin/example-notes", "example-notes");
    EXPECT_TRUE(apps.runningAmong(asked).isEmpty()) << "the id did not move: the folder was not read";
    lastCreated(42);
    EXPECT_EQ(apps.runningAmong(asked), QSet<QString> { "org.example.notes" });

    // The notes app quits and the shell at 40 execs it, with no process created since.
    QDir(root() + "/42").removeRecursively();
    EXPECT_TRUE(apps.runningAmong(asked).isEmpty());
    replaceProgram(40, "/usr/bin/example-notes", "example-notes");
    EXPECT_TRUE(seenWithinEightPasses(apps, "org.example.notes"));

    // Kernel threads, with no program behind them, are looked at again only once their id was handed
    // out anew, going up or after the ids started again from the bottom: the process that took it is
    // then seen at once.
    QDir(root() + "/40").removeRecursively();
    addProcess(30, "", "kworker/0:1");
    addProcess(50, "", "kworker/1:0");
    lastCreated(44);
    EXPECT_TRUE(apps.runningAmong(asked).isEmpty());
    const struct {
        qint64 pid;
        qint64 last;
    } reused[] = { { 50, 51 }, { 30, 31 } };
    for (const auto& r : reused) {
        QDir(root() + "/" + QString::number(r.pid)).removeRecursively();
        addProcess(r.pid, "/usr/bin/example-notes", "example-notes");
        lastCreated(r.last);
        EXPECT_EQ(apps.runningAmong(asked), QSet<QString> { "org.example.notes" }) << r.pid;
        QDir(root() + "/" + QString::number(r.pid)).removeRecursively();
    }

    // A table whose last id cannot be read is listed every time.
    QFile::remove(root() + "/loadavg");
    addProcess(43, "/usr/bin/example-notes", "example-notes");
    QDir(root() + "/40").removeRecursively();
    EXPECT_EQ(apps.runningAmong(asked), QSet<QString> { "org.example.notes" });
}
