/*
 * Runs VdirReminderStore against real folders of iCalendar files, where each .ics file stands for
 * one to-do. The tests follow a reminder from file to object through fetch, and back through
 * setters and saveReminder or removeReminder, then look at the bytes, names and modes on disk.
 * Asynchronous answers are awaited by spinning the event loop, since callbacks arrive after the
 * call that asked for them. Fixtures pin the time zone and replace the clock, so that due dates
 * and stamps have fixed expected values. The later tests play another program that edits, replaces
 * or moves files behind the store, and expect a conflict or a change signal.
 */
#include "ReminderTestSupport.h"
#include "platform/reminders/VdirScanner.h"

#include <QSignalSpy>
#include <QTest>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace remindertest;

namespace {

// 2024-03-15 09:30:00 UTC.
constexpr double march15 = 1710495000;

// One row of the reading table: the to-do's lines separated by a bare newline, and the fields they
// must yield. The line ending for the file is chosen when the row is run.
struct FieldCase {
    const char* name;
    std::string body;
    Reminder::Fields expected;
};

// Fills in the identifier "u" that the rows share and leaves the created and modified times empty
// unless a row gives them.
Reminder::Fields fields(std::optional<std::string> title, bool completed, std::optional<double> completionDate,
    int priority, std::optional<DueDateComponents> due, std::optional<double> created = std::nullopt,
    std::optional<double> modified = std::nullopt)
{
    return { "u", std::move(title), completed, completionDate, priority, due, created, modified };
}

}

class VdirFields : public ::testing::Test {
protected:
    // The expected wall times hold for this zone alone: 09:30 UTC is 10:30 there in March and
    // 11:30 in July, and 09:30 in Shanghai is 01:30 UTC, so 02:30 in Berlin.
    ZonePin zone { "Europe/Berlin" };
};

TEST_F(VdirFields, ReadFromFixtures)
{
    const FieldCase cases[] = {
        { "due date is local midnight", "UID:u\nSUMMARY:day\nDUE;VALUE=DATE:20240315",
            fields("day", false, {}, 0, DueDateComponents { 2024, 3, 15, 0, 0, 0 }) },
        { "floating due stays on the wall clock", "UID:u\nSUMMARY:f\nDUE:20240315T093000",
            fields("f", false, {}, 0, DueDateComponents { 2024, 3, 15, 9, 30, 0 }) },
        { "UTC due in Berlin winter", "UID:u\nSUMMARY:z\nDUE:20240315T093000Z",
            fields("z", false, {}, 0, DueDateComponents { 2024, 3, 15, 10, 30, 0 }) },
        { "UTC due in Berlin summer", "UID:u\nSUMMARY:z\nDUE:20240715T093000Z",
            fields("z", false, {}, 0, DueDateComponents { 2024, 7, 15, 11, 30, 0 }) },
        { "Shanghai due without VTIMEZONE", "UID:u\nSUMMARY:s\nDUE;TZID=Asia/Shanghai:20240315T093000",
            fields("s", false, {}, 0, DueDateComponents { 2024, 3, 15, 2, 30, 0 }) },
        { "no due", "UID:u\nSUMMARY:n", fields("n", false, {}, 0, {}) },
        { "status completed without a date", "UID:u\nSUMMARY:c\nSTATUS:COMPLETED", fields("c", true, {}, 0, {}) },
        { "completed date without a status", "UID:u\nSUMMARY:c\nCOMPLETED:20240315T093000Z",
            fields("c", true, march15, 0, {}) },
        { "needs action is open", "UID:u\nSUMMARY:o\nSTATUS:NEEDS-ACTION", fields("o", false, {}, 0, {}) },
        { "priority 0", "UID:u\nSUMMARY:p\nPRIORITY:0", fields("p", false, {}, 0, {}) },
        { "priority 1", "UID:u\nSUMMARY:p\nPRIORITY:1", fields("p", false, {}, 1, {}) },
        { "priority 4", "UID:u\nSUMMARY:p\nPRIORITY:4", fields("p", false, {}, 4, {}) },
        { "priority 5", "UID:u\nSUMMARY:p\nPRIORITY:5", fields("p", false, {}, 5, {}) },
        { "priority 9", "UID:u\nSUMMARY:p\nPRIORITY:9", fields("p", false, {}, 9, {}) },
        { "created and last modified", "UID:u\nSUMMARY:t\nCREATED:20240315T093000Z\nLAST-MODIFIED:20240315T093010Z",
            fields("t", false, {}, 0, {}, march15, march15 + 10) },
        { "no summary", "UID:u", fields({}, false, {}, 0, {}) },
        { "folded summary", "UID:u\nSUMMARY:buy \n milk and bread", fields("buy milk and bread", false, {}, 0, {}) },
        { "escaped summary", "UID:u\nSUMMARY:a\\, b\\; c\\nd", fields("a, b; c\nd", false, {}, 0, {}) },
    };
    // Every row runs with both line endings, since files from other programs may have either; the
    // folded and escaped summaries must come out the same.
    for (const char* eol : { "\r\n", "\n" }) {
        for (const FieldCase& c : cases) {
            // A new folder for each row keeps the count at one and keeps an earlier row's item out
            // of the result.
            VdirFolder vdir;
            vdir.write("item.ics", todoFile(c.body, eol));
            auto reminders = vdir.fetch();
            ASSERT_TRUE(reminders) << c.name;
            ASSERT_EQ(reminders->size(), 1u) << c.name;
            EXPECT_EQ((*reminders)[0]->fields(), c.expected) << c.name << (eol[0] == '\r' ? " (CRLF)" : " (LF)");
        }
    }
}

// Here the file brings its own definition of the zone, a fixed +08:00. The result must match the
// row without a VTIMEZONE: 09:30 less eight hours is 01:30 UTC, which is 02:30 in Berlin.
TEST_F(VdirFields, ZoneFromTheFilesOwnTimezone)
{
    VdirFolder vdir;
    vdir.write("tz.ics",
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\n"
        "BEGIN:VTIMEZONE\r\nTZID:Asia/Shanghai\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
        "TZOFFSETFROM:+0800\r\nTZOFFSETTO:+0800\r\nTZNAME:CST\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
        "BEGIN:VTODO\r\nUID:u\r\nDUE;TZID=Asia/Shanghai:20240315T093000\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
    auto reminder = vdir.fetchOne("u");
    ASSERT_TRUE(reminder);
    EXPECT_EQ(reminder->dueDateComponents(), (DueDateComponents { 2024, 3, 15, 2, 30, 0 }));
}

TEST_F(VdirFields, FirstTodoWithAUidOfEachFileInNameOrder)
{
    VdirFolder vdir;
    // Written before a.ics, so the order expected below comes from the names and not from the
    // order of creation.
    vdir.write("b.ics", todoFile("UID:second"));
    // The event's UID does not count, the to-do without a UID is passed over, "first" is taken,
    // and the to-do after it is left out because a file yields one reminder.
    vdir.write("a.ics",
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:event\r\nEND:VEVENT\r\n"
        "BEGIN:VTODO\r\nSUMMARY:no uid\r\nEND:VTODO\r\nBEGIN:VTODO\r\nUID:first\r\nEND:VTODO\r\n"
        "BEGIN:VTODO\r\nUID:ignored\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
    auto reminders = vdir.fetch();
    ASSERT_TRUE(reminders);
    ASSERT_EQ(reminders->size(), 2u);
    EXPECT_EQ((*reminders)[0]->calendarItemIdentifier(), "first");
    EXPECT_EQ((*reminders)[1]->calendarItemIdentifier(), "second");
}

TEST(VdirSkipping, OnlyReadableToDoFilesCount)
{
    VdirFolder vdir;
    vdir.write("good.ics", todoFile("UID:good"));
    vdir.write("malformed.ics", "BEGIN:VCALENDAR\r\nthis is not iCalendar\r\n");
    vdir.write("nouid.ics", todoFile("SUMMARY:no uid"));
    vdir.write("event.ics", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:e\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    // The description alone already fills the allowed size, so the lines around it push the file
    // over the limit.
    vdir.write("large.ics", todoFile("UID:large\nDESCRIPTION:" + std::string(VdirScanner::maxItemBytes, 'x')));
    vdir.write("temp.ics.tmp", todoFile("UID:temp"));
    vdir.write(".hidden.ics", todoFile("UID:hidden"));
    vdir.write("noextension", todoFile("UID:noextension"));
    // The byte e9 is an accented letter in Latin-1, but on its own it is not valid UTF-8.
    vdir.write("latin1.ics", todoFile("UID:latin1\nSUMMARY:caf\xe9"));
    // The explicit length carries the string past the NUL after the a; built from the bare literal
    // it would end there, and the file would hold no NUL.
    vdir.write("nul.ics", todoFile(std::string("UID:nul\nSUMMARY:a\0b", 20)));
    std::filesystem::create_directory(vdir.path("folder.ics"));
    // Opening a pipe for reading normally blocks until a writer turns up, so a scan that simply
    // opened each name would hang on this one.
    ASSERT_EQ(::mkfifo(vdir.path("x.ics").c_str(), 0600), 0);
    ::symlink(vdir.path("good.ics").c_str(), vdir.path("link.ics").c_str());

    auto reminders = vdir.fetch();
    ASSERT_TRUE(reminders);
    // The temporary, hidden and extensionless files hold valid to-dos but do not count as items at
    // all, which is why they are missing from the unreadable names below as well. The link is
    // skipped although its target is readable.
    ASSERT_EQ(reminders->size(), 1u);
    EXPECT_EQ((*reminders)[0]->calendarItemIdentifier(), "good");
    // Every skipped "*.ics" is named, so a to-do linked to it is not taken for deleted.
    EXPECT_EQ(vdir.store->unreadableIdentifiers(),
        (std::set<std::string> { "malformed", "nouid", "event", "large", "latin1", "nul", "folder", "x", "link" }));
}

TEST(VdirSkipping, AFileBrokenSinceItsLastReadNamesItsUid)
{
    VdirFolder vdir;
    vdir.write("Some Name.ics", todoFile("UID:their-uid\nSUMMARY:kept"));
    vdir.write("other.ics", todoFile("UID:other"));
    ASSERT_EQ(vdir.fetch()->size(), 2u);
    EXPECT_TRUE(vdir.store->unreadableIdentifiers().empty());

    // The text breaks off in the middle of a property, as when another program is still writing.
    // The UID line is complete, yet the file must not be listed.
    vdir.write("Some Name.ics", "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:their-uid\r\nSUMM");
    ASSERT_EQ(vdir.fetch()->size(), 1u);
    // The file is known by two names, its stem and the UID found when it was last read, and both
    // are reported. In this file they differ, so dropping either one would show.
    EXPECT_EQ(vdir.store->unreadableIdentifiers(), (std::set<std::string> { "Some Name", "their-uid" }));
    // Unchanged since: still named, without reading it again.
    ASSERT_EQ(vdir.fetch()->size(), 1u);
    EXPECT_EQ(vdir.store->unreadableIdentifiers(), (std::set<std::string> { "Some Name", "their-uid" }));

    vdir.write("Some Name.ics", todoFile("UID:their-uid\nSUMMARY:kept"));
    ASSERT_EQ(vdir.fetch()->size(), 2u);
    // A good read takes the file off the list again, so a passing fault leaves no trace.
    EXPECT_TRUE(vdir.store->unreadableIdentifiers().empty());
}

TEST(VdirSkipping, AFolderThatCannotBeListedGivesNothing)
{
    VdirFolder vdir;
    vdir.write("a.ics", todoFile("UID:a"));
    // The list is obtained while the folder still exists, so the failure comes from the fetch
    // itself and not from a missing list.
    auto list = vdir.store->defaultCalendarForNewReminders();
    ASSERT_TRUE(list);
    std::filesystem::remove_all(vdir.folder);
    bool done = false;
    // Starts as an empty list, not as nullopt, so the check at the end proves that the callback
    // delivered nullopt. A caller can thus tell a folder that could not be listed from one with no
    // reminders.
    std::optional<std::vector<ReminderRef>> result { std::vector<ReminderRef> {} };
    vdir.store->fetchReminders(vdir.store->predicateForReminders({ *list }), [&](auto reminders) {
        result = std::move(reminders);
        done = true;
    });
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_FALSE(result);
}

TEST(VdirSkipping, RepeatedFetchSeesChangesButRereadsNothingElse)
{
    VdirFolder vdir;
    vdir.write("a.ics", todoFile("UID:a\nSUMMARY:one"));
    vdir.write("b.ics", todoFile("UID:b\nSUMMARY:two"));
    ASSERT_EQ(vdir.fetch()->size(), 2u);
    // The new title has as many letters as the old one, so the file's size stays the same and
    // cannot be what gives the change away.
    vdir.write("a.ics", todoFile("UID:a\nSUMMARY:uno"));
    std::filesystem::remove(vdir.path("b.ics"));
    auto reminders = vdir.fetch();
    ASSERT_TRUE(reminders);
    ASSERT_EQ(reminders->size(), 1u);
    EXPECT_EQ((*reminders)[0]->title(), "uno");
}

TEST(VdirAccess, StatusFollowsTheFolder)
{
    // The folder does not exist at the start, which is the state that reads as not determined.
    VdirFolder vdir(false);
    EXPECT_EQ(vdir.store->authorizationStatus(), ReminderAuthorization::NotDetermined);
    EXPECT_FALSE(vdir.store->defaultCalendarForNewReminders());

    bool answered = false;
    bool granted = false;
    vdir.store->requestFullAccess([&](bool ok, std::optional<std::string>) {
        granted = ok;
        answered = true;
    });
    EXPECT_FALSE(answered) << "answers come later, never inside the call";
    ASSERT_TRUE(spinUntil([&] { return answered; }));
    EXPECT_TRUE(granted);
    struct stat st { };
    ASSERT_EQ(::stat(vdir.folder.c_str(), &st), 0);
    // Granting access creates the folder, open to its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(vdir.store->authorizationStatus(), ReminderAuthorization::FullAccess);

    auto list = vdir.store->defaultCalendarForNewReminders();
    ASSERT_TRUE(list);
    // The list is identified by the folder's canonical path, so links and dots in the configured
    // path do not lead to a second identifier.
    EXPECT_EQ(list->calendarIdentifier, std::filesystem::canonical(vdir.folder).string());
    EXPECT_EQ(vdir.store->calendarWithIdentifier(list->calendarIdentifier), list);
    // The home folder exists too, but it is not the reminders folder, so its path names no list.
    EXPECT_FALSE(vdir.store->calendarWithIdentifier(vdir.home.path()));

    std::filesystem::remove(vdir.folder);
    EXPECT_FALSE(vdir.store->calendarWithIdentifier(list->calendarIdentifier)) << "gone when no longer a folder";
}

TEST(VdirAccess, AFileInTheFoldersPlaceIsRefused)
{
    VdirFolder vdir(false);
    vdir.home.write("calendars/reminders", "not a folder");
    EXPECT_EQ(vdir.store->authorizationStatus(), ReminderAuthorization::Denied);
    bool answered = false;
    // Starts as true, so the refusal has to come from the callback.
    bool granted = true;
    vdir.store->requestFullAccess([&](bool ok, std::optional<std::string> error) {
        granted = ok;
        answered = true;
        EXPECT_TRUE(error);
    });
    ASSERT_TRUE(spinUntil([&] { return answered; }));
    EXPECT_FALSE(granted);
    // Asking for access must not remove or replace what stands in the folder's place.
    EXPECT_EQ(vdir.home.read("calendars/reminders"), "not a folder");
}

TEST(VdirAccess, DefaultFolderIsUnderTheDataHome)
{
    testsupport::TempDir home;
    testsupport::EnvGuard dataHome("XDG_DATA_HOME", home.path());
    UserDefaults defaults(home.file("defaults.json"));
    VdirReminderStore store(defaults);
    EXPECT_EQ(store.folder(), home.path() + "/calendars/reminders");
    // A relative path would depend on the directory the process runs in, so it is passed over and
    // the default stays in force.
    defaults.setString(VdirReminderStore::folderKey, "relative/folder");
    EXPECT_EQ(store.folder(), home.path() + "/calendars/reminders");
}

// Base for the tests that write. The clock is an ordinary member that a test can move forward, and
// the store reads it through the function in its options, so the stamps in saved files are known
// beforehand.
class VdirWriting : public ::testing::Test {
protected:
    ZonePin zone { "Europe/Berlin" };
    double clock = march15;
    // Declared after the zone and the clock, so both exist before the store is built and outlive
    // it. The function captures this and reads the clock at each call, which is how a later change
    // to the clock takes effect.
    VdirFolder vdir { true, VdirReminderStore::Options { [this] { return clock; } } };

    // Lists every entry, hidden and temporary ones included, so comparing the whole list also
    // shows leftovers. Directory order is unspecified, hence the sort.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(vdir.folder))
            out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(VdirWriting, NewReminderIsAPrivateFileNamedByItsUid)
{
    ReminderRef reminder = vdir.store->newReminder();
    EXPECT_EQ(vdir.store->saveReminder(*reminder, ReminderCommit::Now), ReminderWriteResult::Failed)
        << "in no list yet";
    reminder->setCalendar(*vdir.store->defaultCalendarForNewReminders());
    reminder->setTitle("pay rent");
    reminder->setPriority(5);
    reminder->setDueDateComponents(DueDateComponents { 2024, 3, 20, 9, 0, 0 });
    // Later does not put off the file itself: its name, mode and content are checked below before
    // commit is called.
    ASSERT_EQ(vdir.store->saveReminder(*reminder, ReminderCommit::Later), ReminderWriteResult::Written);

    const std::string uid = reminder->calendarItemIdentifier();
    // 36 characters is the length of a UUID in text form, 32 hexadecimal digits and four hyphens.
    EXPECT_EQ(uid.size(), 36u);
    EXPECT_EQ(names(), std::vector<std::string> { uid + ".ics" }) << "no temporary file left behind";
    struct stat st { };
    ASSERT_EQ(::stat(vdir.path(uid + ".ics").c_str(), &st), 0);
    // A file the store creates is readable and writable by its owner alone, unlike an existing
    // file, which keeps the mode it has.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto bytes = vdir.read(uid + ".ics").value_or("");
    EXPECT_NE(bytes.find("DUE:20240320T090000\r\n"), std::string::npos) << "written floating";
    EXPECT_NE(bytes.find("LAST-MODIFIED:20240315T093000Z"), std::string::npos);
    EXPECT_NE(bytes.find("DTSTAMP:20240315T093000Z"), std::string::npos);

    bool committed = false;
    vdir.store->commit([&](bool ok) { committed = ok; });
    ASSERT_TRUE(spinUntil([&] { return committed; }));

    auto read = vdir.fetchOne(uid);
    ASSERT_TRUE(read);
    // Created and modified are the same moment, because both were stamped from the unmoved clock
    // during the single save.
    EXPECT_EQ(read->fields(),
        (Reminder::Fields {
            uid, "pay rent", false, {}, 5, DueDateComponents { 2024, 3, 20, 9, 0, 0 }, march15, march15 }));
    EXPECT_EQ(reminder->fields(), read->fields()) << "the saved object shows what was written";
}

TEST_F(VdirWriting, CompletionKeepsTheCallersFinishTime)
{
    ReminderRef reminder = vdir.store->newReminder();
    reminder->setCalendar(*vdir.store->defaultCalendarForNewReminders());
    reminder->setTitle("done yesterday");
    // A day earlier than the test's clock, so a store that stamped the time of saving would give a
    // different date.
    reminder->setCompleted(true, march15 - 86400);
    ASSERT_EQ(vdir.store->saveReminder(*reminder, ReminderCommit::Now), ReminderWriteResult::Written);
    auto read = vdir.fetchOne(reminder->calendarItemIdentifier());
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->isCompleted());
    EXPECT_EQ(read->completionDate(), march15 - 86400);

    // Reopening has to clear the status and the date together, since a COMPLETED date alone
    // already makes a file read as completed.
    read->setCompleted(false, std::nullopt);
    ASSERT_EQ(vdir.store->saveReminder(*read, ReminderCommit::Now), ReminderWriteResult::Written);
    auto reopened = vdir.fetchOne(reminder->calendarItemIdentifier());
    ASSERT_TRUE(reopened);
    EXPECT_FALSE(reopened->isCompleted());
    EXPECT_FALSE(reopened->completionDate());
}

TEST_F(VdirWriting, RoundTripKeepsWhatIsNotOurs)
{
    const std::string original = todoFile("UID:foreign-uid\n"
                                          "SUMMARY:old title\n"
                                          "DESCRIPTION:notes from another program\n"
                                          "RRULE:FREQ=WEEKLY;BYDAY=MO\n"
                                          "DUE;TZID=Asia/Shanghai:20240315T093000\n"
                                          "X-OTHER-APP;X-PARAM=kept;X-SECOND=\"a,b\":some value\n"
                                          "BEGIN:VALARM\nACTION:DISPLAY\nDESCRIPTION:ring\nTRIGGER:-PT15M\nEND:VALARM");
    vdir.write("Some Foreign Name.ics", original);
    // Differs from the 0600 of files the store creates, so a save that made a new file without
    // copying the mode would show.
    ASSERT_EQ(::chmod(vdir.path("Some Foreign Name.ics").c_str(), 0644), 0);

    ReminderRef reminder = vdir.fetchOne("foreign-uid");
    ASSERT_TRUE(reminder);
    reminder->setTitle("new title");
    reminder->setCompleted(true, march15);
    ASSERT_EQ(vdir.store->saveReminder(*reminder, ReminderCommit::Now), ReminderWriteResult::Written);

    // The file keeps the name its author gave it although its UID is different; a second file
    // named by the UID would turn one to-do into two.
    EXPECT_EQ(names(), std::vector<std::string> { "Some Foreign Name.ics" });
    struct stat st { };
    ASSERT_EQ(::stat(vdir.path("Some Foreign Name.ics").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    std::string bytes = vdir.read("Some Foreign Name.ics").value_or("");
    // The lines are looked up word for word, parameters and quotes included. The due keeps its
    // Shanghai form because it was not changed, while title and completion show the new values.
    for (const char* kept :
        { "DESCRIPTION:notes from another program", "RRULE:FREQ=WEEKLY;BYDAY=MO", "BEGIN:VALARM", "TRIGGER:-PT15M",
            "X-OTHER-APP;X-PARAM=kept;X-SECOND=\"a,b\":some value", "DUE;TZID=Asia/Shanghai:20240315T093000",
            "SUMMARY:new title", "STATUS:COMPLETED", "COMPLETED:20240315T093000Z" })
        EXPECT_NE(bytes.find(kept), std::string::npos) << kept;
    EXPECT_EQ(bytes.find("old title"), std::string::npos);

    auto read = vdir.fetchOne("foreign-uid");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->title(), "new title");
    EXPECT_EQ(read->dueDateComponents(), (DueDateComponents { 2024, 3, 15, 2, 30, 0 }));
}

TEST_F(VdirWriting, ASecondSaveOfTheSameObjectNeedsNoFetch)
{
    vdir.write("a.ics", todoFile("UID:a\nSUMMARY:one"));
    ReminderRef reminder = vdir.fetchOne("a");
    ASSERT_TRUE(reminder);
    reminder->setTitle("two");
    ASSERT_EQ(vdir.store->saveReminder(*reminder, ReminderCommit::Later), ReminderWriteResult::Written);
    // The first save changed the file, so the object must now stand for the version it wrote
    // itself; otherwise this second save would look like a conflict with someone else's edit.
    reminder->setTitle("three");
    clock += 60;
    ASSERT_EQ(vdir.store->saveReminder(*reminder, ReminderCommit::Later), ReminderWriteResult::Written);
    EXPECT_EQ(vdir.fetchOne("a")->title(), "three");
    // The stamp is the clock's time at the second save, 60 seconds after the first.
    EXPECT_EQ(vdir.fetchOne("a")->lastModifiedDate(), march15 + 60);
}

TEST_F(VdirWriting, ChangedDueKeepsTheZoneItWasWrittenIn)
{
    // 2024-04-01 18:45 in Berlin (summer time) is 16:45 UTC and 00:45 the next day in Shanghai.
    const std::string shanghaiZone = "BEGIN:VTIMEZONE\r\nTZID:Office\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
                                     "TZOFFSETFROM:+0800\r\nTZOFFSETTO:+0800\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    // One starting file and the DUE line expected in it after the due is moved to 18:45 on 1 April
    // in Berlin.
    struct Case {
        const char* name;
        std::string file;
        const char* written;
    };
    const Case cases[] = {
        { "named zone", todoFile("UID:a\nDUE;TZID=Asia/Shanghai:20240315T093000\nDURATION:PT1H"),
            "DUE;TZID=Asia/Shanghai:20240402T004500\r\n" },
        { "the file's own zone",
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\n" + shanghaiZone
                + "BEGIN:VTODO\r\nUID:a\r\nDUE;TZID=Office:20240315T093000\r\nEND:VTODO\r\nEND:VCALENDAR\r\n",
            "DUE;TZID=Office:20240402T004500\r\n" },
        { "UTC", todoFile("UID:a\nDUE:20240315T093000Z"), "DUE:20240401T164500Z\r\n" },
        { "floating", todoFile("UID:a\nDUE:20240315T093000"), "DUE:20240401T184500\r\n" },
        { "a date becomes a time", todoFile("UID:a\nDUE;VALUE=DATE:20240315"), "DUE:20240401T184500\r\n" },
        { "no due before", todoFile("UID:a"), "DUE:20240401T184500\r\n" },
        { "a zone nobody knows reads and writes floating", todoFile("UID:a\nDUE;TZID=Nowhere/Else:20240315T093000"),
            "DUE:20240401T184500\r\n" },
    };
    for (const Case& c : cases) {
        // The same name is used for every row, so each fetch has to notice that the file was
        // replaced before the due can be changed.
        vdir.write("a.ics", c.file);
        ReminderRef reminder = vdir.fetchOne("a");
        ASSERT_TRUE(reminder) << c.name;
        reminder->setDueDateComponents(DueDateComponents { 2024, 4, 1, 18, 45, 0 });
        ASSERT_EQ(vdir.store->saveReminder(*reminder, ReminderCommit::Now), ReminderWriteResult::Written) << c.name;
        std::string bytes = vdir.read("a.ics").value_or("");
        // The zone "Office" can be resolved only through the definition in the file, and
        // "Nowhere/Else" not at all, so the second is written as the plain local time 18:45.
        EXPECT_NE(bytes.find(c.written), std::string::npos) << c.name << "\n" << bytes;
        // Only the first row starts with a DURATION. iCalendar does not allow it beside DUE in one
        // to-do, so setting a due has to drop it.
        EXPECT_EQ(bytes.find("DURATION"), std::string::npos) << c.name;
        // Whatever form was written, reading it back must give the wall time that was set.
        EXPECT_EQ(vdir.fetchOne("a")->dueDateComponents(), (DueDateComponents { 2024, 4, 1, 18, 45, 0 })) << c.name;
    }

    ReminderRef reminder = vdir.fetchOne("a");
    // Clearing the due is a change of its own and must leave no due to read back.
    reminder->setDueDateComponents(std::nullopt);
    ASSERT_EQ(vdir.store->saveReminder(*reminder, ReminderCommit::Now), ReminderWriteResult::Written);
    EXPECT_FALSE(vdir.fetchOne("a")->dueDateComponents());
}

TEST_F(VdirWriting, DueThatSaysTheSameMomentIsLeftAsWritten)
{
    const std::string lines[]
        = { "DUE;TZID=Asia/Shanghai:20240315T093000", "DUE;VALUE=DATE:20240315", "DUE:20240315T093000Z" };
    for (const std::string& line : lines) {
        vdir.write("a.ics", todoFile("UID:a\nSUMMARY:s\n" + line));
        ReminderRef reminder = vdir.fetchOne("a");
        ASSERT_TRUE(reminder && reminder->dueDateComponents()) << line;
        // What the to-do list pushes back: every field, the due as the local wall time it read.
        reminder->setTitle("s");
        // The UTC line shows the point: 09:30Z reads as 10:30 in Berlin, and setting 10:30 again
        // must not turn it into a floating 10:30. Likewise a plain date reads as midnight and must
        // stay a plain date.
        reminder->setDueDateComponents(*reminder->dueDateComponents());
        ASSERT_EQ(vdir.store->saveReminder(*reminder, ReminderCommit::Now), ReminderWriteResult::Written) << line;
        std::string bytes = vdir.read("a.ics").value_or("");
        EXPECT_NE(bytes.find(line + "\r\n"), std::string::npos) << line << "\n" << bytes;
        // SEQUENCE tells other calendar programs that an item was revised, so setting equal values
        // must not add one, even though the save reports success.
        EXPECT_EQ(bytes.find("SEQUENCE"), std::string::npos) << line << ": nothing was revised";
    }
}

TEST_F(VdirWriting, SequenceRisesWithEachRevision)
{
    // One edit and the SEQUENCE line the file must have after it. The steps build on each other,
    // so their order fixes the numbers.
    struct Step {
        const char* name;
        std::function<void(Reminder&)> change;
        const char* sequence; // nothing when the file should have none
    };
    vdir.write("a.ics", todoFile("UID:a\nSUMMARY:one"));
    // The unchanged title comes first, while the file has no SEQUENCE yet, and shows that a save
    // without a change adds none. The repeated due at the end shows that an existing number stays
    // at 4.
    const Step steps[] = {
        { "same title again", [](Reminder& r) { r.setTitle("one"); }, nullptr },
        { "first revision", [](Reminder& r) { r.setTitle("two"); }, "SEQUENCE:1\r\n" },
        { "priority", [](Reminder& r) { r.setPriority(1); }, "SEQUENCE:2\r\n" },
        { "completed", [](Reminder& r) { r.setCompleted(true, march15); }, "SEQUENCE:3\r\n" },
        { "due",
            [](Reminder& r) {
                r.setDueDateComponents(DueDateComponents { 2024, 5, 1, 8, 0, 0 });
            },
            "SEQUENCE:4\r\n" },
        { "same due again",
            [](Reminder& r) {
                r.setDueDateComponents(DueDateComponents { 2024, 5, 1, 8, 0, 0 });
            },
            "SEQUENCE:4\r\n" },
    };
    for (const Step& step : steps) {
        // Fetched anew for each step, so the number has to be carried on from the file and not
        // from an object kept in memory.
        ReminderRef reminder = vdir.fetchOne("a");
        ASSERT_TRUE(reminder) << step.name;
        step.change(*reminder);
        // Time moves on in the steps without a change too, so a later clock alone must not count
        // as a revision.
        clock += 60;
        ASSERT_EQ(vdir.store->saveReminder(*reminder, ReminderCommit::Now), ReminderWriteResult::Written) << step.name;
        std::string bytes = vdir.read("a.ics").value_or("");
        if (step.sequence)
            EXPECT_NE(bytes.find(step.sequence), std::string::npos) << step.name << "\n" << bytes;
        else
            EXPECT_EQ(bytes.find("SEQUENCE"), std::string::npos) << step.name;
    }

    // Another client's count goes on from where it was.
    vdir.write("b.ics", todoFile("UID:b\nSUMMARY:theirs\nSEQUENCE:7"));
    ReminderRef theirs = vdir.fetchOne("b");
    ASSERT_TRUE(theirs);
    // The count continues from the 7 in the file and becomes 8; starting again at 1 would make our
    // version look older than theirs.
    theirs->setTitle("ours");
    ASSERT_EQ(vdir.store->saveReminder(*theirs, ReminderCommit::Now), ReminderWriteResult::Written);
    EXPECT_NE(vdir.read("b.ics").value_or("").find("SEQUENCE:8\r\n"), std::string::npos);
}

TEST_F(VdirWriting, RemovalDeletesTheFile)
{
    vdir.write("a.ics", todoFile("UID:a"));
    vdir.write("b.ics", todoFile("UID:b"));
    ReminderRef reminder = vdir.fetchOne("a");
    ASSERT_TRUE(reminder);
    EXPECT_EQ(vdir.store->removeReminder(*reminder, ReminderCommit::Now), ReminderWriteResult::Written);
    EXPECT_EQ(names(), std::vector<std::string> { "b.ics" });
    // This reminder was never saved, so there is no file to delete, and the removal fails instead
    // of reporting success.
    ReminderRef unsaved = vdir.store->newReminder();
    EXPECT_EQ(vdir.store->removeReminder(*unsaved, ReminderCommit::Now), ReminderWriteResult::Failed);
}

TEST_F(VdirWriting, ItemByIdentifierComesLater)
{
    vdir.write("a.ics", todoFile("UID:a\nSUMMARY:found"));
    bool answered = false;
    ReminderRef found;
    vdir.store->calendarItemWithIdentifier("a", [&](ReminderRef reminder) {
        found = reminder;
        answered = true;
    });
    // The answer must not arrive inside the call, even for an item that is present, so callers can
    // finish their own setup first.
    EXPECT_FALSE(answered);
    ASSERT_TRUE(spinUntil([&] { return answered; }));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->title(), "found");

    answered = false;
    // found still holds the reminder from the first lookup, so the empty result at the end has to
    // come from this callback. The identifier resembles a path and must match no item.
    vdir.store->calendarItemWithIdentifier("../../a", [&](ReminderRef reminder) {
        found = reminder;
        answered = true;
    });
    ASSERT_TRUE(spinUntil([&] { return answered; }));
    EXPECT_FALSE(found);
}

TEST_F(VdirWriting, UidNeverNamesTheFile)
{
    // The folder is calendars/reminders inside the home, so this UID used as a path would climb
    // two levels and land in the home itself.
    vdir.write("plain.ics", todoFile("UID:../../escape"));
    ReminderRef reminder = vdir.fetchOne("../../escape");
    ASSERT_TRUE(reminder);
    reminder->setTitle("still here");
    ASSERT_EQ(vdir.store->saveReminder(*reminder, ReminderCommit::Now), ReminderWriteResult::Written);
    // The save went to the file the reminder was read from, and no second one was made.
    EXPECT_EQ(names(), std::vector<std::string> { "plain.ics" });
    EXPECT_FALSE(std::filesystem::exists(vdir.home.path() + "/escape"));
}

// Another program wrote the file after our fetch: our change must not go over theirs.
class VdirConflicts : public VdirWriting {
protected:
    // "THEIR EDIT" and "first text" are both ten characters long, so the two versions have the
    // same size and the size cannot reveal the edit.
    const std::string theirs = todoFile("UID:a\nSUMMARY:THEIR EDIT");
    // Read before the other program's edit, so it stands for the version that a later save or
    // removal would wrongly overwrite or delete.
    ReminderRef fetched;

    void SetUp() override
    {
        vdir.write("a.ics", todoFile("UID:a\nSUMMARY:first text"));
        fetched = vdir.fetchOne("a");
        ASSERT_TRUE(fetched);
        // Guards the premise of the tests: if someone edits one of the texts and the lengths drift
        // apart, setup fails here.
        ASSERT_EQ(theirs.size(), vdir.read("a.ics")->size());
    }

    // Replaces the file the way careful writers do, by writing a temporary file and renaming it
    // over the old one. The name then belongs to a different file, and no reader sees half of it.
    void renameTheirsIn() const
    {
        vdir.write(".theirs.tmp", theirs);
        ASSERT_EQ(::rename(vdir.path(".theirs.tmp").c_str(), vdir.path("a.ics").c_str()), 0);
    }

    // Same inode, same size, same modification time to the nanosecond: only the bytes tell.
    void rewriteInPlaceKeepingTheTime() const
    {
        struct stat before { };
        ASSERT_EQ(::stat(vdir.path("a.ics").c_str(), &before), 0);
        // Opened without truncation, and the new text is exactly as long as the old, so it covers
        // every byte.
        int fd = ::open(vdir.path("a.ics").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, theirs.data(), theirs.size(), 0), static_cast<ssize_t>(theirs.size()));
        // futimens takes the access time first and the modification time second. This has to come
        // after the write, which would otherwise set a new modification time.
        timespec times[2] = { before.st_atim, before.st_mtim };
        ASSERT_EQ(::futimens(fd, times), 0);
        ::close(fd);
        struct stat after { };
        ASSERT_EQ(::stat(vdir.path("a.ics").c_str(), &after), 0);
        // These checks prove that the disguise worked; on a file system that stored coarser times
        // the test would stop here instead of passing for the wrong reason.
        ASSERT_EQ(after.st_ino, before.st_ino);
        ASSERT_EQ(after.st_size, before.st_size);
        ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
};

TEST_F(VdirConflicts, SaveAfterTheirRenameFails)
{
    renameTheirsIn();
    fetched->setTitle("mine");
    EXPECT_EQ(vdir.store->saveReminder(*fetched, ReminderCommit::Now), ReminderWriteResult::Conflict);
    EXPECT_EQ(vdir.read("a.ics"), theirs);
    // A save that ends in a conflict must clean up after itself, so no temporary file may remain
    // beside theirs.
    EXPECT_EQ(names(), std::vector<std::string> { "a.ics" });
}

TEST_F(VdirConflicts, SaveAfterTheirInPlaceRewriteFails)
{
    rewriteInPlaceKeepingTheTime();
    fetched->setTitle("mine");
    // A comparison of size, inode and modification time would let this save through, so the
    // content has to be compared before the file is replaced.
    EXPECT_EQ(vdir.store->saveReminder(*fetched, ReminderCommit::Now), ReminderWriteResult::Conflict);
    EXPECT_EQ(vdir.read("a.ics"), theirs);
    EXPECT_EQ(names(), std::vector<std::string> { "a.ics" });
}

TEST_F(VdirConflicts, RemovalAfterTheirEditsFails)
{
    renameTheirsIn();
    EXPECT_EQ(vdir.store->removeReminder(*fetched, ReminderCommit::Now), ReminderWriteResult::Conflict);
    EXPECT_EQ(vdir.read("a.ics"), theirs);

    ReminderRef again = vdir.fetchOne("a");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->title(), "THEIR EDIT") << "the next fetch reads their version";
    // Puts back a text of the same length as theirs, which the in-place rewrite below needs.
    vdir.write("a.ics", todoFile("UID:a\nSUMMARY:first text"));
    ReminderRef third = vdir.fetchOne("a");
    rewriteInPlaceKeepingTheTime();
    // Deleting needs the same check of the content as saving, since a removal would lose their
    // edit for good.
    EXPECT_EQ(vdir.store->removeReminder(*third, ReminderCommit::Now), ReminderWriteResult::Conflict);
    EXPECT_EQ(vdir.read("a.ics"), theirs);
}

TEST_F(VdirConflicts, SaveAfterTheirRemovalFails)
{
    std::filesystem::remove(vdir.path("a.ics"));
    fetched->setTitle("mine");
    // Saving must not bring back a to-do that someone else deleted, so a missing file counts as a
    // conflict and none is created.
    EXPECT_EQ(vdir.store->saveReminder(*fetched, ReminderCommit::Now), ReminderWriteResult::Conflict);
    EXPECT_TRUE(names().empty());
}

TEST_F(VdirWriting, FileWithLibicalErrorsIsNeverRewritten)
{
    const std::string original = todoFile("UID:broken\nSUMMARY:x\nDTSTART:garbage");
    vdir.write("broken.ics", original);
    ReminderRef reminder = vdir.fetchOne("broken");
    ASSERT_TRUE(reminder) << "still listed";
    reminder->setTitle("y");
    // Refused is kept apart from Conflict: nobody changed the file, but writing it out again could
    // lose the part that did not parse. It can still be read and listed.
    EXPECT_EQ(vdir.store->saveReminder(*reminder, ReminderCommit::Now), ReminderWriteResult::Refused);
    EXPECT_EQ(vdir.read("broken.ics"), original);
}

TEST_F(VdirWriting, ChangesByOthersAreSignalled)
{
    QSignalSpy changed(vdir.store.get(), &ReminderStore::changed);
    ASSERT_TRUE(vdir.fetch());
    vdir.write("new.ics", todoFile("UID:new"));
    // wait runs the event loop and returns as soon as the signal comes, so the 30 seconds are a
    // limit for slow machines and not a delay.
    EXPECT_TRUE(changed.wait(30000));

    // Fetched again so that the store has read new.ics before it is rewritten, then the spy is
    // cleared of the earlier signals.
    ASSERT_TRUE(vdir.fetch());
    changed.clear();
    // An in-place rewrite shows only on the file itself.
    int fd = ::open(vdir.path("new.ics").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "\r\n", 2), 2);
    ::close(fd);
    EXPECT_TRUE(changed.wait(30000));
}

// The folder itself moved away shows on no watch of the folder: the folder above sees it go, and a
// folder put in its place is watched anew, its files as well.
TEST(VdirFolderMoves, FolderMovedAwayOrReplacedIsSignalledAndTheNewOneWatched)
{
    // The two rows differ in when the replacement folder appears: before the event loop has run,
    // or only after the move was signalled.
    struct Case {
        const char* name;
        bool emptyInItsPlace;
    };
    for (const Case c : { Case { "moved away, nothing in its place", false },
             Case { "moved away, an empty one in its place (a mount point without its mount)", true } }) {
        VdirFolder vdir;
        vdir.write("a.ics", todoFile("UID:a"));
        ASSERT_TRUE(vdir.fetch()) << c.name;
        QSignalSpy changed(vdir.store.get(), &ReminderStore::changed);
        // The target lies in the same home, so the rename only moves the folder, and a.ics goes
        // with it.
        const std::string moved = vdir.home.file("moved");
        std::filesystem::rename(vdir.folder, moved);
        if (c.emptyInItsPlace)
            std::filesystem::create_directory(vdir.folder);
        EXPECT_TRUE(changed.wait(30000)) << c.name << ": the move is signalled";
        if (!c.emptyInItsPlace)
            std::filesystem::create_directory(vdir.folder);

        // Whatever the old watch still sees, the folder now in place is the one reported on.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // The new watch may not be in place at the first try, so each round writes b.ics
                // again and waits up to two seconds, until a signal comes or 30 seconds have
                // passed.
                changed.clear();
                vdir.write("b.ics", todoFile("UID:b"));
                return changed.wait(2000);
            },
            30000))
            << c.name << ": a file made in the folder now in place is signalled";
        auto fetched = vdir.fetch();
        ASSERT_TRUE(fetched) << c.name;
        // a.ics went away with the old folder, so finding just "b" shows that the fetch read the
        // folder now in place and kept nothing from the old one.
        ASSERT_EQ(fetched->size(), 1u) << c.name;
        EXPECT_EQ((*fetched)[0]->calendarItemIdentifier(), "b") << c.name;

        // An in-place rewrite of the new folder's file shows on its own watch.
        changed.clear();
        // Appending leaves the folder's entries as they are, so this signal cannot come from a
        // name being added or removed.
        int fd = ::open(vdir.path("b.ics").c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0) << c.name;
        ASSERT_EQ(::write(fd, "\r\n", 2), 2) << c.name;
        ::close(fd);
        EXPECT_TRUE(changed.wait(30000)) << c.name << ": the new folder's file is watched";
    }
}

TEST(VdirLifetime, CompletionsOfAGoneStoreAreDropped)
{
    // Declared outside the inner scope, so it is still there to be set if a completion did run
    // after the store was gone.
    bool called = false;
    {
        VdirFolder vdir;
        vdir.write("a.ics", todoFile("UID:a"));
        auto list = vdir.store->defaultCalendarForNewReminders();
        // The scope ends right after this call without running the event loop, so the store is
        // destroyed while the answer is outstanding.
        vdir.store->fetchReminders(vdir.store->predicateForReminders({ *list }), [&](auto) { called = true; });
    }
    // A completion left in the queue would run here; the second pass catches one that was posted
    // during the first.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}
