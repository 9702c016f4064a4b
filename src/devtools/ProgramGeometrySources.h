#pragma once

#include "devtools/GeometryReport.h"

#include <memory>

class SettingsWindowLink;
class TerminalHosting;

// The geometry report's sources in the running program: the settings window behind the islands' link,
// the shared login item, sound centre, screen state, music centre, chat watcher, desktop pet and cat
// widget centre.
class ProgramGeometrySources final : public GeometryReportSources {
public:
    ProgramGeometrySources(std::shared_ptr<SettingsWindowLink> settings, std::shared_ptr<const TerminalHosting> hosts);

    SettingsController* settingsController() override;
    int loginStatus() override;
    std::string sound() override;
    SessionGeometry::MusicFacts music() override;
    WeChatStatus chatStatus(ChatApp app) override;
    bool chatSimulated(ChatApp app) override;
    QString chatVersion(ChatApp app) override;
    QString petLine() override;
    bool catWidgetLive() override;
    bool catWidgetFollowing() override;
    QStringList catWidgetReason() override;
    SessionGeometry::Sources sessionSources() override;

private:
    std::shared_ptr<SettingsWindowLink> m_settings;
    std::shared_ptr<const TerminalHosting> m_hosts;
};
