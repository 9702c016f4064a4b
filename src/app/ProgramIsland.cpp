#include "app/ProgramIsland.h"

#include "agents/BridgeHosting.h"
#include "agents/SessionArea.h"
#include "agents/TerminalBridge.h"
#include "agents/TerminalHost.h"
#include "island/IslandCat.h"
#include "agents/TerminalList.h"
#include "agents/TerminalsWidget.h"
#include "island/WidgetFamilies.h"
#include "quota/ResetWidget.h"
#include "quota/TokenUseWidget.h"
#include "quota/UsageWidget.h"
#include "widgets/notes/NotesWidget.h"
#include "widgets/pomodoro/PomodoroWidget.h"
#include "widgets/todo/TodoWidget.h"
#include "widgets/weather/WeatherWidget.h"
#include "settings/kit/Brand.h"
#include "shelf/FileShelfPanel.h"
#include "shelf/FileShelfPanelContent.h"

namespace {

// The program's services with the real terminal bridge, made before the island asks for it so the
// session rows can be built around it.
class ProgramServices final : public IslandServiceFactory {
public:
    std::shared_ptr<TerminalBridgeService> bridge = std::make_shared<TerminalBridge>();
    std::shared_ptr<TerminalBridgeService> makeBridge() override { return bridge; }
};

} // namespace

namespace ProgramIsland {

void installWidgetFamilies()
{
    ::installWidgetFamilies();
    // The session rows and the approval card live in the terminals widget of the agents' code.
    TerminalsWidget::install();
    NotesWidget::install();
    PomodoroWidget::install();
    TodoWidget::install();
    WeatherWidget::install();
    UsageWidget::install();
    ResetWidget::install();
    TokenUseWidget::install();
    FileShelfPanel::setContentFactory([](FileShelfRuntime& runtime, QWidget* parent) -> QWidget* {
        FileShelfPanelContent::Style style { Brand::orange(), TextStyle::headline(), TextStyle::callout(), TextStyle::caption() };
        return new FileShelfPanelContent(runtime, *runtime.environment().store, *runtime.environment().prefs, style,
            FileShelfRowDragView::Environment::standard(), parent);
    });
}

IslandController::Environment environment(IslandController* primary)
{
    IslandController::Environment env = IslandController::Environment::standard();
    std::shared_ptr<TerminalBridgeService> bridge;
    if (primary) {
        bridge = primary->services().bridge;
    } else {
        auto services = std::make_shared<ProgramServices>();
        bridge = services->bridge;
        env.services = services;
    }
    env.terminalWindows = TerminalList::system();
    env.parts.sessions =
        std::make_shared<SessionArea>(std::make_shared<BridgeHosting>(bridge), SessionArea::Environment::standard());
    // The cat's reason lines name the terminal that hosts a running session.
    env.parts.cat = std::make_shared<IslandCat>(
        IslandCatSources::program([](const HostInfo& host) { return TerminalHost::name(host); }));
    return env;
}

}
