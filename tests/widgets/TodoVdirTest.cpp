#include "TodoFixture.h"
#include "platform/ReminderTestSupport.h"
#include "records/WallClock.h"

#include <cmath>

namespace {

using namespace remindertest;

class TodoVdirTest : public TodoFixture {
protected:
    void SetUp() override
    {
        if (!testsupport::hasProgram("todoman"))
            GTEST_SKIP() << "todoman is not installed (scripts/setup-deps.sh installs it)";
    }

    int files() const
    {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(vdir.folder))
            n += entry.path().extension() == ".ics";
        return n;
    }

    VdirFolder vdir { true, VdirReminderStore::Options { [this] { return now; } } };
};

TEST_F(TodoVdirTest, TodomanEditsComeBackAndLocalDeletesReachTheFolder)
{
    // Real time, a little back: todoman stamps its edit with the system clock, which must come later.
    now = std::floor(wallNow()) - 3;
    TodoStore::Environment env = environment();
    env.makeEventStore = [this]() -> std::shared_ptr<ReminderStore> {
        return std::make_shared<VdirReminderStore>(vdir.defaults, VdirReminderStore::Options { [this] { return now; } });
    };
    store = std::make_unique<TodoStore>(env);
    TodoStore& s = *store;
    s.setSync(true);
    ASSERT_TRUE(spinUntil([&] { return !s.syncing(); }));
    s.add(QStringLiteral("first"));
    s.add(QStringLiteral("second"));
    advance(1);
    ASSERT_TRUE(spinUntil([&] { return !s.syncing(); }));
    ASSERT_TRUE(s.file().items[0].reminderID && s.file().items[1].reminderID);
    EXPECT_EQ(files(), 2);

    Todoman todoman(vdir);
    int first = -1;
    for (const auto& item : todoman.list())
        if (item.value("summary", "") == "first")
            first = item.value("id", -1);
    ASSERT_GE(first, 0);
    ASSERT_EQ(todoman.run({ "edit", "--priority", "high", std::to_string(first) }).exitCode, 0);

    s.sync();
    ASSERT_TRUE(spinUntil([&] { return !s.syncing(); }));
    ASSERT_TRUE(byTitle(QStringLiteral("first")));
    EXPECT_EQ(byTitle(QStringLiteral("first"))->priority, 3);

    s.remove(byTitle(QStringLiteral("second"))->id);
    EXPECT_TRUE(spinUntil([&] { return files() == 1; }));
    EXPECT_EQ(s.file().items.size(), 1u);
}

}
