#include "devtools/ProgramGeometrySources.h"

#include "agents/TerminalHosting.h"
#include "cat/CatWidgetCenter.h"
#include "cat/DesktopPetWindow.h"
#include "devtools/GeometryText.h"
#include "foundation/SoundCenter.h"
#include "island/SettingsWindowLink.h"
#include "platform/LoginItemStatus.h"
#include "platform/ScreenState.h"
#include "records/SessionPaths.h"
#include "records/WallClock.h"
#include "sessions/GrokSessionLog.h"
#include "widgets/chat/WeChatWatcher.h"

ProgramGeometrySources::ProgramGeometrySources(
    std::shared_ptr<SettingsWindowLink> settings, std::shared_ptr<const TerminalHosting> hosts)
    : m_settings(std::move(settings))
    , m_hosts(std::move(hosts))
{
}

SettingsController* ProgramGeometrySources::settingsController()
{
    return m_settings ? m_settings->controller() : nullptr;
}

int ProgramGeometrySources::loginStatus()
{
    // Returns at once; the report writes the value read last.
    LoginItemStatus& status = LoginItemStatus::shared();
    status.refresh(false);
    return static_cast<int>(status.value());
}

std::string ProgramGeometrySources::sound()
{
    SoundCenter& sound = SoundCenter::shared();
    const ScreenState& screen = ScreenState::shared();
    const bool locked = screen.locked() || screen.asleep() || screen.simulatedLock();
    return std::string("enabled:") + GeometryText::flag(sound.enabled()) + ",volume:"
        + GeometryText::fixed(sound.volume(), 2) + ",quiet:" + GeometryText::flag(sound.quietHours())
        + ",locked:" + GeometryText::flag(locked) + ",last:" + GeometryText::flat(sound.lastResult());
}

SessionGeometry::MusicFacts ProgramGeometrySources::music()
{
    return SessionGeometry::programMusic();
}

WeChatStatus ProgramGeometrySources::chatStatus(ChatApp app)
{
    return WeChatWatcher::shared().statusOf(app);
}

bool ProgramGeometrySources::chatSimulated(ChatApp app)
{
    return WeChatWatcher::shared().isSimulated(app);
}

QString ProgramGeometrySources::chatVersion(ChatApp app)
{
    return WeChatWatcher::shared().versionText(app);
}

QString ProgramGeometrySources::petLine()
{
    return desktopPetShared().debugLine();
}

bool ProgramGeometrySources::catWidgetLive()
{
    return CatWidgetCenter::shared().liveShown();
}

bool ProgramGeometrySources::catWidgetFollowing()
{
    // The widget's live cat follows the pointer while it is shown and its setting asks for it.
    CatWidgetCenter& center = CatWidgetCenter::shared();
    return center.liveShown() && center.file().follow;
}

QStringList ProgramGeometrySources::catWidgetReason()
{
    return CatWidgetCenter::shared().reasonParts();
}

SessionGeometry::Sources ProgramGeometrySources::sessionSources()
{
    SessionGeometry::Sources sources;
    sources.facts.hosts = m_hosts.get();
    sources.facts.grokActivity = [](const std::string& id) { return GrokSessionLog::shared().cachedActivity(id); };
    sources.facts.home = SessionPaths::home();
    sources.wallNow = wallNow;
    return sources;
}
