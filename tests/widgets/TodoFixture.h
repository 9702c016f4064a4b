#pragma once

#include "foundation/L10nScope.h"
#include "platform/reminders/FakeReminderStore.h"
#include "support/TempDir.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetStore.h"
#include "widgets/todo/TodoStore.h"

#include <QCoreApplication>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>

// A to-do store over a clock the test moves, a sync scheduler the test runs by moving the clock, counted
// saves and posts, and fake reminders services made on each connection; its file lives in a temporary
// data folder.
class TodoFixture : public ::testing::Test {
protected:
    TodoFixture() { WidgetStore::resetGuards(); }
    ~TodoFixture() override
    {
        store.reset();
        WidgetStore::resetGuards();
        WidgetHost::reset();
    }

    TodoStore::Environment environment()
    {
        TodoStore::Environment env;
        env.now = [this] { return now; };
        env.later = [this](double seconds, std::function<void()> work) {
            pendingAt = now + seconds;
            pending = std::move(work);
            ++scheduled;
        };
        env.cancel = [this] { pending = nullptr; };
        env.save = [this](const TodoFile& file) {
            ++saves;
            WidgetStore::save(file, TodoStore::fileName);
        };
        env.post = [this] { ++posts; };
        env.makeEventStore = [this]() -> std::shared_ptr<ReminderStore> {
            auto fake = std::make_shared<FakeReminderStore>();
            fake->setAuthorizationStatus(access);
            fake->setNow(now);
            fake->setGrantsAccess(grants);
            // The reminders live in the service, not in one connection to it.
            for (const Reminder::Fields& fields : fakes.empty() ? seed : fakes.back()->all())
                fake->put(fields);
            fakes.push_back(fake);
            return fake;
        };
        return env;
    }

    TodoStore& make()
    {
        store.reset();
        store = std::make_unique<TodoStore>(environment());
        return *store;
    }

    // A store over no file at all.
    TodoStore& fresh()
    {
        store.reset();
        std::filesystem::remove_all(folder);
        WidgetStore::resetGuards();
        return make();
    }

    FakeReminderStore& fake() { return *fakes.back(); }

    // Moves the clock, running the waiting sync when its time comes.
    void advance(double seconds)
    {
        now += seconds;
        for (auto& f : fakes)
            f->setNow(now);
        if (pending && now >= pendingAt - 1e-9) {
            auto work = std::move(pending);
            pending = nullptr;
            work();
        }
    }

    // Delivers the answers the fake services have queued.
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }

    // Sync switched on with access, the first merge done.
    TodoStore& connected()
    {
        TodoStore& s = make();
        s.setSync(true);
        settle();
        return s;
    }

    static Reminder::Fields reminder(const std::string& id, const std::string& title, double modified, int priority = 0)
    {
        Reminder::Fields fields;
        fields.identifier = id;
        fields.title = title;
        fields.priority = priority;
        fields.creationDate = modified - 100;
        fields.lastModifiedDate = modified;
        return fields;
    }

    const TodoItem* byTitle(const QString& title) const
    {
        for (const TodoItem& item : store->file().items)
            if (item.title == title)
                return &item;
        return nullptr;
    }

    void writeFile(const nlohmann::json& json) const { dir.write("share/Brightmoor/widgets/todo.json", json.dump(2)); }
    nlohmann::json readFile() const
    {
        std::optional<std::string> bytes = testsupport::readFile(folder + "/todo.json");
        return bytes ? nlohmann::json::parse(*bytes) : nlohmann::json();
    }

    testsupport::TempDir dir;
    testsupport::EnvGuard xdg { "XDG_DATA_HOME", dir.file("share") };
    L10nScope l10n { AppLanguage::zhHans, QStringLiteral("CN"), "Europe/Berlin" };
    std::string folder = dir.file("share/Brightmoor/widgets");

    // 2026-03-10 11:00:00 in Berlin.
    double now = 1773136800;
    std::function<void()> pending;
    double pendingAt = 0;
    int scheduled = 0;
    int saves = 0;
    int posts = 0;
    ReminderAuthorization access = ReminderAuthorization::FullAccess;
    bool grants = true;
    // The reminders the first connection finds.
    std::vector<Reminder::Fields> seed;
    std::vector<std::shared_ptr<FakeReminderStore>> fakes;
    std::unique_ptr<TodoStore> store;
};
