/*
 * Checks how the shelf's preferences map to keys in the defaults file: what a fresh user gets, how
 * unusable stored values are replaced, when setters write and signal, and what a reset leaves
 * behind. Constructing FileShelfPrefs reads the defaults and writes back what is lacking or
 * unusable, so stored values have to be in place before the object is made. Results are checked
 * both through the getters and in the stored keys.
 */
#include "platform/UserDefaults.h"
#include "shelf/FileShelfPrefs.h"
#include "support/TempDir.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using testsupport::TempDir;

namespace {

// The directory is declared before the defaults, because their file lies in it.
struct PrefsFixture : ::testing::Test {
    TempDir dir;
    UserDefaults defaults { dir.file("defaults.json") };
};

using FileShelfPrefsTest = PrefsFixture;

TEST_F(FileShelfPrefsTest, FreshUserStartsOffAndHasEveryKeyWritten)
{
    FileShelfPrefs prefs(defaults);
    EXPECT_FALSE(prefs.enabled());
    EXPECT_FALSE(prefs.removeAfterDrag());
    EXPECT_FALSE(prefs.shake());
    EXPECT_FALSE(prefs.actions());
    EXPECT_EQ(prefs.sensitivity(), FileShelfSensitivity::medium);
    EXPECT_EQ(prefs.shortcut(), QString());
    EXPECT_EQ(prefs.retention(), FileShelfRetention::never);

    // A second object on the same path sees only what reached the file, so this proves that the
    // values were written and not merely held in memory.
    UserDefaults reread(dir.file("defaults.json"));
    for (const auto* key : { "fileShelf.enabled", "fileShelf.removeAfterDrag", "fileShelf.shake", "fileShelf.actions" })
        EXPECT_EQ(reread.boolean(key), false) << key;
    EXPECT_EQ(reread.string("fileShelf.sensitivity"), "medium");
    EXPECT_EQ(reread.string("fileShelf.shortcut"), "");
    // Retention is stored as a number of days, with 0 for never, not as a name.
    EXPECT_EQ(reread.value("fileShelf.retention"), nlohmann::json(0));
}

TEST_F(FileShelfPrefsTest, StoredValuesAreReadAndUnusableOnesWrittenBackAsTheirDefault)
{
    // One stored pair, what the getters make of it, and what must stand in the defaults
    // afterwards.
    struct Case {
        const char* name;
        nlohmann::json sensitivity;
        nlohmann::json retention;
        FileShelfSensitivity readSensitivity;
        const char* writtenSensitivity;
        FileShelfRetention readRetention;
        int writtenRetention;
    };
    // Only exact values count: "High" fails for its capital, 14 is a number but no offered
    // retention, and the text "7" is refused where the number 7 means a week. A bad value in one
    // key leaves a good one in the other alone, as with "high" beside 14.
    const Case cases[] = {
        { "names are exact: High is no case", "High", 7, FileShelfSensitivity::medium, "medium", FileShelfRetention::week, 7 },
        { "low and a month", "low", 30, FileShelfSensitivity::low, "low", FileShelfRetention::month, 30 },
        { "14 days is no retention", "high", 14, FileShelfSensitivity::high, "high", FileShelfRetention::never, 0 },
        { "wrong types", 3, "7", FileShelfSensitivity::medium, "medium", FileShelfRetention::never, 0 },
        { "one day", "medium", 1, FileShelfSensitivity::medium, "medium", FileShelfRetention::day, 1 },
    };
    for (const auto& c : cases) {
        // A new directory for each case, so values written back by one case cannot reach the next.
        TempDir fresh;
        UserDefaults store(fresh.file("defaults.json"));
        store.setValue("fileShelf.sensitivity", c.sensitivity);
        store.setValue("fileShelf.retention", c.retention);
        store.setValue("fileShelf.shortcut", "Resize");
        store.setBool("fileShelf.enabled", true);
        // Reading and repair happen in this constructor, so the four values above must be set
        // first.
        FileShelfPrefs prefs(store);
        EXPECT_EQ(prefs.sensitivity(), c.readSensitivity) << c.name;
        EXPECT_EQ(prefs.retention(), c.readRetention) << c.name;
        EXPECT_EQ(store.string("fileShelf.sensitivity"), c.writtenSensitivity) << c.name;
        EXPECT_EQ(store.value("fileShelf.retention"), nlohmann::json(c.writtenRetention)) << c.name;
        EXPECT_TRUE(prefs.enabled()) << c.name;
        EXPECT_EQ(prefs.shortcut(), QStringLiteral("Resize")) << c.name;
    }
}

TEST_F(FileShelfPrefsTest, SettersWriteAtOnceAndSignalOnlyChanges)
{
    FileShelfPrefs prefs(defaults);
    // The spies are attached before the first setter, or its signal would be missed.
    QSignalSpy enabled(&prefs, &FileShelfPrefs::enabledChanged);
    QSignalSpy shortcut(&prefs, &FileShelfPrefs::shortcutChanged);
    prefs.setEnabled(true);
    // The same value again is no change, so the count stays at 1.
    prefs.setEnabled(true);
    prefs.setShortcut(QStringLiteral("压缩"));
    prefs.setRetention(FileShelfRetention::week);
    EXPECT_EQ(enabled.count(), 1);
    EXPECT_EQ(shortcut.count(), 1);
    EXPECT_EQ(defaults.boolean("fileShelf.enabled"), true);
    EXPECT_EQ(defaults.string("fileShelf.shortcut"), "压缩");
    EXPECT_EQ(defaults.value("fileShelf.retention"), nlohmann::json(7));
}

TEST_F(FileShelfPrefsTest, ResetReturnsEveryKeyToAFreshUsersValue)
{
    FileShelfPrefs prefs(defaults);
    // Every preference is moved away from its default first, so a key that reset forgets shows up
    // below.
    prefs.setEnabled(true);
    prefs.setRemoveAfterDrag(true);
    prefs.setShake(true);
    prefs.setActions(true);
    prefs.setSensitivity(FileShelfSensitivity::high);
    prefs.setShortcut(QStringLiteral("x"));
    prefs.setRetention(FileShelfRetention::month);
    prefs.reset();

    // A new object reads what reset stored, not what the first one remembers.
    FileShelfPrefs reread(defaults);
    EXPECT_FALSE(reread.enabled());
    EXPECT_FALSE(reread.removeAfterDrag());
    EXPECT_FALSE(reread.shake());
    EXPECT_FALSE(reread.actions());
    EXPECT_EQ(reread.sensitivity(), FileShelfSensitivity::medium);
    EXPECT_EQ(reread.shortcut(), QString());
    EXPECT_EQ(reread.retention(), FileShelfRetention::never);
    EXPECT_EQ(defaults.value("fileShelf.retention"), nlohmann::json(0));
}

}
