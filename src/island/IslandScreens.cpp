#include "island/IslandScreens.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

RectF rectOf(const QRect& r)
{
    return { double(r.x()), double(r.y()), double(r.width()), double(r.height()) };
}

ScreenInfo describe(QScreen* screen)
{
    ScreenInfo info;
    info.screen = screen;
    info.name = RuntimePrefs::displayID(screen);
    info.visibleFrame = rectOf(screen->availableGeometry());
    RectF frame = rectOf(screen->geometry());
    // The frame's top moves down to the work area's top; the bottom stays where it is.
    double top = std::max(frame.y, info.visibleFrame.y);
    frame.height = frame.y + frame.height - top;
    frame.y = top;
    info.frame = frame;
    info.scale = screen->devicePixelRatio();
    return info;
}

class QtScreenSource final : public ScreenSource {
public:
    std::vector<ScreenInfo> screens() const override
    {
        std::vector<ScreenInfo> out;
        if (!qGuiApp)
            return out;
        QScreen* primary = QGuiApplication::primaryScreen();
        if (primary)
            out.push_back(describe(primary));
        for (QScreen* screen : QGuiApplication::screens()) {
            if (screen != primary)
                out.push_back(describe(screen));
        }
        return out;
    }
};

} // namespace

std::shared_ptr<ScreenSource> ScreenSource::system()
{
    return std::make_shared<QtScreenSource>();
}

namespace IslandScreens {

bool isBuiltIn(const QString& connector)
{
    for (const char* prefix : { "eDP", "LVDS", "DSI" }) {
        if (connector.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

std::optional<NotchScreen> findBuiltinNotch(const ScreenSource&)
{
    return std::nullopt;
}

NotchScreen islandScreen(const ScreenInfo& screen, const ScreenSource& source)
{
    if (std::optional<NotchScreen> real = findBuiltinNotch(source); real && real->displayID == screen.name)
        return *real;
    // In y-down coordinates the band above the visible frame is the visible frame's top minus the
    // frame's top.
    const RectF& frame = screen.frame;
    double band = screen.visibleFrame.minY() - frame.minY();
    double h = (band >= 20 && band < 80) ? band : defaultNotchHeight;
    NotchScreen notch;
    notch.screen = screen.screen;
    notch.frame = frame;
    notch.holeScreen = { frame.midX() - notchWidth / 2, frame.minY(), notchWidth, h };
    notch.safeTop = h;
    notch.menuBar = h;
    notch.scale = screen.scale;
    notch.isVirtual = true;
    notch.displayID = screen.name;
    return notch;
}

std::vector<ScreenInfo> separateMonitors(const std::vector<ScreenInfo>& screens)
{
    auto holds = [](const RectF& outer, const RectF& inner) {
        return outer.minX() <= inner.minX() && outer.minY() <= inner.minY() && inner.maxX() <= outer.maxX()
            && inner.maxY() <= outer.maxY();
    };
    std::vector<ScreenInfo> out;
    for (size_t i = 0; i < screens.size(); ++i) {
        const RectF& frame = screens[i].frame;
        bool covers = false;
        for (size_t j = 0; j < screens.size() && !covers; ++j) {
            if (j == i)
                continue;
            const RectF& other = screens[j].frame;
            const bool same = frame == other;
            // Of one frame the earlier stays; a larger frame over another is an aggregate, not a monitor.
            covers = same ? j < i : holds(frame, other);
        }
        if (!covers)
            out.push_back(screens[i]);
    }
    return out;
}

std::vector<NotchScreen> selectedIslandScreens(const ScreenSource& source, RuntimePrefs::Display policy)
{
    std::vector<ScreenInfo> screens = source.screens();
    std::vector<NotchScreen> out;
    switch (policy) {
    case RuntimePrefs::Display::automatic:
        if (std::optional<NotchScreen> real = findBuiltinNotch(source))
            out.push_back(*real);
        else if (!screens.empty())
            out.push_back(islandScreen(screens.front(), source));
        break;
    case RuntimePrefs::Display::builtIn:
        for (const ScreenInfo& screen : screens) {
            if (isBuiltIn(screen.name))
                out.push_back(islandScreen(screen, source));
        }
        break;
    case RuntimePrefs::Display::main:
        if (!screens.empty())
            out.push_back(islandScreen(screens.front(), source));
        break;
    case RuntimePrefs::Display::all:
        for (const ScreenInfo& screen : separateMonitors(screens))
            out.push_back(islandScreen(screen, source));
        break;
    }
    return out;
}

}
