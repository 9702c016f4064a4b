#include "settings/SettingsModel.h"

#include "foundation/L10n.h"
#include "island/CompactDisplay.h"
#include "island/CompactStyle.h"
#include "platform/LoginItemStatus.h"
#include "quota/ClaudeBridge.h"
#include "quota/ProviderDetector.h"
#include "records/MonotonicClock.h"
#include "settings/IslandSettingsLink.h"
#include "widgets/LayoutStore.h"
#include "widgets/chat/WeChatWatcher.h"

SettingsModel::Services SettingsModel::Services::standard(IslandController* island)
{
    Services s;
    s.prefs = &Prefs::shared();
    s.island = IslandSettingsLink::make(island);
    s.hookStatus = [] { return readHookStatus(); };
    s.claudeHookStatus = [] { return readClaudeHookStatus(); };
    s.login = &LoginItemStatus::shared();
    s.localizationRevision = [] { return L10n::revision(); };
    s.installs = [] { return ProviderDetector::shared().all(); };
    s.claudeBridgeInstalled = [] { return ClaudeBridge::installed(); };
    s.claudeOtherStatusLine = [] { return ClaudeBridge::otherStatusLine(); };
    s.chatStatus = [](ChatApp app) {
        const WeChatWatcher& watcher = WeChatWatcher::shared();
        ChatStatus status;
        auto found = watcher.install().find(app);
        if (found != watcher.install().end() && !found->second.web)
            status.nativeVersion = found->second.version;
        status.statusLine = watcher.statusLine(app);
        return status;
    };
    s.uptime = [] { return monotonicNow(); };
    s.savedLayout = [] { return LayoutStore::load(); };
    s.setCompactPreviewVisible = [](bool visible) {
        CompactDisplay::setPreviewVisible(visible);
        CompactDisplay::updateConsumers();
    };
    s.compactSignature = [] { return CompactPrefs::signature(); };
    s.compactRevision = [] { return CompactDisplay::revision(); };
    return s;
}

void SettingsModel::setIsland(IslandController* island)
{
    setIsland(IslandSettingsLink::make(island));
}
