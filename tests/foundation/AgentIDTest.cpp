/*
 * Checks the fixed facts about each agent, which of its applications counts as running, and how
 * its icon is found and kept. An agent lists its application bundles in order of preference, and
 * both the search for a running one and the search for an icon follow that order. The icon tests
 * replace the lookup with a map and record each question, so they can tell a cached answer from a
 * new search. The last test calls the desktop lookup directly, against a temporary home and data
 * directories.
 */
#include "foundation/AgentID.h"

#include "foundation/AgentIconCache.h"
#include "foundation/AgentKind.h"
#include "foundation/SymbolTable.h"
#include "platform/FakeRunningApps.h"
#include "support/TempDir.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <gtest/gtest.h>

namespace {

// Compares whole lists, so adding, removing or moving an agent fails here. The kinds must be the
// agents in the same order with the terminal last.
TEST(AgentIdentity, RawValuesInOrder)
{
    QStringList raw;
    for (AgentID agent : AgentIDs::allCases)
        raw << AgentIDs::rawValue(agent);
    EXPECT_EQ(raw, QStringList({ "grok", "claude", "codex", "deepseek", "hermes", "workbuddy" }));
    QStringList kinds;
    for (AgentKind kind : AgentKinds::allCases)
        kinds << AgentKinds::rawValue(kind);
    EXPECT_EQ(kinds, raw + QStringList { "terminal" });
    EXPECT_EQ(AgentKinds::fromRawValue("Terminal"), std::nullopt); // raw values match exactly
    EXPECT_EQ(AgentIDs::tarnlightAgents, "tarnlight.agents.changed");
}

// One agent's expected data. The order of the bundles matters, and an empty list stands for an
// agent without an application.
struct AgentCase {
    const char* name;
    AgentID agent;
    const char* symbol;
    QColor brand;
    QStringList bundles;
};

void PrintTo(const AgentCase& c, std::ostream* os)
{
    *os << c.name;
}

class AgentPresentation : public ::testing::TestWithParam<AgentCase> { };

TEST_P(AgentPresentation, SymbolBrandAndBundles)
{
    const AgentCase& c = GetParam();
    EXPECT_EQ(AgentIDs::symbol(c.agent), c.symbol);
    // Goes from agent to kind through the raw value. The unchecked dereference relies on every
    // agent's raw value also being a kind, which the test above establishes.
    EXPECT_EQ(AgentKinds::symbol(*AgentKinds::fromRawValue(AgentIDs::rawValue(c.agent))), c.symbol);
    // A symbol name is only useful if an image exists for it, so a misspelt name fails here even
    // when the table above has the same mistake.
    EXPECT_TRUE(symbolResource(AgentIDs::symbol(c.agent)).has_value()) << "no image for the symbol";
    EXPECT_EQ(AgentIDs::brand(c.agent), c.brand);
    EXPECT_EQ(AgentIDs::brand(c.agent).alpha(), 255);
    EXPECT_EQ(AgentIDs::appBundles(c.agent), c.bundles);
}

INSTANTIATE_TEST_SUITE_P(AgentID, AgentPresentation,
    ::testing::Values(AgentCase { "grok", AgentID::grok, "sparkle", QColor(42, 42, 46), {} },
        AgentCase { "claude", AgentID::claude, "asterisk", QColor(217, 119, 87), { "com.anthropic.claudefordesktop" } },
        AgentCase { "codex", AgentID::codex, "chevron.left.forwardslash.chevron.right", QColor(16, 163, 127),
            { "com.openai.codex", "com.openai.chat" } },
        AgentCase { "deepseek", AgentID::deepseek, "water.waves", QColor(77, 107, 254), { "com.deepseek.dsh" } },
        AgentCase { "hermes", AgentID::hermes, "bubble.left.and.bubble.right", QColor(139, 92, 246),
            { "com.nousresearch.hermes" } },
        AgentCase { "workbuddy", AgentID::workbuddy, "briefcase", QColor(43, 127, 255),
            { "com.tencent.workbuddy", "com.tencent.codebuddy" } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AgentKindSymbol, TerminalHasItsOwn)
{
    EXPECT_EQ(AgentKinds::symbol(AgentKind::terminal), "terminal");
    EXPECT_TRUE(symbolResource(QStringLiteral("terminal")).has_value());
}

// ---- runningBundle

struct RunningCase {
    const char* name;
    AgentID agent;
    // Launched in this order, which need not be the agent's order of preference.
    QStringList running;
    // No value when none of the agent's own bundles runs, whatever else does.
    std::optional<QString> expected;
};

void PrintTo(const RunningCase& c, std::ostream* os)
{
    *os << c.name;
}

class RunningBundle : public ::testing::TestWithParam<RunningCase> { };

TEST_P(RunningBundle, FirstRunningBundleInOrderOfPreference)
{
    const RunningCase& c = GetParam();
    FakeRunningApps apps;
    // Gives each launched application a process id of its own.
    qint64 pid = 100;
    for (const QString& bundle : c.running)
        apps.launch(bundle, pid++);
    EXPECT_EQ(AgentIDs::runningBundle(c.agent, apps), c.expected);
}

// In "bothRunFirstWins" codebuddy is launched first, yet workbuddy is expected: the agent's list
// decides, not the order of launching.
INSTANTIATE_TEST_SUITE_P(AgentID, RunningBundle,
    ::testing::Values(RunningCase { "nothingRuns", AgentID::codex, {}, std::nullopt },
        RunningCase { "onlyTheSecondRuns", AgentID::workbuddy, { "com.tencent.codebuddy" }, "com.tencent.codebuddy" },
        RunningCase { "bothRunFirstWins", AgentID::workbuddy, { "com.tencent.codebuddy", "com.tencent.workbuddy" },
            "com.tencent.workbuddy" },
        RunningCase { "anotherAgentsAppDoesNotCount", AgentID::claude, { "com.openai.codex" }, std::nullopt },
        RunningCase { "grokHasNoApp", AgentID::grok, { "com.anthropic.claudefordesktop" }, std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- icon

QImage solid(QColor color)
{
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

class AgentIcon : public ::testing::Test {
protected:
    // bundle → icon; a bundle in the map is installed, a null image is an app without an icon.
    QHash<QString, QImage> installed;
    // Each bundle the cache asked for, in order. It shows where a search stopped, and that a
    // repeated request asked nothing.
    QStringList asked;

    void SetUp() override
    {
        AgentIconCache::setLookup([this](const QString& bundle) -> std::optional<QImage> {
            asked << bundle;
            if (!installed.contains(bundle))
                return std::nullopt;
            return installed.value(bundle);
        });
    }
    // Keeps icons and misses of one test from answering in the next, and the lookup from outliving
    // the fixture it captures.
    void TearDown() override { AgentIconCache::reset(); }
};

TEST_F(AgentIcon, FirstInstalledApplicationDecides)
{
    // Only codex's second bundle is installed, so the search must ask for the first, get no value,
    // and go on.
    installed["com.openai.chat"] = solid(Qt::green);
    EXPECT_EQ(AgentIDs::icon(AgentID::codex), solid(Qt::green));
    EXPECT_EQ(asked, QStringList({ "com.openai.codex", "com.openai.chat" }));
}

TEST_F(AgentIcon, AnInstalledAppWithoutIconStopsTheSearch)
{
    // A null image is still a value: the application is installed and merely has no icon. The
    // search ends there, so the green icon of the second bundle is never asked for.
    installed["com.openai.codex"] = QImage();
    installed["com.openai.chat"] = solid(Qt::green);
    EXPECT_TRUE(AgentIDs::icon(AgentID::codex).isNull());
    EXPECT_EQ(asked, QStringList({ "com.openai.codex" }));
}

TEST_F(AgentIcon, LookedUpOnceAlsoWhenMissing)
{
    // A miss is remembered like a hit. The cache holds an entry after the first request although
    // the icon is null, and the second request adds nothing to the list of questions.
    EXPECT_FALSE(AgentIconCache::holds(AgentID::deepseek));
    EXPECT_TRUE(AgentIDs::icon(AgentID::deepseek).isNull());
    EXPECT_TRUE(AgentIconCache::holds(AgentID::deepseek));
    // Installing it later changes nothing until the program starts again.
    installed["com.deepseek.dsh"] = solid(Qt::blue);
    EXPECT_TRUE(AgentIDs::icon(AgentID::deepseek).isNull());
    EXPECT_EQ(asked, QStringList({ "com.deepseek.dsh" }));
}

TEST_F(AgentIcon, SameImageObjectEveryTime)
{
    installed["com.anthropic.claudefordesktop"] = solid(Qt::red);
    // The icon caches key by image identity: one agent must stay one entry.
    EXPECT_EQ(AgentIDs::icon(AgentID::claude).cacheKey(), AgentIDs::icon(AgentID::claude).cacheKey());
}

// The machine's own lookup goes through the desktop entries of a bundle's Linux builds. The agents'
// apps have none, so a chat app with a Linux build stands in.
TEST(AgentIconDesktop, IconOfTheInstalledEntry)
{
    // Declared before the guards, so the directory is still there when they are destroyed. The
    // three variables keep the desktop entries of the machine running the test out of the search.
    testsupport::TempDir dir;
    testsupport::EnvGuard home("HOME", dir.file("home"));
    testsupport::EnvGuard dataHome("XDG_DATA_HOME", dir.file("share"));
    testsupport::EnvGuard dataDirs("XDG_DATA_DIRS", dir.file("system"));
    const std::string icon = dir.file("telegram.png");
    ASSERT_TRUE(solid(Qt::blue).save(QString::fromStdString(icon)));
    // Asked before the entry exists and again after it is written: this function must not remember
    // a miss, unlike the cache in front of it.
    EXPECT_EQ(AgentIconCache::desktopIcon("org.telegram.desktop"), std::nullopt);
    // The entry's file name differs from the bundle's, so the lookup has to translate one into the
    // other.
    dir.write("share/applications/telegramdesktop.desktop",
        "[Desktop Entry]\nType=Application\nName=Telegram\nIcon=" + icon + "\n");
    std::optional<QImage> found = AgentIconCache::desktopIcon("org.telegram.desktop");
    ASSERT_TRUE(found.has_value());
    ASSERT_FALSE(found->isNull());
    EXPECT_EQ(found->pixelColor(4, 4), QColor(Qt::blue));
    // Confirms the note above this test: no agent's bundle leads to an entry here, even with the
    // directories set up and one entry present.
    for (AgentID agent : AgentIDs::allCases)
        for (const QString& bundle : AgentIDs::appBundles(agent))
            EXPECT_EQ(AgentIconCache::desktopIcon(bundle), std::nullopt) << bundle.toStdString();
}

}
