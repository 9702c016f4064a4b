#include "settings/HookStatus.h"

#include "foundation/L10n.h"
#include "hook/HookConfig.h"
#include "records/AgentFolders.h"
#include "records/ExecutableFile.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"
#include "records/Utf8.h"

#include <sys/stat.h>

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

}

std::string hookFile()
{
    return SessionPaths::home() + "/.grok/hooks/brightmoor.json";
}

HookStatus readHookStatus()
{
    if (!exists(SessionPaths::home() + "/.grok"))
        return HookStatus::noAgent();
    auto bytes = readWholeFile(hookFile());
    if (!bytes)
        return HookStatus::notInstalled();
    if (!utf8::isValid(*bytes) || bytes->find(hookProgramName) == std::string::npos)
        return HookStatus::broken(L(QStringLiteral("钩子文件内容不认识")));
    auto events = hookEvents(*bytes);
    if (events.empty() || !firstCommandRuns(events))
        return HookStatus::broken(missingProgramText());
    return HookStatus::installed();
}

HookStatus readClaudeHookStatus()
{
    std::string folder = AgentFolders::claudeConfigDir();
    if (!exists(folder))
        return HookStatus::noAgent();
    auto bytes = readWholeFile(folder + "/settings.json");
    if (!bytes)
        return HookStatus::notInstalled();
    auto events = hookEvents(*bytes);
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
