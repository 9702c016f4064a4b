/*
 * Checks how Prefs reads, writes, migrates and announces its settings, mostly through a fixture
 * that gives each test its own defaults file, data folder, notification hub and clocks. Table
 * tests put raw JSON into the defaults and read it back as text, or call one setter and compare
 * the keys written with the area posted. Background imports answer through a callback on the main
 * thread, so those tests have to run the event loop before looking at files or settings. The
 * language choice in L10n is shared by the whole process, so tests that change it set it back to
 * system.
 */
#include "foundation/Prefs.h"

#include "foundation/L10n.h"
#include "platform/FakeInstalledApps.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using nlohmann::json;
using testsupport::EnvGuard;
using testsupport::TempDir;

namespace {

// Turns a list into one string such as "codex,grok", so a single comparison checks content, order
// and repeats together.
QString joined(const std::vector<ProviderID>& providers)
{
    QStringList out;
    for (ProviderID p : providers)
        out << ProviderIDs::rawValue(p);
    return out.join(u',');
}

// Has to stay above the ChatApps fixture further down: inside this namespace that class hides the
// global ChatApps whose rawValue is called here.
QString joined(const std::vector<ChatApp>& apps)
{
    QStringList out;
    for (ChatApp a : apps)
        out << ChatApps::rawValue(a);
    return out.join(u',');
}

// Gives flags the same text form as the other settings, so they fit the string column of the
// reading table.
QString flagText(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

// Prefs over its own defaults file, data folder and notification hub, with fake neighbours.
class PrefsTest : public testing::Test {
protected:
    // Runs after all members exist, so the observer is in place before the test body and misses no
    // post made there. Each post adds its area name to areas in order; tests compare that list to
    // prove both what was announced and how often.
    PrefsTest()
    {
        center.addObserver(Prefs::didChange, &owner, [this](const Notification& n) {
            EXPECT_EQ(n.sender, nullptr);
            EXPECT_EQ(n.userInfo.size(), 1);
            areas << n.userInfo.value(QStringLiteral("change")).toString();
        });
    }

    // The lambdas read the fixture's members when they are called, not now. A test can therefore
    // change installed, watcherFound, uptime or wall after prefs is built and the next call sees
    // it.
    Prefs::Neighbours neighbours()
    {
        Prefs::Neighbours n;
        n.providerDetector = [this] { return installed; };
        n.chatWatcherFound = [this](ChatApp app) { return watcherFound.count(app) != 0; };
        n.apps = apps;
        n.uptime = [this] { return uptime; };
        n.wallClock = [this] { return wall; };
        return n;
    }

    // Writes straight to the defaults, past the Prefs setters, so nothing is posted and values of
    // a wrong type or out of range can be planted. An empty object writes nothing, which is how
    // the "unset" cases work.
    void store(const json& values)
    {
        for (auto& [key, value] : values.items())
            defaults.setValue(key, value);
    }

    std::string dataFolder() const { return dir.file("data/background"); }
    // With the error code overload, a folder that does not exist gives an empty list instead of an
    // exception. Directory order is unspecified, hence the sort before tests compare the names.
    std::vector<std::string> backgroundFiles() const
    {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dataFolder(), ec))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // Imports the file and waits for the result, which comes back on the main thread, never inline.
    BackgroundImport importFile(const std::string& path, BackgroundKind kind)
    {
        std::optional<BackgroundImport> result;
        prefs.importBackground(QString::fromStdString(path), kind, [&](const BackgroundImport& r) { result = r; });
        EXPECT_FALSE(result) << "answered inline";
        // qWaitFor runs the event loop while it waits; the answer is delivered through that loop,
        // so a plain sleep here would never see it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20000)) << "no answer";
        return result.value_or(BackgroundImport { {}, QStringLiteral("no answer") });
    }

    TempDir dir;
    // Set before prefs is built, and the reason dataFolder() looks under data/background in the
    // temporary folder.
    EnvGuard root { "TARNLIGHT_DATA_ROOT", dir.file("data") };
    UserDefaults defaults { dir.file("config/defaults.json") };
    NotificationCenter center;
    QObject owner;
    QStringList areas;
    // Empty by default, so a test that does not fill it sees a machine with no provider tools.
    std::map<ProviderID, ProviderInstall> installed;
    std::set<ChatApp> watcherFound;
    std::shared_ptr<FakeInstalledApps> apps = std::make_shared<FakeInstalledApps>();
    // Seconds that the chat app detection measures its five second lifetime with. It moves when a
    // test adds to it, so no test has to sleep.
    double uptime = 100;
    // Names imported files. The .9 shows that the second is cut off, not rounded: files are called
    // image-1700000000, not image-1700000001.
    double wall = 1700000000.9;
    // Must stay the last member. Members are built in declaration order and neighbours() copies
    // apps, so apps has to exist already; on the way out prefs is destroyed first, while
    // everything its lambdas reach is still alive.
    Prefs prefs { defaults, center, neighbours() };
};

// --- Reading rules -----------------------------------------------------------------------------------

struct ReadCase {
    // Becomes part of the test's name, so googletest needs it unique within the table and made of
    // letters, digits and underscores.
    const char* name;
    json stored;
    // Returns text whatever the setting's type is, which lets one table cover enums, flags,
    // numbers and lists.
    std::function<QString(Prefs&)> read;
    QString expected;
};

// googletest finds this by argument type and shows the case name in failures; without it the
// struct would be dumped as raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class PrefsRead : public PrefsTest, public testing::WithParamInterface<ReadCase> { };

// Reading must not post, whether the stored value was usable or not; the empty areas list checks
// that in every row.
TEST_P(PrefsRead, FollowsItsReadingRule)
{
    store(GetParam().stored);
    EXPECT_EQ(GetParam().read(prefs), GetParam().expected);
    EXPECT_TRUE(areas.isEmpty());
}

// These readers turn a setting into its raw stored spelling, so an expected value in the table
// looks just like the JSON beside it.
const auto language = [](Prefs& p) { return AppLanguages::rawValue(p.language()); };
const auto provider = [](Prefs& p) { return ProviderIDs::rawValue(p.provider()); };
const auto style = [](Prefs& p) { return IslandStyles::rawValue(p.style()); };
const auto border = [](Prefs& p) { return flagText(p.border()); };
const auto hoverGlow = [](Prefs& p) { return flagText(p.hoverGlow()); };
const auto catOn = [](Prefs& p) { return flagText(p.catOn()); };
const auto notices = [](Prefs& p) { return flagText(p.notices()); };
const auto wechatNotices = [](Prefs& p) { return flagText(p.wechatNotices()); };
const auto chatPrimary = [](Prefs& p) { return ChatPrimaries::rawValue(p.chatPrimary()); };
// QString::number prints the shortest form at six digits, so 0.45 reads "0.45" and a strength
// clamped to 1.0 reads "1".
const auto strength = [](Prefs& p) { return QString::number(p.background().strength); };
const auto blur = [](Prefs& p) { return QString::number(p.background().blur); };
const auto kind = [](Prefs& p) { return BackgroundKinds::rawValue(p.background().kind); };
// The marker keeps "no file" apart from a stored name that happens to be empty.
const auto imageFile = [](Prefs& p) { return p.background().imageFile.value_or(QStringLiteral("(none)")); };
const auto providers = [](Prefs& p) { return joined(p.quotaProviders()); };

// Unknown words, wrong case and wrong types fall back to the setting's default: 0 does not count
// as false, so the glow stays on. Numbers are clamped instead: strength to 0.1 through 1 and blur
// to 0 through 20, so 5 reads 1 and 35 reads 20. A strength that is missing gives 0.45, but one
// stored as text gives the lower bound 0.1. Lists drop unknown entries and repeats and keep the
// order of first appearance.
INSTANTIATE_TEST_SUITE_P(Table, PrefsRead,
    testing::Values(ReadCase { "language_unset", json::object(), language, "system" },
        ReadCase { "language_stored", { { "language", "zh-Hant" } }, language, "zh-Hant" },
        ReadCase { "language_unknown", { { "language", "german" } }, language, "system" },
        ReadCase { "language_as_number", { { "language", 3 } }, language, "system" },
        ReadCase { "provider_unset", json::object(), provider, "grok" },
        ReadCase { "provider_stored", { { "quotaProvider", "kimi" } }, provider, "kimi" },
        ReadCase { "provider_unknown", { { "quotaProvider", "openai" } }, provider, "grok" },
        ReadCase { "style_unset", json::object(), style, "classic" },
        ReadCase { "style_stored", { { "islandStyle", "ios" } }, style, "ios" },
        ReadCase { "style_wrong_case", { { "islandStyle", "Glass" } }, style, "classic" },
        ReadCase { "border_unset", json::object(), border, "false" },
        ReadCase { "border_stored", { { "islandBorder", true } }, border, "true" },
        ReadCase { "border_bool_as_text", { { "islandBorder", "true" } }, border, "false" },
        ReadCase { "glow_unset", json::object(), hoverGlow, "true" },
        ReadCase { "glow_off", { { "islandHoverGlow", false } }, hoverGlow, "false" },
        ReadCase { "glow_bool_as_number", { { "islandHoverGlow", 0 } }, hoverGlow, "true" },
        ReadCase { "cat_unset", json::object(), catOn, "true" },
        ReadCase { "cat_bool_as_text", { { "petCat", "false" } }, catOn, "true" },
        ReadCase { "notices_off", { { "notices", false } }, notices, "false" },
        ReadCase { "wechat_notices_unset", json::object(), wechatNotices, "true" },
        ReadCase { "wechat_notices_as_list", { { "wechatNotices", json::array({ false }) } }, wechatNotices, "true" },
        ReadCase { "chat_primary_unset", json::object(), chatPrimary, "language" },
        ReadCase { "chat_primary_stored", { { "chatPrimary", "whatsapp" } }, chatPrimary, "whatsapp" },
        ReadCase { "chat_primary_unknown", { { "chatPrimary", "telegram" } }, chatPrimary, "language" },
        ReadCase { "strength_missing", json::object(), strength, "0.45" },
        ReadCase { "strength_above_range", { { "background.strength", 5 } }, strength, "1" },
        ReadCase { "strength_zero", { { "background.strength", 0 } }, strength, "0.1" },
        ReadCase { "strength_in_range", { { "background.strength", 0.7 } }, strength, "0.7" },
        ReadCase { "strength_number_as_text", { { "background.strength", "0.8" } }, strength, "0.1" },
        ReadCase { "blur_missing", json::object(), blur, "0" },
        ReadCase { "blur_above_range", { { "background.blur", 35 } }, blur, "20" },
        ReadCase { "blur_negative", { { "background.blur", -3 } }, blur, "0" },
        ReadCase { "blur_number_as_text", { { "background.blur", "12" } }, blur, "0" },
        ReadCase { "blur_in_range", { { "background.blur", 7.5 } }, blur, "7.5" },
        ReadCase { "kind_stored", { { "background.kind", "video" } }, kind, "video" },
        ReadCase { "kind_unknown", { { "background.kind", "movie" } }, kind, "none" },
        ReadCase { "image_file_as_number", { { "background.imageFile", 3 } }, imageFile, "(none)" },
        ReadCase { "providers_unknown_and_repeats_dropped",
            { { "quotaProviders", { "kimi", "openai", "codex", "kimi" } } }, providers, "kimi,codex" },
        ReadCase { "providers_list_with_junk", { { "quotaProviders", { "codex", 5, nullptr, "claude" } } }, providers,
            "codex,claude" }),
    [](const auto& info) { return std::string(info.param.name); });

// --- Setters: one notification each, naming the area -----------------------------------------------

struct SetCase {
    const char* name;
    std::function<void(Prefs&)> set;
    // Names a group of settings, not a key: style, border and hover glow all post "style", and the
    // chat app list posts "wechat".
    QString area;
    json written; // keys and the values they must hold afterwards
};

void PrintTo(const SetCase& c, std::ostream* os)
{
    *os << c.name;
}

class PrefsSet : public PrefsTest, public testing::WithParamInterface<SetCase> { };

// Covers the order of events as well as the result: a setter that posted before writing would
// leave keysAtPost short.
TEST_P(PrefsSet, WritesThenPostsItsAreaOnce)
{
    // The observer sees the keys already written.
    std::vector<std::string> keysAtPost;
    // Adds each key that already holds its final value at the moment of the post. The background
    // case has five keys, so one correct post gives five entries and a second post would give ten.
    center.addObserver(Prefs::didChange, &owner, [&](const Notification&) {
        for (auto& [key, value] : GetParam().written.items()) {
            if (defaults.value(key) == value)
                keysAtPost.push_back(key);
        }
    });
    GetParam().set(prefs);
    EXPECT_EQ(areas, QStringList { GetParam().area });
    EXPECT_EQ(keysAtPost.size(), GetParam().written.size());
    // A second UserDefaults over the same path has to load the file, so this proves the values
    // reached the disk and not just the memory of the first object.
    UserDefaults reread(defaults.filePath());
    for (auto& [key, value] : GetParam().written.items())
        EXPECT_EQ(reread.value(key), value) << key;
    // The language case has changed the process-wide choice; without this, later tests in the same
    // run would start in German.
    L10n::set(AppLanguage::system);
}

// The provider case starts from empty defaults. With no list stored, one is built from the default
// primary grok and no installed tools; claude then goes to the front, giving claude, grok.
// Building that list posts nothing, so the setter's own post is still the only one.
INSTANTIATE_TEST_SUITE_P(Table, PrefsSet,
    testing::Values(
        SetCase { "language", [](Prefs& p) { p.setLanguage(AppLanguage::de); }, "language", { { "language", "de" } } },
        SetCase { "style", [](Prefs& p) { p.setStyle(IslandStyle::glass); }, "style", { { "islandStyle", "glass" } } },
        SetCase { "border", [](Prefs& p) { p.setBorder(true); }, "style", { { "islandBorder", true } } },
        SetCase { "hover_glow", [](Prefs& p) { p.setHoverGlow(false); }, "style", { { "islandHoverGlow", false } } },
        SetCase { "cat", [](Prefs& p) { p.setCatOn(false); }, "pet", { { "petCat", false } } },
        SetCase { "notices", [](Prefs& p) { p.setNotices(false); }, "notices", { { "notices", false } } },
        SetCase {
            "wechat_notices", [](Prefs& p) { p.setWechatNotices(false); }, "wechat", { { "wechatNotices", false } } },
        SetCase { "behavior",
            [](Prefs& p) {
                IslandBehavior b;
                b.hoverExpand = true;
                b.maxWidth = 640;
                p.setBehavior(b);
            },
            "island", { { "island.hoverExpand", true }, { "island.maxWidth", 640.0 } } },
        SetCase { "background",
            [](Prefs& p) {
                // The fields go in the order kind, image file, video file, image name, video name,
                // strength, blur. The file is the copy's name in the data folder, while the name
                // is what the user's file was called.
                p.setBackground({ BackgroundKind::video, std::nullopt, "v.mp4", std::nullopt, "Clip.MP4", 0.6, 3 });
            },
            "background",
            { { "background.kind", "video" }, { "background.videoFile", "v.mp4" },
                { "background.videoName", "Clip.MP4" }, { "background.strength", 0.6 }, { "background.blur", 3.0 } } },
        SetCase { "quota_providers",
            [](Prefs& p) {
                // The repeat is dropped before writing, and the first entry also becomes the
                // primary in quotaProvider.
                p.setQuotaProviders({ ProviderID::codex, ProviderID::codex });
            },
            "provider", { { "quotaProviders", { "codex" } }, { "quotaProvider", "codex" } } },
        SetCase { "provider", [](Prefs& p) { p.setProvider(ProviderID::claude); }, "provider",
            { { "quotaProviders", { "claude", "grok" } }, { "quotaProvider", "claude" } } },
        SetCase { "chat_apps",
            [](Prefs& p) {
                p.setChatApps({ ChatApp::telegram, ChatApp::telegram, ChatApp::wechat });
            },
            "wechat", { { "chat.apps", { "telegram", "wechat" } } } }),
    [](const auto& info) { return std::string(info.param.name); });

// The setter must switch L10n itself as well as store the key, so the new language counts without
// a restart.
TEST_F(PrefsTest, LanguageSetterAppliesTheChoice)
{
    prefs.setLanguage(AppLanguage::ja);
    EXPECT_EQ(L10n::choice(), AppLanguage::ja);
    EXPECT_EQ(prefs.language(), AppLanguage::ja);
    L10n::set(AppLanguage::system);
}

// --- Provider lists ----------------------------------------------------------------------------------

TEST_F(PrefsTest, StoredProviderListIsNotRewritten)
{
    // Reading cleans the list for the caller but leaves the file alone, so an entry this program
    // does not know survives. A list with at least one known provider is enough to keep the
    // migration from running.
    json stored = { "kimi", "no-such", "codex", "kimi" };
    defaults.setValue("quotaProviders", stored);
    EXPECT_EQ(joined(prefs.quotaProviders()), "kimi,codex");
    EXPECT_EQ(defaults.value("quotaProviders"), stored);
}

// With no list stored, the getter itself builds one and saves it. The primary codex comes first
// and is not repeated although it is installed too; grok and claude follow, with or without a
// known path.
TEST_F(PrefsTest, MigrationBuildsFromPrimaryAndInstalledToolsWithoutPosting)
{
    defaults.setString("quotaProvider", "codex");
    installed[ProviderID::grok] = { true, QStringLiteral("/usr/bin/grok") };
    installed[ProviderID::claude] = { true, std::nullopt };
    installed[ProviderID::codex] = { true, std::nullopt };
    installed[ProviderID::gemini] = { true, std::nullopt }; // never offered by the migration
    EXPECT_EQ(joined(prefs.quotaProviders()), "codex,grok,claude");
    EXPECT_EQ(defaults.strings("quotaProviders"), (std::vector<std::string> { "codex", "grok", "claude" }));
    EXPECT_TRUE(areas.isEmpty());
}

// A list with no known name in it counts as no list, so the migration runs and replaces it. Claude
// has an entry but its installed flag is false, which leaves the default primary grok alone.
TEST_F(PrefsTest, MigrationSkipsToolsNotInstalled)
{
    installed[ProviderID::claude] = { false, std::nullopt };
    defaults.setValue("quotaProviders", json { "unknown-only" });
    EXPECT_EQ(joined(prefs.quotaProviders()), "grok");
    EXPECT_EQ(defaults.strings("quotaProviders"), (std::vector<std::string> { "grok" }));
}

// Without neighbours there is no detector to ask, so the list holds the primary alone. The key is
// set after bare is built, which shows that settings are read on demand.
TEST_F(PrefsTest, MigrationWithoutDetectorFindsNothing)
{
    Prefs bare(defaults, center);
    defaults.setString("quotaProvider", "qwen");
    EXPECT_EQ(joined(bare.quotaProviders()), "qwen");
}

// The two keys disagree at the start: codex already leads the list while the primary says grok.
// Choosing codex repairs the primary, leaves the list as it was and still posts once.
TEST_F(PrefsTest, ChoosingTheFirstProviderRewritesOnlyThePrimaryKey)
{
    store({ { "quotaProviders", { "codex", "grok" } }, { "quotaProvider", "grok" } });
    prefs.setProvider(ProviderID::codex);
    EXPECT_EQ(defaults.string("quotaProvider"), "codex");
    EXPECT_EQ(defaults.strings("quotaProviders"), (std::vector<std::string> { "codex", "grok" }));
    EXPECT_EQ(areas, QStringList { "provider" });
}

TEST_F(PrefsTest, ChoosingAnotherProviderMovesItToTheFront)
{
    store({ { "quotaProviders", { "codex", "grok", "claude" } }, { "quotaProvider", "codex" } });
    prefs.setProvider(ProviderID::claude);
    // Claude moves from third place to first; codex and grok keep their order relative to each
    // other.
    EXPECT_EQ(defaults.strings("quotaProviders"), (std::vector<std::string> { "claude", "codex", "grok" }));
    EXPECT_EQ(defaults.string("quotaProvider"), "claude");
    EXPECT_EQ(areas, QStringList { "provider" });
}

// An empty list is not stored as such, so there is a provider left to show. The primary kimi is
// kept, not codex, which came first in the old list.
TEST_F(PrefsTest, EmptyProviderListKeepsThePrimary)
{
    store({ { "quotaProviders", { "codex", "kimi" } }, { "quotaProvider", "kimi" } });
    prefs.setQuotaProviders({});
    EXPECT_EQ(defaults.strings("quotaProviders"), (std::vector<std::string> { "kimi" }));
    EXPECT_EQ(defaults.string("quotaProvider"), "kimi");
    EXPECT_EQ(areas, QStringList { "provider" });
}

// --- Backdrop ----------------------------------------------------------------------------------------

TEST_F(PrefsTest, BackgroundSetterRemovesAbsentFilesAndStoresNumbersAsGiven)
{
    store({ { "background.imageFile", "old.png" }, { "background.imageName", "Old.png" } });
    // Passing no file or name removes the key instead of leaving the old value behind. Strength 5
    // and blur -2 go to the file unchanged, because clamping is the reader's job: the same values
    // come back as 1.0 and 0.0.
    prefs.setBackground({ BackgroundKind::image, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 5, -2 });
    EXPECT_FALSE(defaults.contains("background.imageFile"));
    EXPECT_FALSE(defaults.contains("background.imageName"));
    EXPECT_EQ(defaults.number("background.strength"), 5.0);
    EXPECT_EQ(defaults.number("background.blur"), -2.0);
    BackgroundConfig read = prefs.background();
    EXPECT_EQ(read.strength, 1.0);
    EXPECT_EQ(read.blur, 0.0);
    EXPECT_EQ(read.kind, BackgroundKind::image);
}

struct NameCase {
    const char* name;
    const char* chosen;
    BackgroundKind kind;
    const char* expected;
};

void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.name;
}

class ImportNaming : public PrefsTest, public testing::WithParamInterface<NameCase> { };

// The extension is what follows the last dot, in lower case: frames.tar.GZ gives .gz. A leading
// dot marks a hidden file and not an extension, and a trailing dot gives none, so those copies
// have no suffix.
TEST_P(ImportNaming, NamesTheCopyByKindSecondAndExtension)
{
    dir.write(std::string("chosen/") + GetParam().chosen, "bytes");
    BackgroundImport result = importFile(dir.file(std::string("chosen/") + GetParam().chosen), GetParam().kind);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.fileName, GetParam().expected);
    EXPECT_EQ(testsupport::readFile(dataFolder() + "/" + GetParam().expected), "bytes");
}

INSTANTIATE_TEST_SUITE_P(Table, ImportNaming,
    testing::Values(NameCase { "upper_case_extension", "Photo.PNG", BackgroundKind::image, "image-1700000000.png" },
        NameCase { "film", "clip.mov", BackgroundKind::video, "video-1700000000.mov" },
        NameCase { "no_extension", "README", BackgroundKind::image, "image-1700000000" },
        NameCase { "hidden_file_has_no_extension", ".wallpaper", BackgroundKind::image, "image-1700000000" },
        NameCase { "trailing_dot", "shot.", BackgroundKind::image, "image-1700000000" },
        NameCase { "last_extension_only", "frames.tar.GZ", BackgroundKind::video, "video-1700000000.gz" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrefsTest, ImportingAPictureKeepsTheFilm)
{
    dir.write("in/clip.mp4", "film");
    dir.write("in/a.jpg", "picture");
    ASSERT_TRUE(importFile(dir.file("in/clip.mp4"), BackgroundKind::video).ok());
    // Ten seconds later the picture is named after 1700000010, so the two imports can be told
    // apart by their number too.
    wall += 10;
    // setBackground replaces the whole group, so the current values are read first and just two
    // are changed; a fresh config would drop the film's keys.
    prefs.setBackground([&] {
        BackgroundConfig c = prefs.background();
        c.strength = 0.8;
        c.blur = 4;
        return c;
    }());
    // The film's import and setBackground have each posted already; clearing leaves the picture's
    // own post to be counted.
    areas.clear();
    BackgroundImport picture = importFile(dir.file("in/a.jpg"), BackgroundKind::image);
    ASSERT_TRUE(picture.ok());
    EXPECT_EQ(areas, QStringList { "background" });
    BackgroundConfig c = prefs.background();
    // The import switches the kind to image and fills in the image fields, while the film's file
    // and name and the chosen strength and blur stay. Switching back to the film needs no new
    // import.
    EXPECT_EQ(c,
        (BackgroundConfig {
            BackgroundKind::image, "image-1700000010.jpg", "video-1700000000.mp4", "a.jpg", "clip.mp4", 0.8, 4 }));
    EXPECT_EQ(backgroundFiles(), (std::vector<std::string> { "image-1700000010.jpg", "video-1700000000.mp4" }));
}

TEST_F(PrefsTest, SecondPictureReplacesTheFirstFile)
{
    dir.write("in/a.png", "first");
    dir.write("in/b.png", "second");
    ASSERT_TRUE(importFile(dir.file("in/a.png"), BackgroundKind::image).ok());
    // A different second gives the new copy a name of its own without a "-2" suffix, so the single
    // name left shows which file was deleted.
    wall += 1;
    ASSERT_TRUE(importFile(dir.file("in/b.png"), BackgroundKind::image).ok());
    EXPECT_EQ(backgroundFiles(), (std::vector<std::string> { "image-1700000001.png" }));
    EXPECT_EQ(prefs.background().imageName, "b.png");
}

TEST_F(PrefsTest, ImportsWithinOneSecondKeepTheirOwnFiles)
{
    // Regression: both imports wanted "image-1700000000.png"; the second one failed or would have
    // overwritten the file the backdrop was showing.
    dir.write("in/a.png", "first");
    dir.write("in/b.png", "second");
    std::optional<BackgroundImport> firstResult, secondResult;
    prefs.importBackground(QString::fromStdString(dir.file("in/a.png")), BackgroundKind::image,
        [&](const BackgroundImport& r) { firstResult = r; });
    // Asked for before the event loop has run, so the first import has not been answered yet when
    // the second starts.
    prefs.importBackground(QString::fromStdString(dir.file("in/b.png")), BackgroundKind::image,
        [&](const BackgroundImport& r) { secondResult = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstResult && secondResult; }, 20000));
    const BackgroundImport first = *firstResult, second = *secondResult;
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(second.ok()) << second.error.toStdString();
    EXPECT_EQ(first.fileName, "image-1700000000.png");
    EXPECT_EQ(second.fileName, "image-1700000000-2.png");
    // Both imports were answered and applied in the order they were asked for, so the later one is
    // the backdrop in the end.
    EXPECT_EQ(prefs.background().imageFile, second.fileName);
    EXPECT_EQ(testsupport::readFile(dataFolder() + "/image-1700000000-2.png"), "second");
    // The first file went only because the second replaced it as the backdrop.
    EXPECT_EQ(backgroundFiles(), (std::vector<std::string> { "image-1700000000-2.png" }));
}

// A taken name gets "-2" instead of being overwritten. The old file also stays afterwards, since
// the settings never named it as the backdrop and so it is not one to replace.
TEST_F(PrefsTest, ImportNeverOverwritesAFileAlreadyThere)
{
    dir.write("data/background/image-1700000000.png", "someone else's");
    dir.write("in/a.png", "mine");
    BackgroundImport result = importFile(dir.file("in/a.png"), BackgroundKind::image);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.fileName, "image-1700000000-2.png");
    EXPECT_EQ(testsupport::readFile(dataFolder() + "/image-1700000000.png"), "someone else's");
}

TEST_F(PrefsTest, FailedCopyReportsAndChangesNothing)
{
    BackgroundConfig before = prefs.background();
    BackgroundImport result = importFile(dir.file("in/missing.png"), BackgroundKind::image);
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.error.contains(QStringLiteral("missing.png")));
    EXPECT_EQ(prefs.background(), before);
    EXPECT_TRUE(areas.isEmpty());
    // The folder stays; no half copy is left in it.
    EXPECT_TRUE(std::filesystem::is_directory(dataFolder()));
    EXPECT_TRUE(backgroundFiles().empty());
}

// A plain file at the data path makes creating data/background fail whatever the user's rights
// are, so the test also works as root.
TEST_F(PrefsTest, UncreatableFolderReportsTheError)
{
    dir.write("data", "a file where the data folder should be");
    dir.write("in/a.png", "x");
    BackgroundImport result = importFile(dir.file("in/a.png"), BackgroundKind::image);
    EXPECT_FALSE(result.ok());
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_TRUE(areas.isEmpty());
}

// Kind none counts as success without a file name. It still answers through the callback later, as
// importFile checks, but creates no folder and posts nothing.
TEST_F(PrefsTest, ImportOfKindNoneDoesNothing)
{
    dir.write("in/a.png", "x");
    BackgroundImport result = importFile(dir.file("in/a.png"), BackgroundKind::none);
    EXPECT_TRUE(result.ok());
    EXPECT_FALSE(result.fileName);
    EXPECT_TRUE(areas.isEmpty());
    EXPECT_FALSE(std::filesystem::exists(dataFolder()));
}

// Regression: the chosen file was opened blocking on the main thread, so a named pipe hung the
// application until something wrote into it.
TEST_F(PrefsTest, APipeChosenAsBackdropFailsInsteadOfHanging)
{
    // Writing any file creates the "in" folder; mkfifo does not create missing parents.
    dir.write("in/placeholder", "");
    ASSERT_EQ(::mkfifo(dir.file("in/clip.mov").c_str(), 0600), 0);
    BackgroundImport result = importFile(dir.file("in/clip.mov"), BackgroundKind::video);
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.error.contains(QStringLiteral("not a regular file"))) << result.error.toStdString();
    EXPECT_TRUE(areas.isEmpty());
    EXPECT_TRUE(backgroundFiles().empty());
}

// Regression: a large film was copied on the main thread, freezing the island for the whole copy.
TEST_F(PrefsTest, ALargeFilmIsCopiedWhileTheMainThreadKeepsRunning)
{
    // The cast comes before the shift because 2 << 30 is 2147483648, one more than a 32-bit int
    // can hold.
    const qint64 size = qint64(2) << 30;
    dir.write("in/film.mp4", "");
    ASSERT_EQ(::truncate(dir.file("in/film.mp4").c_str(), size), 0); // sparse: costs no disk to make
    int ticks = 0;
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();

    std::optional<BackgroundImport> result;
    int ticksWhenDone = 0;
    prefs.importBackground(
        QString::fromStdString(dir.file("in/film.mp4")), BackgroundKind::video, [&](const BackgroundImport& r) {
            result = r;
            ticksWhenDone = ticks;
        });
    // The timer needs the event loop, which has not run yet, so zero ticks here means that
    // importBackground returned without running it. Ticks counted later therefore belong to the
    // wait.
    EXPECT_EQ(ticks, 0);
    EXPECT_FALSE(result);
    // Copying 2 GiB can be slow on a busy machine, hence five minutes here against the 20 seconds
    // of the small imports.
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 300000));
    ASSERT_TRUE(result->ok()) << result->error.toStdString();
    EXPECT_GT(ticksWhenDone, 1) << "the main thread's timer fired while the film was copied";
    EXPECT_EQ(std::filesystem::file_size(dataFolder() + "/video-1700000000.mp4"), std::uintmax_t(size));
    EXPECT_EQ(prefs.background().videoFile, "video-1700000000.mp4");
}

// Results that come back after the preferences are gone are dropped, not delivered to freed memory.
TEST(PrefsImport, AResultAfterThePrefsAreGoneIsDropped)
{
    // Built by hand and not with the fixture, whose prefs would live until after the test body;
    // here the preferences must go while the import is still unanswered.
    TempDir dir;
    EnvGuard root { "TARNLIGHT_DATA_ROOT", dir.file("data") };
    UserDefaults defaults { dir.file("config/defaults.json") };
    NotificationCenter center;
    dir.write("in/a.png", "x");
    // Declared outside the inner block so that it can still be read once the preferences are gone.
    bool called = false;
    {
        Prefs prefs(defaults, center);
        prefs.importBackground(QString::fromStdString(dir.file("in/a.png")), BackgroundKind::image,
            [&](const BackgroundImport&) { called = true; });
    }
    // The queue was joined when the preferences went, so anything it handed back is posted by now.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

// The replaced image file is deleted after an import, and its name comes from a file the user can
// edit. Taken from data/background, "../keep.png" would mean data/keep.png, so a name with a path
// in it must not lead to a deletion there.
TEST_F(PrefsTest, ReplacedFileNameCannotLeaveTheFolder)
{
    dir.write("data/keep.png", "not ours to delete");
    defaults.setString("background.imageFile", "../keep.png");
    dir.write("in/a.png", "x");
    ASSERT_TRUE(importFile(dir.file("in/a.png"), BackgroundKind::image).ok());
    EXPECT_TRUE(std::filesystem::exists(dir.file("data/keep.png")));
}

TEST(PrefsTypes, BackdropPickerTypes)
{
    EXPECT_EQ(Prefs::imageTypes(),
        (QStringList {
            "image/png", "image/jpeg", "image/heic", "image/gif", "image/tiff", "image/webp", "image/bmp" }));
    QStringList videos = Prefs::videoTypes();
    ASSERT_FALSE(videos.isEmpty());
    EXPECT_EQ(videos.first(), "video/mp4");
    // The list may lack some of these types but must keep this order. indexOf gives -1 for an
    // unlisted type, which is not greater than any earlier index, so strangers and repeats fail
    // the comparison as well.
    QStringList order { "video/mp4", "video/quicktime", "video/x-m4v" };
    for (int i = 1; i < videos.size(); ++i)
        EXPECT_LT(order.indexOf(videos[i - 1]), order.indexOf(videos[i]));
}

// --- Chat apps ---------------------------------------------------------------------------------------

struct ChatCase {
    const char* name;
    json stored;
    AppLanguage language;
    std::set<ChatApp> watcher;
    QStringList installedBundles;
    QString expected;
};

void PrintTo(const ChatCase& c, std::ostream* os)
{
    *os << c.name;
}

// Within this namespace the name ChatApps means this fixture from here on; the global one needs a
// leading :: below this line.
class ChatApps : public PrefsTest, public testing::WithParamInterface<ChatCase> { };

TEST_P(ChatApps, StoredElseInstalledElseOneDefault)
{
    store(GetParam().stored);
    watcherFound = GetParam().watcher;
    for (const QString& bundle : GetParam().installedBundles)
        apps->install(bundle);
    L10n::set(GetParam().language);
    // Kept in a variable so that the language is set back before anything is compared.
    QString read = joined(prefs.chatApps());
    L10n::set(AppLanguage::system);
    EXPECT_EQ(read, GetParam().expected);
    // Detection results are never written.
    if (!GetParam().stored.contains("chat.apps")) {
        // Unlike the provider list, which is saved on first read, detected chat apps are found
        // again each time, so apps installed later can still show up.
        EXPECT_FALSE(defaults.contains("chat.apps"));
    }
}

// A stored list wins if it has one known app; "signal" alone or plain text leads to detection.
// Apps found by the watcher and by bundle merge in a fixed order, wechat before instagram. With
// nothing found there is one default: wechat for Japanese and Chinese, whatsapp for German and
// English, unless chatPrimary names an app, which beats the language.
INSTANTIATE_TEST_SUITE_P(Table, ChatApps,
    testing::Values(ChatCase { "stored_list", { { "chat.apps", { "telegram", "wechat" } } }, AppLanguage::en, {}, {},
                        "telegram,wechat" },
        ChatCase { "stored_list_with_junk", { { "chat.apps", { "x", 3, "whatsapp", "whatsapp" } } }, AppLanguage::en,
            {}, {}, "whatsapp" },
        ChatCase { "stored_unknown_only_detects", { { "chat.apps", { "signal" } } }, AppLanguage::en,
            { ChatApp::facebook }, {}, "facebook" },
        ChatCase { "stored_text_not_list_detects", { { "chat.apps", "wechat" } }, AppLanguage::en, {},
            { "org.telegram.desktop" }, "telegram" },
        ChatCase { "installed_in_case_order", json::object(), AppLanguage::en, { ChatApp::instagram },
            { "com.tencent.xinWeChat" }, "wechat,instagram" },
        ChatCase {
            "second_bundle_counts", json::object(), AppLanguage::en, {}, { "ru.keepcoder.Telegram" }, "telegram" },
        ChatCase { "none_german", json::object(), AppLanguage::de, {}, {}, "whatsapp" },
        ChatCase { "none_english", json::object(), AppLanguage::en, {}, {}, "whatsapp" },
        ChatCase { "none_japanese", json::object(), AppLanguage::ja, {}, {}, "wechat" },
        ChatCase { "none_chinese", json::object(), AppLanguage::zhHans, {}, {}, "wechat" },
        ChatCase { "none_primary_wechat", { { "chatPrimary", "wechat" } }, AppLanguage::de, {}, {}, "wechat" },
        ChatCase { "none_primary_whatsapp", { { "chatPrimary", "whatsapp" } }, AppLanguage::ja, {}, {}, "whatsapp" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrefsTest, DetectedChatAppsAreKeptForFiveSeconds)
{
    watcherFound = { ChatApp::wechat };
    EXPECT_EQ(joined(prefs.chatApps()), "wechat");
    apps->install(QStringLiteral("net.whatsapp.WhatsApp"));
    // The clock goes from 100 to 104.9 and the old answer still holds although whatsapp is now
    // installed. The next 0.1 completes the five seconds and detection runs again.
    uptime += 4.9;
    EXPECT_EQ(joined(prefs.chatApps()), "wechat");
    uptime += 0.1;
    EXPECT_EQ(joined(prefs.chatApps()), "wechat,whatsapp");
}

// The default app follows the language and the primary chat setting: a change of either is read at once,
// not when the detection's five seconds are up (the island would show the old app until some later frame).
TEST_F(PrefsTest, TheDefaultChatAppFollowsALanguageOrPrimaryChangeAtOnce)
{
    // The clock stands still through this test, so each new answer comes from the changed setting
    // and not from an expired detection.
    L10n::set(AppLanguage::en);
    EXPECT_EQ(joined(prefs.chatApps()), "whatsapp");
    L10n::set(AppLanguage::ja);
    EXPECT_EQ(joined(prefs.chatApps()), "wechat");
    // Written past the setters, so no notification goes out; the next read has to notice the
    // change by itself.
    defaults.setString("chatPrimary", "whatsapp");
    EXPECT_EQ(joined(prefs.chatApps()), "whatsapp");
    L10n::set(AppLanguage::system);
}

// An empty choice is saved as a real list with the default app in it. From then on the stored list
// counts and detection is no longer asked.
TEST_F(PrefsTest, EmptyChatListStoresTheDefaultApp)
{
    defaults.setString("chatPrimary", "whatsapp");
    prefs.setChatApps({});
    EXPECT_EQ(defaults.strings("chat.apps"), (std::vector<std::string> { "whatsapp" }));
    EXPECT_EQ(areas, QStringList { "wechat" });
}

TEST_F(PrefsTest, ChatDetectionAsksTheDesktopEntriesByDefault)
{
    // All three variables point into the temporary folder, so apps installed on the machine
    // running the test cannot appear in the result.
    EnvGuard home("HOME", dir.file("home"));
    EnvGuard dataHome("XDG_DATA_HOME", dir.file("home/.local/share"));
    EnvGuard dataDirs("XDG_DATA_DIRS", dir.file("usr/share"));
    dir.write("usr/share/applications/org.telegram.desktop.desktop", "[Desktop Entry]\nName=Telegram\n");
    // Built without neighbours, so it uses the real lookup; the entry's file name without its last
    // .desktop is the id that is matched.
    Prefs machine(defaults, center);
    EXPECT_EQ(joined(machine.chatApps()), "telegram");
}

// --- Bad defaults file -------------------------------------------------------------------------------

TEST(PrefsBadFile, CorruptDefaultsReadAsDefaultsAndStayAside)
{
    TempDir dir;
    // Cut off after a comma, so it does not parse. Both values differ from the defaults, so any
    // partial reading would show up in the checks below.
    dir.write("defaults.json", R"({"islandBorder": true, "background.blur": 4,)");
    UserDefaults defaults(dir.file("defaults.json"));
    NotificationCenter center;
    Prefs prefs(defaults, center);
    EXPECT_FALSE(prefs.border());
    EXPECT_EQ(prefs.background(), BackgroundConfig {});
    EXPECT_EQ(prefs.behavior(), IslandBehavior {});
    // This save must not destroy the unreadable text: the old bytes have to be found whole in a
    // separate file, and the new file has to load normally.
    prefs.setCatOn(false);
    int aside = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        // Only the start of the name is compared, because the rest of it is not fixed by this
        // test.
        if (e.path().filename().string().rfind("defaults.json.unreadable-", 0) == 0) {
            ++aside;
            EXPECT_EQ(testsupport::readFile(e.path()), R"({"islandBorder": true, "background.blur": 4,)");
        }
    }
    EXPECT_EQ(aside, 1);
    EXPECT_EQ(UserDefaults(dir.file("defaults.json")).boolean("petCat"), false);
}

// --- Threads -----------------------------------------------------------------------------------------

TEST_F(PrefsTest, WorkerReadsWhileMainThreadWrites)
{
    std::atomic<bool> stop = false;
    std::atomic<int> bad = 0;
    std::thread worker([&] {
        // The worker has its own Prefs but shares the defaults and the hub, so the reads and
        // writes really meet in the same store.
        Prefs reader(defaults, center);
        while (!stop) {
            IslandBehavior b = reader.behavior();
            BackgroundConfig c = reader.background();
            // Each value must be the default or the one written by the loop: 0.25 or 0.5, 0.45 or
            // 0.9, no file or x.png. They are checked one at a time, so a read that falls between
            // two writes and mixes old with new is accepted.
            if ((b.hoverDelay != 0.25 && b.hoverDelay != 0.5) || (c.strength != 0.45 && c.strength != 0.9)
                || (c.imageFile && *c.imageFile != QLatin1String("x.png")))
                ++bad;
        }
    });
    IslandBehavior slow;
    slow.hoverDelay = 0.5;
    BackgroundConfig strong { BackgroundKind::image, "x.png", std::nullopt, "x.png", std::nullopt, 0.9, 0 };
    for (int i = 0; i < 200; ++i) {
        // Odd rounds write the changed values and even rounds the defaults, so the worker has a
        // real change to run into each time.
        prefs.setBehavior(i % 2 ? slow : IslandBehavior {});
        prefs.setBackground(i % 2 ? strong : BackgroundConfig {});
        prefs.setBorder(i % 2);
    }
    // Must come before the join, since the worker loops until it sees this flag.
    stop = true;
    worker.join();
    EXPECT_EQ(bad.load(), 0);
    // Three setters in 200 rounds make 600 posts, so a setter posts even when the value stays the
    // same, as in round 0. The worker just reads and posts nothing, which is why areas needs no
    // lock.
    EXPECT_EQ(areas.size(), 600);
}

}
