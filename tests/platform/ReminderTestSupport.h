#pragma once

#include "platform/UserDefaults.h"
#include "platform/reminders/VdirReminderStore.h"
#include "support/TempDir.h"
#include "support/Tools.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace remindertest {

inline bool spinUntil(const std::function<bool()>& done, int milliseconds = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// The local zone for the test's lifetime.
class ZonePin {
public:
    explicit ZonePin(const char* zone)
        : m_guard("TZ", std::string(zone))
    {
        tzset();
    }
    ~ZonePin() { tzset(); }

private:
    testsupport::EnvGuard m_guard;
};

// A reminders folder in a temporary home, with its own user defaults.
struct VdirFolder {
    testsupport::TempDir home;
    std::string folder = home.file("calendars/reminders");
    UserDefaults defaults { home.file("defaults.json") };
    std::unique_ptr<VdirReminderStore> store;

    explicit VdirFolder(bool create = true, VdirReminderStore::Options options = {})
    {
        defaults.setString(VdirReminderStore::folderKey, folder);
        if (create)
            std::filesystem::create_directories(folder);
        store = std::make_unique<VdirReminderStore>(defaults, std::move(options));
    }

    std::string path(const std::string& name) const { return folder + "/" + name; }
    void write(const std::string& name, const std::string& bytes) const
    {
        home.write("calendars/reminders/" + name, bytes);
    }
    std::optional<std::string> read(const std::string& name) const { return testsupport::readFile(path(name)); }

    std::optional<std::vector<ReminderRef>> fetch()
    {
        bool done = false;
        std::optional<std::vector<ReminderRef>> result;
        auto list = store->defaultCalendarForNewReminders();
        store->fetchReminders(
            store->predicateForReminders(list ? std::vector<ReminderList> { *list } : std::vector<ReminderList> {}),
            [&](std::optional<std::vector<ReminderRef>> reminders) {
                result = std::move(reminders);
                done = true;
            });
        spinUntil([&] { return done; });
        return result;
    }

    ReminderRef fetchOne(const std::string& identifier)
    {
        for (const ReminderRef& reminder : fetch().value_or(std::vector<ReminderRef> {})) {
            if (reminder->calendarItemIdentifier() == identifier)
                return reminder;
        }
        return nullptr;
    }
};

// A minimal to-do file around `body` (the to-do's own lines), with the line ending given.
inline std::string todoFile(const std::string& body, const std::string& eol = "\r\n")
{
    std::string out
        = "BEGIN:VCALENDAR" + eol + "VERSION:2.0" + eol + "PRODID:-//test//test//EN" + eol + "BEGIN:VTODO" + eol;
    std::size_t start = 0;
    while (start < body.size()) {
        std::size_t end = body.find('\n', start);
        if (end == std::string::npos)
            end = body.size();
        out += body.substr(start, end - start) + eol;
        start = end + 1;
    }
    return out + "END:VTODO" + eol + "END:VCALENDAR" + eol;
}

// todoman reading and writing our folder, with its configuration and cache in the test's own folders.
class Todoman {
public:
    explicit Todoman(const VdirFolder& vdir)
        : m_vdir(vdir)
    {
        std::string calendars = std::filesystem::path(vdir.folder).parent_path().string();
        vdir.home.write("config/todoman/config.py",
            "path = \"" + calendars
                + "/*\"\n"
                  "date_format = \"%Y-%m-%d\"\n"
                  "time_format = \"%H:%M\"\n"
                  "default_list = \"reminders\"\n"
                  "cache_path = \""
                + vdir.home.file("cache/todoman.sqlite3") + "\"\n");
    }

    testsupport::ToolRun run(std::vector<std::string> arguments) const
    {
        arguments.insert(arguments.begin(), "todoman");
        return testsupport::runTool(arguments,
            { { "XDG_CONFIG_HOME", m_vdir.home.file("config") }, { "XDG_CACHE_HOME", m_vdir.home.file("cache") },
                { "TZ", "Europe/Berlin" } });
    }

    nlohmann::json list() const
    {
        testsupport::ToolRun listed = run({ "--porcelain", "list", "--status", "ANY" });
        EXPECT_EQ(listed.exitCode, 0);
        return nlohmann::json::parse(listed.output, nullptr, false);
    }

private:
    const VdirFolder& m_vdir;
};

}
