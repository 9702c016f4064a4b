#include "platform/UserDefaults.h"
#include "platform/reminders/VdirReminderStore.h"
#include "platform/reminders/VdirScanner.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// The to-do list fetches the reminders folder one second after every change; a large folder must read
// well within a second, and an unchanged one must cost no parsing at all.

namespace {

constexpr int itemCount = 2000;

// A to-do of about one kilobyte: the fields we read plus a description and an alarm we carry along.
std::string item(int n)
{
    std::string uid = "item-" + std::to_string(n);
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//bench//EN\r\nBEGIN:VTODO\r\nUID:" + uid
        + "\r\nDTSTAMP:20240315T093000Z\r\nCREATED:20240315T093000Z\r\nLAST-MODIFIED:20240315T093000Z\r\n"
          "SUMMARY:Reminder number "
        + std::to_string(n)
        + "\r\nPRIORITY:5\r\nSTATUS:NEEDS-ACTION\r\nDUE;TZID=Europe/Berlin:20240320T090000\r\n"
          "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:ring\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n";
    std::string description = "DESCRIPTION:";
    while (text.size() + description.size() < 980)
        description += "notes ";
    return text + description + "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
}

class Folder {
public:
    Folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarnlight-bench-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
        for (int n = 0; n < itemCount; ++n)
            std::ofstream(m_path + "/" + std::to_string(100000 + n) + ".ics", std::ios::binary) << item(n);
    }
    ~Folder() { std::filesystem::remove_all(m_path); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

const Folder& folder()
{
    static Folder shared;
    return shared;
}

}

static void BM_FetchFresh(benchmark::State& state)
{
    for (auto _ : state) {
        VdirScanner scanner;
        auto scan = scanner.scan(folder().path());
        if (!scan || scan->items.size() != itemCount)
            state.SkipWithError("wrong item count");
        benchmark::DoNotOptimize(scan);
    }
    state.SetItemsProcessed(state.iterations() * itemCount);
}
BENCHMARK(BM_FetchFresh)->Unit(benchmark::kMillisecond);

static void BM_FetchUnchanged(benchmark::State& state)
{
    VdirScanner scanner;
    scanner.scan(folder().path());
    for (auto _ : state) {
        auto scan = scanner.scan(folder().path());
        if (!scan || scan->items.size() != itemCount)
            state.SkipWithError("wrong item count");
        benchmark::DoNotOptimize(scan);
    }
    state.SetItemsProcessed(state.iterations() * itemCount);
}
BENCHMARK(BM_FetchUnchanged)->Unit(benchmark::kMillisecond);

// The whole round as the to-do list sees it: the request, the read on the queue and the reminders handed
// back on the main thread, with nothing changed since the last fetch.
static void BM_StoreFetchUnchanged(benchmark::State& state)
{
    std::string defaultsPath = folder().path() + "/.defaults.json";
    UserDefaults defaults(defaultsPath);
    defaults.setString(VdirReminderStore::folderKey, folder().path());
    VdirReminderStore store(defaults);
    auto list = store.defaultCalendarForNewReminders();
    auto fetchOnce = [&] {
        bool done = false;
        std::size_t count = 0;
        store.fetchReminders(store.predicateForReminders({ *list }), [&](auto reminders) {
            count = reminders ? reminders->size() : 0;
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return count;
    };
    fetchOnce();
    for (auto _ : state) {
        if (fetchOnce() != itemCount)
            state.SkipWithError("wrong item count");
    }
    state.SetItemsProcessed(state.iterations() * itemCount);
    std::remove(defaultsPath.c_str());
}
BENCHMARK(BM_StoreFetchUnchanged)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
