#pragma once

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"
#include "sessions/AgentSwitch.h"
#include "sessions/SessionStore.h"
#include "support/TempDir.h"

#include <QObject>
#include <cmath>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

// A data folder of its own, a clock that only moves when told, the log watcher's rows as a plain list
// and the agent switches in a defaults file of their own.
class StoreFixture : public testing::Test {
protected:
    static constexpr double start = 1800000000;

    StoreFixture()
    {
        SessionStore::Environment env = SessionStore::Environment::standard();
        env.now = [this] { return now; };
        env.liveRows = [this](double at) {
            rowTimes.push_back(at);
            WatchedRows watched(rows);
            watched.interrupted = interrupted;
            return watched;
        };
        env.agentOn = [this](AgentID agent) { return AgentSwitch::isOn(agent, defaults); };
        env.promoOn = [this] { return promo; };
        env.log = [this](const QString& line) { logs.push_back(line.toStdString()); };
        environment = env;
    }

    SessionStore& store()
    {
        if (!m_store)
            m_store.emplace(environment);
        return *m_store;
    }

    // A pid no process can have: one above the kernel's largest.
public:
    static std::int32_t deadPid()
    {
        std::ifstream in("/proc/sys/kernel/pid_max");
        long max = 4194304;
        in >> max;
        return static_cast<std::int32_t>(max + 1);
    }

protected:
    static AgentSession session(const std::string& id, SessionState state = SessionState::running,
        double updated = start, const std::string& agent = "claude")
    {
        AgentSession s;
        s.id = id;
        s.agent = agent;
        s.pid = static_cast<std::int32_t>(::getpid());
        s.tty = "/dev/pts/3";
        s.cwd = "/home/u/project";
        s.state = state;
        s.updated = updated;
        return s;
    }

    static std::string sessionFile(const std::string& id) { return SessionPaths::file(SessionPaths::sessions(), id); }
    static std::string pendingFile(const std::string& id) { return SessionPaths::file(SessionPaths::pending(), id); }
    static std::string decisionFile(const std::string& id) { return SessionPaths::file(SessionPaths::decisions(), id); }
    static std::string noticeFile(const std::string& name) { return SessionStore::noticesFolder() + "/" + name; }

    static void write(const AgentSession& s) { writeJSON(s, sessionFile(s.id)); }

    static ApprovalRequest request(const std::string& id, double created)
    {
        ApprovalRequest r;
        r.id = id;
        r.session = "s-" + id;
        r.agent = "claude";
        r.tool = "Bash";
        r.kind = "shell";
        r.cwd = "/home/u/project";
        r.tty = "/dev/pts/3";
        r.pid = static_cast<std::int32_t>(::getpid());
        r.command = "make test";
        r.created = created;
        return r;
    }
    static void write(const ApprovalRequest& r) { writeJSON(r, pendingFile(r.id)); }

    static void writeBytes(const std::string& path, const std::string& bytes) { writeFileAtomically(path, bytes); }
    static bool exists(const std::string& path)
    {
        struct stat st { };
        return ::lstat(path.c_str(), &st) == 0;
    }
    static std::string bytes(const std::string& path) { return readWholeFile(path).value_or("<none>"); }
    static void setModified(const std::string& path, double time)
    {
        timespec t[2];
        t[0].tv_sec = static_cast<time_t>(std::floor(time));
        t[0].tv_nsec = static_cast<long>((time - std::floor(time)) * 1e9);
        t[1] = t[0];
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), t, AT_SYMLINK_NOFOLLOW), 0) << path;
    }
    static double modified(const std::string& path)
    {
        struct stat st { };
        ::stat(path.c_str(), &st);
        return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
    }

    std::vector<std::string> sessionIds()
    {
        std::vector<std::string> ids;
        for (const auto& s : store().sessions())
            ids.push_back(s.id);
        return ids;
    }
    std::vector<std::string> approvalIds()
    {
        std::vector<std::string> ids;
        for (const auto& r : store().approvals())
            ids.push_back(r.id);
        return ids;
    }

    void switchOff(AgentID agent) { AgentSwitch::set(agent, false, defaults, center); }

    testsupport::TempDir dir;
    testsupport::EnvGuard dataRoot { "TARNLIGHT_DATA_ROOT", dir.file("data") };
    UserDefaults defaults { dir.file("defaults.json") };
    NotificationCenter center;
    double now = start;
    bool promo = false;
    std::vector<AgentSession> rows;
    // The transcripts' interrupted turns, by session id.
    std::map<std::string, double> interrupted;
    std::vector<double> rowTimes;
    std::vector<std::string> logs;
    SessionStore::Environment environment;

private:
    std::optional<SessionStore> m_store;
};
