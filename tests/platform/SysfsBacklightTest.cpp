/*
 * Reads and sets display brightness through a made-up backlight folder in a temporary directory.
 * Each test writes the device files, builds a backlight over the folder, and checks its display
 * ids and its levels as fractions of the maximum. A level that is set must end up either in the
 * brightness file or, with a private bus, at a fake logind session. A clock passed in as a
 * function lets relisting be tested without waiting.
 */
#include "platform/SysfsBacklight.h"

#include "support/PrivateBus.h"
#include "support/TempDir.h"

#include <QDBusConnection>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using testsupport::TempDir;

struct DeviceFiles {
    std::string name;
    std::string type;
    std::string maximum;
    std::string actual;
};

// An empty type, maximum or actual leaves that file out, which is how the missing-file cases are
// made. The brightness file is written regardless and starts with the actual value, so a later
// write shows as a change.
void makeDevice(const TempDir& dir, const DeviceFiles& d)
{
    if (!d.type.empty())
        dir.write("bl/" + d.name + "/type", d.type + "\n");
    if (!d.maximum.empty())
        dir.write("bl/" + d.name + "/max_brightness", d.maximum);
    if (!d.actual.empty())
        dir.write("bl/" + d.name + "/actual_brightness", d.actual);
    dir.write("bl/" + d.name + "/brightness", d.actual);
}

// No system bus: writes go to the "brightness" file.
QDBusConnection noBus()
{
    // No connection is opened under this name, so Qt returns one that is not connected.
    return QDBusConnection("tarnlight-no-bus");
}

TEST(SysfsBacklight, FirmwareBeatsRawAndLevelsAreFractions)
{
    TempDir dir;
    makeDevice(dir, { "acpi_video0", "raw", "100", "50" });
    makeDevice(dir, { "intel_backlight", "firmware", "19200", "4800\n" });
    SysfsBacklight backlight(dir.file("bl"), noBus());
    EXPECT_TRUE(backlight.available());
    EXPECT_EQ(backlight.displays(), (std::vector<std::uint32_t> { 1, 2 }));
    // Ids count from 1, and intel_backlight is 2. It is chosen although the raw device has the
    // lower id, because its type is firmware.
    EXPECT_EQ(backlight.builtinDisplay(), 2u);
    // 4800 of 19200 is 0.25, and the newline after the number does no harm. The -1 makes an absent
    // reading fail the comparison.
    EXPECT_FLOAT_EQ(backlight.level(2).value_or(-1), 0.25f);
    EXPECT_FLOAT_EQ(backlight.level(1).value_or(-1), 0.5f);
    EXPECT_FALSE(backlight.level(3));
    EXPECT_FALSE(backlight.level(0));
}

struct BadCase {
    const char* name;
    DeviceFiles files;
};

// PrintToStringParamName builds the test names from this text, so each name must be unique and
// made of letters, digits or underscores.
void PrintTo(const BadCase& c, std::ostream* os)
{
    *os << c.name;
}

class BadSysfs : public testing::TestWithParam<BadCase> { };

TEST_P(BadSysfs, GivesNoReading)
{
    TempDir dir;
    makeDevice(dir, GetParam().files);
    SysfsBacklight backlight(dir.file("bl"), noBus());
    // A broken device may be listed or left out; either passes, as long as no listed one gives a
    // level.
    for (std::uint32_t id : backlight.displays())
        EXPECT_FALSE(backlight.level(id)) << id;
    backlight.setLevel(1, 0.5f); // must neither divide by zero nor crash
}

// "huge" is a maximum of 100000 digits, more than any built-in integer can hold.
INSTANTIATE_TEST_SUITE_P(Files, BadSysfs,
    testing::Values(BadCase { "maximumZero", { "a", "raw", "0", "0" } },
        BadCase { "garbage", { "a", "raw", "lots", "half" } }, BadCase { "negative", { "a", "raw", "100", "-5" } },
        BadCase { "huge", { "a", "raw", std::string(100000, '9'), "5" } },
        BadCase { "missingActual", { "a", "raw", "100", "" } }, BadCase { "missingMaximum", { "a", "raw", "", "5" } }),
    testing::PrintToStringParamName());

TEST(SysfsBacklight, NoFolderIsUnavailableAndAnEmptyOneIsListedOncePerSecond)
{
    TempDir dir;
    double now = 10;
    SysfsBacklight missing(dir.file("none"), noBus(), [&] { return now; });
    EXPECT_FALSE(missing.available());

    ::mkdir(dir.file("bl").c_str(), 0700);
    SysfsBacklight backlight(dir.file("bl"), noBus(), [&] { return now; });
    EXPECT_TRUE(backlight.displays().empty());
    makeDevice(dir, { "a", "raw", "10", "5" });
    // The folder was listed at 10, so at 10.5 the empty list is still used. At 11.1 more than a
    // second has passed and the new device appears.
    now += 0.5;
    EXPECT_TRUE(backlight.displays().empty());
    now += 0.6;
    EXPECT_EQ(backlight.displays().size(), 1u);
}

TEST(SysfsBacklight, WithoutLogindTheFileIsWritten)
{
    TempDir dir;
    makeDevice(dir, { "a", "raw", "200", "100" });
    SysfsBacklight backlight(dir.file("bl"), noBus());
    backlight.setLevel(1, 0.25f);
    // 0.25 of 200 is 50, written without a newline.
    EXPECT_EQ(dir.read("bl/a/brightness"), "50");
}

// logind's session object, as much of it as the backlight uses.
class FakeSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
public:
    std::vector<std::tuple<QString, QString, uint>> calls;

public slots:
    // Qt matches incoming calls by slot name and parameter types, here two strings and an unsigned
    // integer. Changing either would make the call fail.
    void SetBrightness(const QString& subsystem, const QString& name, uint value)
    {
        calls.emplace_back(subsystem, name, value);
    }
};

TEST(SysfsBacklight, LogindSetsTheBrightnessWhenItIsThere)
{
    testsupport::PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon did not start";
    QDBusConnection logind = bus.connect("logind");
    FakeSession session;
    ASSERT_TRUE(logind.registerService("org.freedesktop.login1"));
    ASSERT_TRUE(
        logind.registerObject("/org/freedesktop/login1/session/auto", &session, QDBusConnection::ExportAllSlots));

    TempDir dir;
    makeDevice(dir, { "intel_backlight", "firmware", "1000", "100" });
    SysfsBacklight backlight(dir.file("bl"), bus.connect("client"));
    backlight.setLevel(1, 0.42f);
    // The session object lives in this thread, so its slot runs only while the wait processes
    // events. 0.42 of 1000 arrives as 420.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.calls.empty(); }, 30000));
    EXPECT_EQ(session.calls.front(), std::make_tuple(QString("backlight"), QString("intel_backlight"), 420u));
    // The file is left to logind.
    EXPECT_EQ(dir.read("bl/intel_backlight/brightness"), "100");
}

TEST(SysfsBacklight, RefusingLogindFallsBackToTheFile)
{
    testsupport::PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon did not start";
    TempDir dir;
    makeDevice(dir, { "a", "raw", "10", "1" });
    SysfsBacklight backlight(dir.file("bl"), bus.connect("client"));
    backlight.setLevel(1, 0.5f); // nobody owns org.freedesktop.login1 on this bus
    // The file is polled because the fallback may follow only once the bus has answered. 0.5 of 10
    // is 5.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dir.read("bl/a/brightness") == "5"; }, 30000));
}

}

#include "SysfsBacklightTest.moc"
