#pragma once

#include "platform/RunningApps.h"
#include "sessions/WorkWatch.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace workwatchtest {

// Running desktop applications made up by a test; may change while the watch queue asks.
class TestApps : public RunningApps {
public:
    std::vector<qint64> processIDs(const QString& bundleID) const override
    {
        std::lock_guard lock(m_mutex);
        auto it = m_running.find(bundleID.toStdString());
        if (it == m_running.end())
            return {};
        return { it->second };
    }
    void launch(const QString& bundleID, qint64 pid)
    {
        std::lock_guard lock(m_mutex);
        m_running[bundleID.toStdString()] = pid;
    }
    void quit(const QString& bundleID)
    {
        std::lock_guard lock(m_mutex);
        m_running.erase(bundleID.toStdString());
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, qint64> m_running;
};

// A fixed wall time for every test; log files get modification times relative to it.
inline constexpr double now = 1'800'000'000.0;

inline void setModified(const std::string& path, double when)
{
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(when);
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>((when - static_cast<double>(times[0].tv_sec)) * 1e9);
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A home folder of its own, running desktop applications and agent switches made up by the test, and
// the watcher's log lines collected.
class WorkWatchTest : public testing::Test {
protected:
    WorkWatch::Services services()
    {
        WorkWatch::Services s {};
        s.apps = &apps;
        s.agentOn = [this](AgentID agent) {
            std::lock_guard lock(offMutex);
            return !off.contains(agent);
        };
        s.home = [this] { return home.path(); };
        s.claudeDir = [this] { return home.path() + "/.claude"; };
        s.log = [this](const std::string& line) { logLines.push_back(line); };
        return s;
    }

    WorkWatch& watch()
    {
        if (!m_watch)
            m_watch = std::make_unique<WorkWatch>(services());
        return *m_watch;
    }

    // Writes `content` at `relative` below the home folder, changed `age` seconds before `now`.
    std::string writeLog(const std::string& relative, const std::string& content, double age)
    {
        home.write(relative, content);
        std::string path = home.file(relative);
        setModified(path, now - age);
        return path;
    }

    void switchOff(AgentID agent)
    {
        std::lock_guard lock(offMutex);
        off.insert(agent);
    }

    testsupport::TempDir home;
    TestApps apps;
    std::mutex offMutex;
    std::set<AgentID> off;
    std::vector<std::string> logLines;

private:
    std::unique_ptr<WorkWatch> m_watch;
};

// The ids and states of rows, "id:state", in order.
inline std::vector<std::string> summary(const std::vector<AgentSession>& rows)
{
    std::vector<std::string> out;
    for (const auto& row : rows)
        out.push_back(row.id + ":" + std::string(text(row.state)));
    return out;
}

}
