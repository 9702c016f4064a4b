#include "settings/HookStatus.h"

#include "foundation/L10n.h"
#include "hook/HookConfig.h"
#include "platform/FileIdentity.h"
#include "records/AgentFolders.h"
#include "records/ExecutableFile.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"
#include "records/Utf8.h"
#include "records/WallClock.h"

#include <algorithm>
#include <sys/stat.h>
#include <vector>

namespace {

bool exists(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0;
}

QString missingProgramText()
{
    return L(QStringLiteral("钩子程序不见了，点下面的「安装」就能修好"));
}

// The events all run one installed program, so any entry tells whether it is still there.
bool firstCommandRuns(const std::map<std::string, std::string>& events)
{
    return isExecutableFile(events.begin()->second);
}

// What a hooks file says, as far as the readers look.
struct Reading {
    bool readable = false;
    bool recognised = false; // UTF-8 that names the hook program somewhere
    std::map<std::string, std::string> events;
};

// The readers run every second and a large settings file takes most of a millisecond to parse, so
// the last reading of each file is kept while its identity stays the same. A file changed within the
// last two seconds is read again every time: file times are only as fine as the kernel's clock tick,
// and a second write of the same size inside one tick would otherwise go unseen.
Reading readSettings(const std::string& path)
{
    struct Kept {
        std::string path;
        FileIdentity identity;
        Reading reading;
    };
    thread_local std::vector<Kept> kept;

    struct stat st { };
    std::optional<FileIdentity> identity;
    if (::stat(path.c_str(), &st) == 0) {
        identity = FileIdentity { st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim };
        auto newest = std::max(static_cast<double>(st.st_mtim.tv_sec), static_cast<double>(st.st_ctim.tv_sec)) + 1;
        if (wallNow() - newest < 2)
            identity.reset();
    }
    auto it = std::find_if(kept.begin(), kept.end(), [&](const Kept& k) { return k.path == path; });
    if (identity && it != kept.end() && it->identity == *identity)
        return it->reading;

    Reading reading;
    if (auto bytes = readWholeFile(path)) {
        reading.readable = true;
        reading.recognised = utf8::isValid(*bytes) && bytes->find(hookProgramName) != std::string::npos;
        reading.events = hookEvents(*bytes);
    }
    if (it != kept.end())
        kept.erase(it);
    if (identity)
        kept.push_back({ path, *identity, reading });
    return reading;
}

}

std::string hookFile()
{
    return SessionPaths::home() + "/.grok/hooks/brightmoor.json";
}

HookStatus readHookStatus()
{
    if (!exists(SessionPaths::home() + "/.grok"))
        return HookStatus::noAgent();
    Reading file = readSettings(hookFile());
    if (!file.readable)
        return HookStatus::notInstalled();
    if (!file.recognised)
        return HookStatus::broken(L(QStringLiteral("钩子文件内容不认识")));
    const auto& events = file.events;
    if (events.empty() || !firstCommandRuns(events))
        return HookStatus::broken(missingProgramText());
    return HookStatus::installed();
}

HookStatus readClaudeHookStatus(const std::function<bool()>& commandFound)
{
    std::string folder = AgentFolders::claudeConfigDir();
    if (!exists(folder))
        return commandFound && commandFound() ? HookStatus::notInstalled() : HookStatus::noAgent();
    Reading file = readSettings(folder + "/settings.json");
    if (!file.readable)
        return HookStatus::notInstalled();
    const auto& events = file.events;
    if (events.empty())
        return HookStatus::notInstalled();
    if (!firstCommandRuns(events))
        return HookStatus::broken(missingProgramText());
    for (const char* event : claudeHookEvents) {
        if (!events.contains(event))
            return HookStatus::broken(L(QStringLiteral("有的事件没接上，点「重新安装」就能修好")));
    }
    return HookStatus::installed();
}
