#include "platform/ProcSystemCounters.h"

#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>

namespace {

using testsupport::TempDir;

struct StatCase {
    const char* name;
    const char* text;
    std::optional<CpuTicks> ticks;
};

void PrintTo(const StatCase& c, std::ostream* os)
{
    *os << c.name;
}

const StatCase statCases[] = {
    // user nice system idle
    { "FourColumns", "cpu  100 20 30 400\ncpu0 1 2 3 4\n", CpuTicks { 150, 550 } },
    // + iowait irq softirq steal
    { "EightColumns", "cpu  100 20 30 400 50 5 6 7\n", CpuTicks { 168, 618 } },
    // + guest guest_nice, already inside user and nice
    { "TenColumns", "cpu  100 20 30 400 50 5 6 7 90 10\nintr 1 2 3\n", CpuTicks { 168, 618 } },
    { "ThreeColumns", "cpu  100 20 30\n", std::nullopt },
    { "PerCoreLineFirst", "cpu0 100 20 30 400\n", std::nullopt },
    { "Garbled", "cpu  100 2x 30 400\n", std::nullopt },
    { "Negative", "cpu  100 -20 30 400\n", std::nullopt },
    { "CutOffLine", "cpu  100 20 30 40", std::nullopt },
    { "Empty", "", std::nullopt },
    { "SumOverflows", "cpu  18446744073709551615 1 0 0\n", std::nullopt },
};

class ProcStat : public testing::TestWithParam<StatCase> { };

TEST_P(ProcStat, FirstLine)
{
    EXPECT_EQ(ProcText::cpu(GetParam().text), GetParam().ticks);
}

INSTANTIATE_TEST_SUITE_P(Table, ProcStat, testing::ValuesIn(statCases),
    [](const testing::TestParamInfo<StatCase>& info) { return info.param.name; });

const char* meminfo = "MemTotal:       16318480 kB\n"
                      "MemFree:         1203344 kB\n"
                      "MemAvailable:    9876544 kB\n"
                      "Buffers:          523412 kB\n"
                      "HugePages_Total:       0\n";

TEST(ProcMeminfo, TotalAndAvailable)
{
    EXPECT_EQ(ProcText::memory(meminfo), (MemoryFigures { 16318480ull * 1024, 9876544ull * 1024 }));
    // Kernels before 3.14 have no MemAvailable: no figure rather than a guess.
    EXPECT_EQ(ProcText::memory("MemTotal: 16318480 kB\nMemFree: 1203344 kB\nCached: 4000000 kB\n"), std::nullopt);
    EXPECT_EQ(ProcText::memory("MemTotal: 100 kB\nMemAvailable: 200 kB\n"), std::nullopt) << "more free than there is";
    EXPECT_EQ(ProcText::memory("MemTotal: 1x0 kB\nMemAvailable: 20 kB\n"), std::nullopt);
    EXPECT_EQ(ProcText::memory("MemTotal: 100 MB\nMemAvailable: 20 kB\n"), std::nullopt);
}

// Every cut of a valid file gives nothing or the whole file's figures, never a cut number.
TEST(ProcMeminfo, EveryTruncation)
{
    const std::string full = meminfo;
    const MemoryFigures whole { 16318480ull * 1024, 9876544ull * 1024 };
    for (std::size_t n = 0; n < full.size(); ++n) {
        std::optional<MemoryFigures> m = ProcText::memory(std::string_view(full).substr(0, n));
        if (m) {
            EXPECT_EQ(*m, whole) << n;
        }
    }
}

const char* netDev = "Inter-|   Receive                                                |  Transmit\n"
                     " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop "
                     "fifo colls carrier compressed\n"
                     "    lo: 9000000    9000    0    0    0     0          0         0  9000000    9000    0    0    "
                     "0     0       0          0\n"
                     "docker0: 5000       50    0    0    0     0          0         0     6000      60    0    0    0 "
                     "    0       0          0\n"
                     " veth0: 7000       70    0    0    0     0          0         0     8000      80    0    0    0  "
                     "   0       0          0\n"
                     "wlp2s0: 123456789  100    0    0    0     0          0         0  98765432    90    0    0    0  "
                     "   0       0          0\n"
                     "enp3s0: 18446744073709551000 1 0 0 0     0          0         0     4242       2    0    0    0  "
                     "   0       0          0\n";

TEST(ProcNetDev, EveryInterfaceWithItsCounters)
{
    auto list = ProcText::interfaces(netDev);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 5u);
    EXPECT_EQ((*list)[0], (InterfaceBytes { "lo", 9000000, 9000000 }));
    EXPECT_EQ((*list)[3], (InterfaceBytes { "wlp2s0", 123456789, 98765432 }));
    EXPECT_EQ((*list)[4], (InterfaceBytes { "enp3s0", 18446744073709551000ull, 4242 }));
    EXPECT_EQ(ProcText::interfaces("Inter-|\n face |\n"), std::nullopt);
    EXPECT_EQ(ProcText::interfaces("Inter-|\n face |\n eth0: 1 2 3\n"), std::nullopt);
}

TEST(ProcNetDev, EveryTruncation)
{
    const std::string full = netDev;
    const auto whole = *ProcText::interfaces(full);
    for (std::size_t n = 0; n < full.size(); ++n) {
        auto list = ProcText::interfaces(std::string_view(full).substr(0, n));
        if (!list)
            continue;
        ASSERT_LE(list->size(), whole.size()) << n;
        for (std::size_t i = 0; i < list->size(); ++i)
            EXPECT_EQ((*list)[i], whole[i]) << n;
    }
}

// A root with /proc and /sys as the reader expects them.
class ProcRoot : public testing::Test {
protected:
    TempDir dir;

    void interfaceFolder(const std::string& name, const std::string& flags, bool device)
    {
        dir.write("sys/class/net/" + name + "/flags", flags + "\n");
        if (device)
            std::filesystem::create_directories(dir.file("sys/class/net/" + name + "/device"));
    }
};

TEST_F(ProcRoot, CountsPhysicalInterfacesThatAreUp)
{
    dir.write("proc/net/dev", netDev);
    interfaceFolder("lo", "0x9", false);
    interfaceFolder("docker0", "0x1003", false);
    interfaceFolder("veth0", "0x1003", false);
    interfaceFolder("wlp2s0", "0x1003", true);
    interfaceFolder("enp3s0", "0x1003", true);
    ProcSystemCounters counters(dir.path(), dir.path());
    auto list = counters.network();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].name, "wlp2s0");
    EXPECT_EQ((*list)[1].name, "enp3s0");

    // Down, or with flags that do not read: left out.
    interfaceFolder("wlp2s0", "0x1002", true);
    interfaceFolder("enp3s0", "up", true);
    EXPECT_EQ(counters.network()->size(), 0u);
}

TEST_F(ProcRoot, ReadsEachFileAndMissingOnesGiveNothing)
{
    ProcSystemCounters counters(dir.path(), dir.file("no-volume"));
    EXPECT_EQ(counters.cpu(), std::nullopt);
    EXPECT_EQ(counters.memory(), std::nullopt);
    EXPECT_EQ(counters.network(), std::nullopt);
    EXPECT_EQ(counters.volume(), std::nullopt);

    dir.write("proc/stat", "cpu  100 20 30 400 50 5 6 7 0 0\ncpu0 1 1 1 1\n");
    dir.write("proc/meminfo", meminfo);
    EXPECT_EQ(counters.cpu(), (CpuTicks { 168, 618 }));
    EXPECT_EQ(counters.memory(), (MemoryFigures { 16318480ull * 1024, 9876544ull * 1024 }));

    // A folder where a file should be.
    std::filesystem::remove(dir.file("proc/meminfo"));
    std::filesystem::create_directories(dir.file("proc/meminfo"));
    EXPECT_EQ(counters.memory(), std::nullopt);
}

TEST_F(ProcRoot, VolumeOfTheRootFolder)
{
    ProcSystemCounters counters(dir.path(), dir.path());
    auto v = counters.volume();
    ASSERT_TRUE(v);
    EXPECT_GT(v->total, 0u);
    EXPECT_LE(v->available, v->total);
}

TEST(ProcLive, TheMachineItselfReads)
{
    ProcSystemCounters counters;
    EXPECT_TRUE(counters.cpu());
    EXPECT_TRUE(counters.memory());
    EXPECT_TRUE(counters.network());
    EXPECT_TRUE(counters.volume());
}

}
