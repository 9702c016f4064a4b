/*
 * Checks the in-memory reminder store that stands in for a real one: the dates it stamps from a
 * set time, its count of saves and commits, and the failures it can be told to produce. Answers to
 * fetches, commits and access requests arrive later through callbacks, so the tests spin until
 * they come.
 */
#include "platform/reminders/FakeReminderStore.h"

#include "ReminderTestSupport.h"

#include <gtest/gtest.h>

using remindertest::spinUntil;

namespace {

// Turns the callback into a return value; a failed fetch comes back as an empty optional. The
// callback writes to locals by reference, so it has to run before this function returns.
std::optional<std::vector<ReminderRef>> fetch(FakeReminderStore& store)
{
    bool done = false;
    std::optional<std::vector<ReminderRef>> result;
    store.fetchReminders(store.predicateForReminders({ FakeReminderStore::list() }), [&](auto reminders) {
        result = std::move(reminders);
        done = true;
    });
    EXPECT_FALSE(done) << "answers come later, never inside the call";
    spinUntil([&] { return done; });
    return result;
}

}

TEST(FakeReminderStore, SavesStampTheSetTimeAndKeepCreation)
{
    FakeReminderStore store;
    store.setNow(1000);
    ReminderRef reminder = store.newReminder();
    reminder->setCalendar(FakeReminderStore::list());
    reminder->setTitle("a");
    // A save with Later is written but stays uncommitted; the later save with Now makes the one
    // commit.
    ASSERT_EQ(store.saveReminder(*reminder, ReminderCommit::Later), ReminderWriteResult::Written);
    EXPECT_EQ(store.uncommittedSaves(), 1);
    store.setNow(2000);
    // No completion date is given, so the store's time of 2000 is used. The creation date stays at
    // 1000 from the first save.
    reminder->setCompleted(true, std::nullopt);
    ASSERT_EQ(store.saveReminder(*reminder, ReminderCommit::Now), ReminderWriteResult::Written);
    EXPECT_EQ(store.commits(), 1);

    auto stored = store.stored(reminder->calendarItemIdentifier());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->creationDate, 1000);
    EXPECT_EQ(stored->lastModifiedDate, 2000);
    EXPECT_EQ(stored->completionDate, 2000);

    // put keeps the fields as given, dates 5 and 6 included, where a save would stamp them.
    Reminder::Fields planted { "other", "planted", false, {}, 9, {}, 5, 6 };
    store.put(planted);
    auto reminders = fetch(store);
    ASSERT_TRUE(reminders);
    ASSERT_EQ(reminders->size(), 2u);
    EXPECT_EQ((*reminders)[1]->fields(), planted);
}

TEST(FakeReminderStore, InjectedFailures)
{
    FakeReminderStore store;
    store.put({ "x", "keep", false, {}, 0, {}, {}, {} });

    store.setFetchFails(true);
    EXPECT_FALSE(fetch(store));
    store.setFetchFails(false);
    ReminderRef fetched = (*fetch(store))[0];

    store.setSaveFailsForTitle("refused");
    fetched->setTitle("refused");
    EXPECT_EQ(store.saveReminder(*fetched, ReminderCommit::Now), ReminderWriteResult::Failed);
    // Changing the fetched reminder's title didn't touch the stored one; only a successful save
    // would.
    EXPECT_EQ(store.stored("x")->title, "keep");

    store.setRemoveFails(true);
    EXPECT_EQ(store.removeReminder(*fetched, ReminderCommit::Now), ReminderWriteResult::Failed);
    store.setRemoveFails(false);
    EXPECT_EQ(store.removeReminder(*fetched, ReminderCommit::Now), ReminderWriteResult::Written);
    EXPECT_FALSE(store.stored("x"));

    store.setCommitFails(true);
    bool answered = false;
    // Starts as true, so that only the callback's answer can make it false.
    bool ok = true;
    store.commit([&](bool result) {
        ok = result;
        answered = true;
    });
    ASSERT_TRUE(spinUntil([&] { return answered; }));
    EXPECT_FALSE(ok);

    store.setGrantsAccess(false);
    answered = false;
    bool granted = true;
    store.requestFullAccess([&](bool result, std::optional<std::string>) {
        granted = result;
        answered = true;
    });
    ASSERT_TRUE(spinUntil([&] { return answered; }));
    EXPECT_FALSE(granted);
    // The refused request also changes the status that later callers read.
    EXPECT_EQ(store.authorizationStatus(), ReminderAuthorization::Denied);

    // Without a list, neither the default nor a lookup by the known identifier finds one.
    store.setHasList(false);
    EXPECT_FALSE(store.defaultCalendarForNewReminders());
    EXPECT_FALSE(store.calendarWithIdentifier(FakeReminderStore::list().calendarIdentifier));
}
