/*
 * Checks how a battery reading and its time estimates are derived from a tree of power-supply
 * files. Each test plants such a tree in a temporary folder, points SysfsPowerSupplies at it and
 * compares what that object lists, or what BatteryMonitor makes of it, with fixed expectations.
 * One table holds trees with the status and times they must give, and a second holds damaged trees
 * that must give no reading. The remaining tests look at the list of supplies itself, at a missing
 * folder and at uevent files.
 */
#include "widgets/battery/BatteryMonitor.h"

#include "platform/SysfsPowerSupplies.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <sys/stat.h>

namespace {

using testsupport::TempDir;
using Files = std::map<std::string, std::string>;

// One power-supply folder: attribute → content (a trailing newline, as the kernel writes them).
struct SupplyFiles {
    // Both the folder's name under "ps" and the POWER_SUPPLY_NAME value in the generated uevent.
    std::string name;
    // A map, so an attribute occurs once and a later assignment replaces its value.
    Files files;
};

// The pair lets a case differ only in whether power is connected: a battery at 100 with status
// "Full" is expected to charge beside mainsOnline and not beside mainsOffline. Both are defined
// above readCases because that table copies them during static initialisation, which follows the
// order of definition within one file.
const SupplyFiles mainsOnline { "AC", { { "type", "Mains" }, { "online", "1" } } };
const SupplyFiles mainsOffline { "AC", { { "type", "Mains" }, { "online", "0" } } };

// Starts from a present battery of system scope and lets the entries of extra replace the
// defaults. A case can so turn it into an absent battery with present 0, or into a peripheral's
// with scope "Device", without spelling out the rest.
SupplyFiles battery(const std::string& name, Files extra)
{
    Files files { { "type", "Battery" }, { "present", "1" }, { "scope", "System" } };
    for (auto& [k, v] : extra)
        files[k] = v;
    return { name, files };
}

// The kernel's "uevent" of a supply: every attribute again as POWER_SUPPLY_<NAME>=value.
std::string ueventOf(const SupplyFiles& s)
{
    // For BAT0 with capacity 57 the text holds the lines POWER_SUPPLY_NAME=BAT0 and
    // POWER_SUPPLY_CAPACITY=57, among the others.
    std::string text = "POWER_SUPPLY_NAME=" + s.name + "\n";
    for (const auto& [attribute, content] : s.files) {
        std::string key = attribute;
        // The cast to unsigned char comes first because toupper is undefined for negative values,
        // which a plain char may hold. Underscores pass unchanged, so energy_now becomes
        // ENERGY_NOW.
        for (char& c : key)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        text += "POWER_SUPPLY_" + key + "=" + content + "\n";
    }
    return text;
}

// Writes one folder per supply. The uevent file is added beside the attribute files and repeats
// their content, so the same expectation holds with and without it.
void makeTree(const TempDir& dir, const std::vector<SupplyFiles>& supplies, bool withUevent = false)
{
    // Created even for an empty list, so that the "NoSupplies" case reads an empty folder and not
    // a missing one, which has its own test.
    std::filesystem::create_directories(dir.file("ps"));
    for (const SupplyFiles& s : supplies) {
        for (const auto& [attribute, content] : s.files)
            dir.write("ps/" + s.name + "/" + attribute, content + "\n");
        if (withUevent)
            dir.write("ps/" + s.name + "/uevent", ueventOf(s));
    }
}

// One tree and what must be read from it. An empty status means that no battery qualifies.
struct ReadCase {
    // Also becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits and underscores only.
    const char* name;
    std::vector<SupplyFiles> supplies;
    std::optional<BatteryStatus> status;
    // In minutes, to full first and to empty second, while the files hold seconds:
    // time_to_empty_now 7500 is expected as 125.
    BatteryTimes times;
};

// GoogleTest finds this through the argument's namespace and prints the case's name instead of the
// raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

// The fraction comes from an energy or charge pair where there is one: 30000000 of 40000000 gives
// 0.75 although capacity says 99. Without a pair, capacity is taken as a percentage and capped at
// 1. The order of supplies inside a case carries no meaning, since they become folders:
// "FirstOfTwoBatteriesWins" lists BAT1 first and still expects the 0.9 of BAT0. A status written
// with two values leaves heldOnPower at its default, and a case with empty times expects no
// estimate in either direction.
const ReadCase readCases[] = {
    { "NoSupplies", {}, std::nullopt, {} },
    { "MainsOnly", { mainsOnline }, std::nullopt, {} },
    { "CapacityOnly", { battery("BAT0", { { "capacity", "57" }, { "status", "Discharging" } }) },
        BatteryStatus { 0.57, false }, {} },
    { "EnergyPairWinsOverCapacity",
        { battery("BAT0",
            { { "capacity", "99" }, { "energy_now", "30000000" }, { "energy_full", "40000000" },
                { "status", "Charging" } }) },
        BatteryStatus { 0.75, true }, {} },
    { "ChargePair",
        { battery("BAT0", { { "charge_now", "1000000" }, { "charge_full", "4000000" }, { "status", "Discharging" } }) },
        BatteryStatus { 0.25, false }, {} },
    { "MouseListedFirstIsNotTheBattery",
        { battery("00-hidpp_battery_0", { { "scope", "Device" }, { "capacity", "12" } }),
            battery("BAT0", { { "capacity", "80" }, { "status", "Discharging" } }) },
        BatteryStatus { 0.8, false }, {} },
    { "AbsentBatteryIsSkipped",
        { battery("BAT0", { { "present", "0" }, { "capacity", "80" } }),
            battery("BAT1", { { "capacity", "40" }, { "status", "Discharging" } }) },
        BatteryStatus { 0.4, false }, {} },
    // A zero full charge would divide by zero; the source is skipped, not read as 100 % or NaN.
    { "ZeroFullEnergySkipsTheSource",
        { battery("BAT0", { { "energy_now", "100" }, { "energy_full", "0" }, { "capacity", "50" } }) }, std::nullopt,
        {} },
    { "CapacityAboveFullIsFull", { battery("BAT0", { { "capacity", "104" }, { "status", "Charging" } }) },
        BatteryStatus { 1.0, true }, {} },
    { "FullWithMainsOnlineCharges", { mainsOnline, battery("BAT0", { { "capacity", "100" }, { "status", "Full" } }) },
        BatteryStatus { 1.0, true }, {} },
    { "FullOnBatteryDoesNotCharge", { mainsOffline, battery("BAT0", { { "capacity", "100" }, { "status", "Full" } }) },
        BatteryStatus { 1.0, false }, {} },
    { "NotChargingOfflineDoesNotCharge",
        { mainsOffline, battery("BAT0", { { "capacity", "60" }, { "status", "Not charging" } }) },
        BatteryStatus { 0.6, false }, {} },
    // Held at a charge limit: on power but not charging, and not running down either, whatever small
    // draw the driver still reports.
    { "NotChargingOnMainsIsHeldNotCharging",
        { mainsOnline,
            battery("BAT0",
                { { "energy_now", "32000000" }, { "energy_full", "40000000" }, { "power_now", "1000" },
                    { "status", "Not charging" } }) },
        BatteryStatus { 0.8, false, true }, {} },
    { "NotChargingWithUsbPowerIsHeldNotCharging",
        { battery("BAT0", { { "capacity", "80" }, { "status", "Not charging" }, { "time_to_empty_now", "600" } }),
            { "ucsi-source-psy-USBC000:001", { { "type", "USB" }, { "online", "1" } } } },
        BatteryStatus { 0.8, false, true }, {} },
    // Regression: some drivers report "Full" at the charge limit; that read as charging with no end.
    { "FullBelowTheLimitOnMainsIsHeldNotCharging",
        { mainsOnline, battery("BAT0", { { "capacity", "80" }, { "status", "Full" }, { "time_to_full_now", "600" } }) },
        BatteryStatus { 0.8, false, true }, {} },
    { "FullJustBelowFullyChargedOnMainsIsHeld",
        { mainsOnline, battery("BAT0", { { "capacity", "99" }, { "status", "Full" } }) },
        BatteryStatus { 0.99, false, true }, {} },
    // An adapter too weak for the load: on power, yet running down, with its time to empty.
    { "DischargingWithMainsOnlineRunsDown",
        { mainsOnline,
            battery("BAT0", { { "capacity", "50" }, { "status", "Discharging" }, { "time_to_empty_now", "7500" } }) },
        BatteryStatus { 0.5, false, false }, { std::nullopt, 125 } },
    { "UnknownStateOnMainsIsNotHeld", { mainsOnline, battery("BAT0", { { "capacity", "70" }, { "status", "Unknown" } }) },
        BatteryStatus { 0.7, false, false }, {} },
    { "FirstOfTwoBatteriesWins",
        { battery("BAT1", { { "capacity", "30" }, { "status", "Discharging" } }),
            battery("BAT0", { { "capacity", "90" }, { "status", "Discharging" } }) },
        BatteryStatus { 0.9, false }, {} },
    { "EstimateFromTimeToEmpty",
        { battery("BAT0", { { "capacity", "50" }, { "status", "Discharging" }, { "time_to_empty_now", "7500" } }) },
        BatteryStatus { 0.5, false }, { std::nullopt, 125 } },
    { "EstimateFromTimeToFull",
        { battery("BAT0", { { "capacity", "50" }, { "status", "Charging" }, { "time_to_full_now", "3600" } }) },
        BatteryStatus { 0.5, true }, { 60, std::nullopt } },
    // 20 Wh left at 8 W: 2.5 h.
    { "EstimateFromEnergyOverPower",
        { battery("BAT0",
            { { "energy_now", "20000000" }, { "energy_full", "40000000" }, { "power_now", "8000000" },
                { "status", "Discharging" } }) },
        BatteryStatus { 0.5, false }, { std::nullopt, 150 } },
    // 20 Wh missing at 10 W: 2 h to full.
    { "EstimateToFullFromEnergyOverPower",
        { battery("BAT0",
            { { "energy_now", "20000000" }, { "energy_full", "40000000" }, { "power_now", "10000000" },
                { "status", "Charging" } }) },
        BatteryStatus { 0.5, true }, { 120, std::nullopt } },
    // Some drivers sign the current by direction: 1 Ah left at −2 A is still half an hour.
    { "EstimateFromChargeOverNegativeCurrent",
        { battery("BAT0",
            { { "charge_now", "1000000" }, { "charge_full", "4000000" }, { "current_now", "-2000000" },
                { "status", "Discharging" } }) },
        BatteryStatus { 0.25, false }, { std::nullopt, 30 } },
    { "NoEstimateAtZeroPower",
        { battery("BAT0",
            { { "energy_now", "20000000" }, { "energy_full", "40000000" }, { "power_now", "0" },
                { "status", "Discharging" } }) },
        BatteryStatus { 0.5, false }, {} },
    { "ZeroTimeToEmptyIsNoEstimate",
        { battery("BAT0",
            { { "energy_now", "20000000" }, { "energy_full", "40000000" }, { "power_now", "8000000" },
                { "time_to_empty_now", "0" }, { "status", "Discharging" } }) },
        BatteryStatus { 0.5, false }, {} },
    // The estimate comes from the battery that gave the reading, not from a UPS listed before it.
    { "EstimateOfTheChosenSource",
        { { "APC-UPS", { { "type", "UPS" }, { "capacity", "100" }, { "time_to_empty_now", "36000" } } },
            battery("BAT0", { { "capacity", "50" }, { "status", "Discharging" }, { "time_to_empty_now", "600" } }) },
        BatteryStatus { 0.5, false }, { std::nullopt, 10 } },
};

// The fixture adds no state; it only ties the table to the test below. The plain tests further
// down use different suite names or the TEST macro with their own folders.
class BatteryRead : public testing::TestWithParam<ReadCase> { };

TEST_P(BatteryRead, ReadsTheInternalBattery)
{
    // The reference stays valid through the loop because GoogleTest keeps the parameter for the
    // duration of the test.
    const ReadCase& c = GetParam();
    // Read from the attribute files, and from the one "uevent" file that kernels also offer.
    for (bool withUevent : { false, true }) {
        // Both passes run the same expectations, so the trace tells which of the two sources a
        // failure came from.
        SCOPED_TRACE(withUevent ? "uevent" : "attribute files");
        // A new folder for each pass, so that files of one pass cannot leak into the other.
        TempDir dir;
        makeTree(dir, c.supplies, withUevent);
        SysfsPowerSupplies supplies(dir.file("ps"));
        BatteryMonitor::Sample sample = BatteryMonitor::sample(supplies);
        // An ASSERT, because the lines below dereference sample.status whenever the case expects a
        // reading.
        ASSERT_EQ(sample.status.has_value(), c.status.has_value());
        if (c.status) {
            // Compared with a tolerance because a quotient such as 57 / 100 has no exact binary
            // form.
            EXPECT_NEAR(sample.status->fraction, c.status->fraction, 1e-9);
            EXPECT_EQ(sample.status->charging, c.status->charging);
            EXPECT_EQ(sample.status->heldOnPower, c.status->heldOnPower);
        }
        // Checked even when no status is expected: without a reading there must be no estimate
        // either.
        EXPECT_EQ(sample.times.toFull, c.times.toFull);
        EXPECT_EQ(sample.times.toEmpty, c.times.toEmpty);
        // The shortcut read() must agree with the full sample, compared here as whole values and
        // without a tolerance, as both come from the same unchanged files.
        EXPECT_EQ(BatteryMonitor::read(supplies), sample.status);
    }
}

// The generator gives tests names such as Table/BatteryRead.ReadsTheInternalBattery/CapacityOnly,
// where the default would be a running index.
INSTANTIATE_TEST_SUITE_P(Table, BatteryRead, testing::ValuesIn(readCases),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

// A damaged capacity file rules the battery out; nothing blocks and nothing is made up.
struct BadCase {
    const char* name;
    // Plants the whole tree, not just the damaged file, since the test itself creates nothing but
    // the empty folder.
    std::function<void(const TempDir&)> plant;
};

void PrintTo(const BadCase& c, std::ostream* os)
{
    *os << c.name;
}

// Writes the content byte for byte, without the newline that makeTree adds, so a case can plant an
// empty file or one that has no line end. No uevent is written, which leaves the capacity file as
// the only source of the charge.
void writeCapacity(const TempDir& dir, const std::string& content)
{
    makeTree(dir, { battery("BAT0", { { "status", "Discharging" } }) });
    dir.write("ps/BAT0/capacity", content);
}

// Apart from the last case, the battery is otherwise valid: present, of system scope and
// discharging. The missing reading is therefore due to the capacity entry alone.
const BadCase badCases[] = {
    { "NotANumber", [](const TempDir& d) { writeCapacity(d, "plenty\n"); } },
    { "Empty", [](const TempDir& d) { writeCapacity(d, ""); } },
    { "Negative", [](const TempDir& d) { writeCapacity(d, "-5\n"); } },
    { "NumberWithTrailingGarbage", [](const TempDir& d) { writeCapacity(d, "50%\n"); } },
    { "OneMegabyte", [](const TempDir& d) { writeCapacity(d, "5" + std::string(1024 * 1024, '0')); } },
    { "Folder",
        [](const TempDir& d) {
            // The battery's folder must exist first; the entry named capacity is then made a
            // folder, which can be opened for reading but yields no content.
            makeTree(d, { battery("BAT0", { { "status", "Discharging" } }) });
            std::filesystem::create_directories(d.file("ps/BAT0/capacity"));
        } },
    { "Fifo",
        [](const TempDir& d) {
            makeTree(d, { battery("BAT0", { { "status", "Discharging" } }) });
            // Nobody writes to this pipe, so a plain blocking open for reading would wait for ever
            // and hang the test. A failed ASSERT leaves only this lambda, and it needs the lambda
            // to return void.
            ASSERT_EQ(::mkfifo(d.file("ps/BAT0/capacity").c_str(), 0600), 0);
        } },
    { "GarbledEnergyDoesNotFallBackToCapacity",
        [](const TempDir& d) {
            // The capacity of 50 is valid here, so a reading of 0.5 would show that the damaged
            // energy value had been passed over.
            makeTree(d, { battery("BAT0", { { "energy_now", "x" }, { "energy_full", "100" }, { "capacity", "50" } }) });
        } },
};

class BatteryBadInput : public testing::TestWithParam<BadCase> { };

TEST_P(BatteryBadInput, SkipsTheSource)
{
    TempDir dir;
    GetParam().plant(dir);
    SysfsPowerSupplies supplies(dir.file("ps"));
    // One expectation serves the whole table: no case may yield a partial or guessed status.
    EXPECT_EQ(BatteryMonitor::read(supplies), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Table, BatteryBadInput, testing::ValuesIn(badCases),
    [](const testing::TestParamInfo<BadCase>& info) { return info.param.name; });

TEST(BatteryRead, NoPowerSupplyClassReadsNothing)
{
    TempDir dir;
    // The path is inside the temporary folder but was not created, which must read as an empty
    // list and not as an error.
    SysfsPowerSupplies supplies(dir.file("no-such-folder"));
    EXPECT_TRUE(supplies.supplies().empty());
    EXPECT_EQ(BatteryMonitor::read(supplies), std::nullopt);
}

TEST(BatteryRead, ListsSuppliesSortedWithDamagedAttributesMarked)
{
    TempDir dir;
    // Planted with BAT1 first, so the expected order AC, BAT1 has to come from sorting.
    makeTree(dir, { battery("BAT1", { { "capacity", "5" } }), mainsOnline });
    // A folder in place of the file makes the attribute present but unreadable: has() is true and
    // text() is empty. For charge_now, which does not exist, has() is false. Callers can so tell
    // damage from absence.
    std::filesystem::create_directories(dir.file("ps/BAT1/energy_now"));
    // A plain file directly among the supply folders is not a supply, so the list stays at two.
    dir.write("ps/stray-file", "x");
    SysfsPowerSupplies supplies(dir.file("ps"));
    std::vector<PowerSupply> list = supplies.supplies();
    // Stops here on a wrong count, as the indexing below would run past the end.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "AC");
    EXPECT_EQ(list[1].name, "BAT1");
    EXPECT_EQ(list[1].text("capacity"), "5");
    EXPECT_TRUE(list[1].has("energy_now"));
    EXPECT_EQ(list[1].text("energy_now"), std::nullopt);
    EXPECT_FALSE(list[1].has("charge_now"));
}

// The "uevent" file alone is enough; an adapter keeps only its type and whether it is online; a
// "uevent" that names no type is passed over for the attribute files.
TEST(BatteryRead, UeventFiles)
{
    TempDir dir;
    // The model name has an equals sign in its value and is an attribute that is not kept, so it
    // must neither disturb the other lines nor show up in the list.
    dir.write("ps/BAT0/uevent",
        "POWER_SUPPLY_NAME=BAT0\nPOWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_STATUS=Charging\nPOWER_SUPPLY_PRESENT=1\n"
        "POWER_SUPPLY_ENERGY_FULL=50000000\nPOWER_SUPPLY_ENERGY_NOW=20000000\nPOWER_SUPPLY_MODEL_NAME=X=Y\n");
    // The capacity line is planted to be dropped: an adapter must not carry a charge.
    dir.write("ps/AC/uevent", "POWER_SUPPLY_NAME=AC\nPOWER_SUPPLY_TYPE=Mains\nPOWER_SUPPLY_ONLINE=1\nPOWER_SUPPLY_CAPACITY=9\n");
    // Has a name but no type, so the type and capacity must come from the two files written next.
    dir.write("ps/BAT1/uevent", "POWER_SUPPLY_NAME=BAT1\n");
    dir.write("ps/BAT1/type", "Battery\n");
    dir.write("ps/BAT1/capacity", "33\n");
    SysfsPowerSupplies supplies(dir.file("ps"));
    std::vector<PowerSupply> list = supplies.supplies();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "AC");
    EXPECT_EQ(list[0].text("online"), "1");
    EXPECT_FALSE(list[0].has("capacity"));
    EXPECT_EQ(list[1].text("energy_now"), "20000000");
    EXPECT_EQ(list[1].text("status"), "Charging");
    EXPECT_FALSE(list[1].has("model_name"));
    EXPECT_EQ(list[2].text("capacity"), "33");
    // BAT0 comes before BAT1 and gives 20000000 / 50000000 = 0.4; a reading of 0.33 would mean
    // that BAT1 had been chosen.
    auto status = BatteryMonitor::read(supplies);
    ASSERT_TRUE(status);
    EXPECT_NEAR(status->fraction, 0.4, 1e-9);
    EXPECT_TRUE(status->charging);
}

}
