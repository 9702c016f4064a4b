#pragma once

#include "devtools/SessionGeometry.h"
#include "foundation/ChatApp.h"
#include "widgets/WidgetContext.h"

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

class IslandController;
class SettingsController;

// What the geometry report reads outside the island: the settings window, the login item, the sound
// centre, the music centre, the chat apps, the desktop pet and the cat widget. The defaults are the
// report's substitutes for a source that is absent; the program's own answer from its services.
class GeometryReportSources {
public:
    virtual ~GeometryReportSources() = default;
    virtual SettingsController* settingsController() { return nullptr; }
    // The login item's status as its raw value: not registered 0, enabled 1, requires approval 2,
    // not found 3.
    virtual int loginStatus() { return 0; }
    // The "sound" line's value.
    virtual std::string sound() { return "enabled:0,volume:0.00,quiet:0,locked:0,last:"; }
    virtual SessionGeometry::MusicFacts music() { return {}; }
    virtual WeChatStatus chatStatus(ChatApp) { return { WeChatStatus::State::notInstalled, 0, {} }; }
    virtual bool chatSimulated(ChatApp) { return false; }
    virtual QString chatVersion(ChatApp) { return {}; }
    // The whole "pet=" line.
    virtual QString petLine() { return QStringLiteral("pet=on:0,shown:0,size:medium,ct:0"); }
    virtual bool catWidgetLive() { return false; }
    virtual bool catWidgetFollowing() { return false; }
    virtual QStringList catWidgetReason() { return {}; }
    // Row facts and the wall clock for the session lines.
    virtual SessionGeometry::Sources sessionSources() { return {}; }
};

// The developer-mode report of where the island and everything in it sit, and a few lines of state:
// "selftest/geometry.txt" in the developer folder, rewritten whole on every publication. Points are in
// the self-test pointer commands' convention: x from the desktop's left edge, y from the top of the
// island's screen.
namespace GeometryReport {

std::vector<std::string> lines(IslandController& c, GeometryReportSources& sources);
// The lines joined by line feeds, without one after the last.
std::string text(IslandController& c, GeometryReportSources& sources);
// Writes the report atomically into `folder` (made 0700); a failure leaves the last report.
void publish(IslandController& c, GeometryReportSources& sources, const std::string& folder);

// A view point of the island in the report's convention, "X,Y".
std::string screenPoint(const IslandController& c, PointF viewPoint);
// The textual form of the enumerations the report writes.
std::string text(const WeChatStatus& status);

}
