// The to-do page over a real reminders folder that todoman also keeps: what the page changes reaches the
// folder as that one change, and everything else another client put in the to-do stays as it was.

#include "WidgetPaneFixture.h"
#include "platform/ReminderTestSupport.h"
#include "settings/TodoSettingsPane.h"
#include "settings/NotesSettingsPane.h"
#include "widgets/todo/TodoStore.h"

#include <QAction>
#include <QMenu>
#include <filesystem>

namespace {

using namespace remindertest;

// A to-do as another client leaves it, last changed long before the test's clock.
std::string clientFile(const std::string& uid, const std::string& title, const std::string& extra)
{
    return todoFile("UID:" + uid + "\nSUMMARY:" + title
        + "\nCREATED:20250101T080000Z\nDTSTAMP:20250101T080000Z\nLAST-MODIFIED:20250101T080000Z\n" + extra);
}

class TodoPageVdir : public WidgetPaneFixture {
protected:
    void SetUp() override
    {
        if (!testsupport::hasProgram("todoman"))
            GTEST_SKIP() << "todoman is not installed (scripts/setup-deps.sh installs it)";
    }
    ~TodoPageVdir() override
    {
        window.reset();
        store.reset();
    }

    // The page over a to-do store synced with the folder, its first merge done.
    TodoSettingsPane& page()
    {
        // The page before goes first: it reads the store it was made with.
        window.reset();
        TodoStore::Environment env;
        env.now = [this] { return wall; };
        env.later = [this](double, std::function<void()> work) { pending = std::move(work); };
        env.cancel = [this] { pending = nullptr; };
        env.save = [](const TodoFile& file) { WidgetStore::save(file, TodoStore::fileName); };
        env.post = [] { NotificationCenter::defaultCenter().post(TodoStore::didChange); };
        env.makeEventStore = [this]() -> std::shared_ptr<ReminderStore> {
            return std::make_shared<VdirReminderStore>(
                vdir.defaults, VdirReminderStore::Options { [this] { return wall; } });
        };
        store = std::make_unique<TodoStore>(env);
        store->setSync(true);
        EXPECT_TRUE(spinUntil([&] { return !store->syncing(); }));
        return *host(new TodoSettingsPane(*model, *store));
    }

    // The sync the page's change asked for, as its timer would run it.
    void runSync()
    {
        ASSERT_TRUE(pending) << "the change asked for no sync";
        auto work = std::move(pending);
        pending = nullptr;
        work();
        ASSERT_TRUE(spinUntil([&] { return !store->syncing(); }));
    }

    TodoRow* row(TodoSettingsPane& p, const QString& title)
    {
        for (TodoRow* r : p.rows()) {
            if (r->item().title == title)
                return r;
        }
        return nullptr;
    }

    static QAction* action(QMenu* menu, const QString& text)
    {
        for (QAction* a : menu->actions()) {
            if (a->text() == text)
                return a;
        }
        return nullptr;
    }

    nlohmann::json listed(const std::string& summary) const
    {
        for (const auto& item : Todoman(vdir).list()) {
            if (item.value("summary", "") == summary)
                return item;
        }
        return nlohmann::json();
    }

    VdirFolder vdir { true, VdirReminderStore::Options { [this] { return wall; } } };
    std::function<void()> pending;
    std::unique_ptr<TodoStore> store;
};

TEST_F(TodoPageVdir, PriorityChosenOnThePageKeepsAnotherClientsStatusAndPercentage)
{
    struct Case {
        const char* level; // as the menu names it
        int written; // the PRIORITY the file then holds
    };
    // todoman's "high" is 4; choosing High again leaves it so.
    const Case cases[] = { { "低", 9 }, { "中", 5 }, { "高", 4 }, { "无", 0 } };
    for (const Case& c : cases) {
        std::filesystem::remove_all(vdir.folder);
        std::filesystem::create_directories(vdir.folder);
        WidgetStore::resetGuards();
        std::filesystem::remove_all(home.file("share/Brightmoor"));
        const std::string before = clientFile("halfway@phone", "halfway",
            "STATUS:IN-PROCESS\nPERCENT-COMPLETE:50\nPRIORITY:4\nCATEGORIES:home\nX-PHONE-COLOUR:green");
        vdir.write("halfway@phone.ics", before);
        TodoSettingsPane& p = page();
        TodoRow* r = row(p, QStringLiteral("halfway"));
        ASSERT_TRUE(r) << c.level;
        EXPECT_EQ(r->item().priority, 3) << c.level;

        wall += 60;
        QAction* choice = action(r->priorityMenu(), L(QString::fromUtf8(c.level)));
        ASSERT_TRUE(choice) << c.level;
        choice->trigger();
        runSync();

        const std::string bytes = vdir.read("halfway@phone.ics").value_or("");
        for (const char* kept : { "STATUS:IN-PROCESS\r\n", "PERCENT-COMPLETE:50\r\n", "CATEGORIES:home\r\n",
                 "X-PHONE-COLOUR:green\r\n" })
            EXPECT_NE(bytes.find(kept), std::string::npos) << c.level << ": " << kept << " lost in\n" << bytes;
        EXPECT_NE(bytes.find("PRIORITY:" + std::to_string(c.written) + "\r\n"), std::string::npos)
            << c.level << "\n" << bytes;
        EXPECT_EQ(bytes.find("COMPLETED"), std::string::npos) << c.level << "\n" << bytes;
        if (c.written == 4)
            EXPECT_EQ(bytes, before) << c.level << ": nothing to write, nothing written";
        const nlohmann::json seen = listed("halfway");
        EXPECT_EQ(seen.value("percent", -1), 50) << c.level;
        EXPECT_EQ(seen.value("priority", -1), c.written) << c.level;
        EXPECT_FALSE(seen.value("completed", true)) << c.level;
    }
}

TEST_F(TodoPageVdir, TodomansPrioritiesOneToNineSurviveCheckingOffAndReopening)
{
    for (int priority = 1; priority <= 9; ++priority) {
        const std::string uid = "p" + std::to_string(priority) + "@todoman";
        vdir.write(uid + ".ics",
            clientFile(uid, "priority " + std::to_string(priority),
                "PRIORITY:" + std::to_string(priority) + "\nSEQUENCE:1\nSTATUS:NEEDS-ACTION"));
    }
    TodoSettingsPane& p = page();
    ASSERT_EQ(p.rows().size(), 9u);
    for (int priority = 1; priority <= 9; ++priority) {
        const QString title = QStringLiteral("priority %1").arg(priority);
        const std::string summary = title.toStdString();
        ASSERT_TRUE(row(p, title)) << summary;
        EXPECT_EQ(row(p, title)->item().priority, TodoStore::localPriority(priority)) << summary;

        for (bool done : { true, false }) {
            wall += 60;
            row(p, title)->checkBox()->click();
            runSync();
            const nlohmann::json seen = listed(summary);
            EXPECT_EQ(seen.value("completed", !done), done) << summary;
            EXPECT_EQ(seen.value("priority", -1), priority) << summary << (done ? ", checked off" : ", reopened");
            ASSERT_TRUE(row(p, title)) << summary;
            EXPECT_EQ(row(p, title)->item().done, done) << summary;
            EXPECT_EQ(row(p, title)->item().priority, TodoStore::localPriority(priority)) << summary;
        }
    }
}

} // namespace
