/*
 * Checks how stored settings turn into typed preferences and into the signature strings that
 * reveal a change. Values go in raw through a UserDefaults kept in a temporary file, then come
 * back by way of RuntimePrefs or IslandPrefs. The readers replace a value they do not know with a
 * default, while the signatures copy the stored text unjudged, so the two can disagree about the
 * same key. The island signature embeds the runtime one and ends with text from a settable
 * callback, which is state shared between tests.
 */
#include "foundation/IslandPrefs.h"

#include "foundation/RuntimePrefs.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <ostream>

using nlohmann::json;
using testsupport::TempDir;

namespace {

// Each key keeps its place and shows "-" while nothing is stored. The island signature tests reuse
// this text as the middle part of their own expectation.
const std::string runtimeUnset = "island.displayPolicy=-|island.horizontalDrag=-|island.hideWhenIdle=-|"
                                 "island.hideInFullscreen=-|island.closeMode=-|island.haptics=-";

class Stored : public testing::Test {
protected:
    TempDir dir;
    // Must stay below dir: members are built in order of declaration, and the file path comes from
    // dir.
    UserDefaults defaults { dir.file("d.json") };
};

struct ReadCase {
    const char* name;
    std::string key;
    // A JSON null means the key is left unwritten, which is how the "unset" rows work.
    json stored;
    QString expected; // raw value read back
};

void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class IslandRecordRead : public testing::TestWithParam<ReadCase> { };

// Reads through the typed getter and turns the result back into its raw text, so one table can
// cover several enums.
QString readBack(const UserDefaults& d, const std::string& key)
{
    if (key == "island.displayPolicy")
        return RuntimePrefs::rawValue(RuntimePrefs::display(d));
    if (key == "island.closeMode")
        return RuntimePrefs::rawValue(RuntimePrefs::closeMode(d));
    if (key == "island.widthMode")
        return IslandPrefs::rawValue(IslandPrefs::widthMode(d));
    if (key == "island.background")
        return IslandPrefs::rawValue(IslandPrefs::background(d));
    // Any key not matched above ends up here, so a row with a new key needs its own branch or it
    // will test the bounce setting.
    return IslandPrefs::rawValue(IslandPrefs::bounce(d));
}

TEST_P(IslandRecordRead, UnknownOrMistypedReadsDefault)
{
    TempDir dir;
    UserDefaults d(dir.file("d.json"));
    if (!GetParam().stored.is_null())
        d.setValue(GetParam().key, GetParam().stored);
    EXPECT_EQ(readBack(d, GetParam().key), GetParam().expected);
}

// Each key is tried unset, with a known value, and with one the reader must refuse, either unknown
// text or another JSON type: closeMode stored as true reads "leave", background stored as 2 reads
// "classic".
INSTANTIATE_TEST_SUITE_P(Table, IslandRecordRead,
    testing::Values(ReadCase { "display_unset", "island.displayPolicy", nullptr, "automatic" },
        ReadCase { "display_builtin", "island.displayPolicy", "builtIn", "builtIn" },
        ReadCase { "display_unknown", "island.displayPolicy", "external", "automatic" },
        ReadCase { "close_unset", "island.closeMode", nullptr, "leave" },
        ReadCase { "close_click", "island.closeMode", "click", "click" },
        ReadCase { "close_as_bool", "island.closeMode", true, "leave" },
        ReadCase { "width_unset", "island.widthMode", nullptr, "fitContent" },
        ReadCase { "width_fixed", "island.widthMode", "fixed", "fixed" },
        ReadCase { "width_unknown", "island.widthMode", "wide", "fitContent" },
        ReadCase { "background_unset", "island.background", nullptr, "classic" },
        ReadCase { "background_simulated", "island.background", "simulatedLiquid", "simulatedLiquid" },
        ReadCase { "background_as_number", "island.background", 2, "classic" },
        ReadCase { "bounce_unset", "motion.bounce", nullptr, "classic" },
        ReadCase { "bounce_bouncy", "motion.bounce", "bouncy", "bouncy" },
        ReadCase { "bounce_unknown", "motion.bounce", "springy", "classic" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Stored, RuntimeSignatureWithNothingStored)
{
    EXPECT_EQ(RuntimePrefs::signature(defaults), runtimeUnset);
}

TEST_F(Stored, RuntimeSignatureWritesEachStoredValue)
{
    defaults.setString("island.displayPolicy", "all");
    defaults.setBool("island.horizontalDrag", true);
    defaults.setNumber("island.hideWhenIdle", 30);
    defaults.setNumber("island.hideInFullscreen", 0.5);
    defaults.setBool("island.haptics", false);
    defaults.setString("unrelated", "x");
    // Numbers are written as floating point, so 30 becomes "30.0". The unset closeMode keeps its
    // "-", and the unrelated key leaves no trace.
    EXPECT_EQ(RuntimePrefs::signature(defaults),
        "island.displayPolicy=all|island.horizontalDrag=true|island.hideWhenIdle=30.0|"
        "island.hideInFullscreen=0.5|island.closeMode=-|island.haptics=false");
}

TEST_F(Stored, IslandSignatureNamesEveryPart)
{
    // Four unset parts come first, then the runtime signature, then an empty compact part after
    // the last bar.
    EXPECT_EQ(IslandPrefs::signature(defaults), "-|-|-|-|" + runtimeUnset + "|");
    defaults.setString("island.shape", "pill");
    defaults.setString("island.widthMode", "anything");
    defaults.setString("motion.bounce", "subtle");
    defaults.setString("island.closeMode", "click");
    IslandPrefs::setCompactSignature([] { return std::string("w=4|h=2|v=ring"); });
    std::string signature = IslandPrefs::signature(defaults);
    // The callback is static and would outlive this test; left in place, it would fill the last
    // part that the check on an empty store expects to be blank.
    IslandPrefs::setCompactSignature(nullptr);
    // Stored texts go in as they are, even ones the reader would not accept.
    EXPECT_EQ(signature,
        "pill|anything|-|subtle|island.displayPolicy=-|island.horizontalDrag=-|island.hideWhenIdle=-|"
        "island.hideInFullscreen=-|island.closeMode=click|island.haptics=-|w=4|h=2|v=ring");
}

TEST_F(Stored, IslandSignatureChangesWithAnyPart)
{
    std::string before = IslandPrefs::signature(defaults);
    for (const char* key : { "island.shape", "island.background", "island.hideInFullscreen" }) {
        defaults.setString(key, "x");
        std::string after = IslandPrefs::signature(defaults);
        EXPECT_NE(after, before) << key;
        // The stored keys pile up, so each round compares with the state just before it and proves
        // that this one key made the difference.
        before = after;
    }
}

TEST(RuntimePrefsDisplay, IdentifierIsTheScreenName)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // Has to be fatal, because the next check dereferences the screen.
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(RuntimePrefs::displayID(screen), screen->name());
    EXPECT_TRUE(RuntimePrefs::displayID(nullptr).isEmpty());
}

}
