/*
 * Opens the settings window by driving a SettingsSurface, which holds the page, the model and the
 * window itself. show() settles the page and the model first, makes the window once, places it
 * only if it was hidden, then brings it forward and logs the page on the island if there is one.
 * The saved frame is only read here, and text that does not parse counts as no frame.
 */
#include "app/SettingsController.h"

#include "island/IslandController.h"
#include "island/IslandScreens.h"
#include "platform/UserDefaults.h"

#include <QStringList>
#include <cmath>
#include <array>

SettingsController::SettingsController(
    std::unique_ptr<SettingsSurface> surface, UserDefaults& defaults, std::shared_ptr<ScreenSource> screens, QObject* parent)
    : QObject(parent)
    , m_surface(std::move(surface))
    , m_defaults(defaults)
    , m_screens(std::move(screens))
{
}

SettingsController::~SettingsController() = default;

void SettingsController::setIsland(IslandController* island)
{
    // The guarded pointer turns null when the island is destroyed, which show() relies on before
    // logging.
    m_island = island;
    m_surface->setIsland(island);
}

IslandController* SettingsController::island() const
{
    return m_island.data();
}

QString SettingsController::rawValue(SettingsPane pane)
{
    // Looked up by the enumerator's number, so the order here has to follow SettingsPane; a number
    // past the end gives an empty string.
    static const std::array<const char*, 25> names = { "home", "island", "compact", "activity", "fileShelf",
        "appearance", "cat", "widgets", "music", "system", "weather", "pomodoro", "notes", "todo", "stickies",
        "launcher", "shortcuts", "photos", "mirror", "catWidget", "stats", "providers", "terminal", "sound",
        "general" };
    size_t index = static_cast<size_t>(pane);
    return index < names.size() ? QString::fromLatin1(names[index]) : QString();
}

std::optional<QRect> SettingsController::parseFrame(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return std::nullopt;
    std::array<int, 4> v {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        double d = parts[i].toDouble(&ok);
        // The bound comes before rounding so that the result fits an int; it also limits negative
        // positions, which are otherwise accepted.
        if (!ok || !std::isfinite(d) || std::fabs(d) > 1e6)
            return std::nullopt;
        v[size_t(i)] = int(std::lround(d));
    }
    // Checked after rounding: a width of 0.4 has become 0 and is refused.
    if (v[2] <= 0 || v[3] <= 0)
        return std::nullopt;
    return QRect(v[0], v[1], v[2], v[3]);
}

void SettingsController::show(std::optional<SettingsPane> pane)
{
    // 1–2.
    if (pane) {
        // Read before the selection changes, since afterwards the surface would report the new
        // page.
        std::optional<SettingsPane> previous = m_surface->pane();
        m_surface->selectPane(*pane, previous);
    }
    m_surface->refresh();

    // 3. Activation policy and a main menu have no counterpart here: the window is an ordinary one.
    if (!m_windowMade) {
        m_surface->makeWindow();
        m_windowMade = true;
    }

    // 5. A hidden window comes back where it was saved, when that place still lies on a screen.
    if (!m_surface->windowVisible()) {
        std::optional<QRect> saved;
        if (std::optional<std::string> text = m_defaults.string(frameKey))
            saved = parseFrame(QString::fromStdString(*text));
        bool onScreen = false;
        if (saved) {
            // A sliver at a screen's edge does not count. A frame at x -770, 800 wide, shows 30
            // pixels on a screen starting at 0, but its inset ends left of 0, so the window is
            // centred. A frame 80 or less in either direction has no valid inset and is centred
            // too.
            QRect inset = saved->adjusted(40, 40, -40, -40);
            for (const ScreenInfo& screen : m_screens->screens()) {
                QRect visible(int(screen.visibleFrame.x), int(screen.visibleFrame.y), int(screen.visibleFrame.width),
                    int(screen.visibleFrame.height));
                if (inset.isValid() && visible.intersects(inset)) {
                    onScreen = true;
                    break;
                }
            }
        }
        if (saved && onScreen)
            m_surface->setWindowFrame(*saved);
        else
            m_surface->centerWindow();
        // Set only when a hidden window is about to show; a window already open keeps its place
        // and gets no new intro.
        m_surface->setIntroPending(true);
    }

    // 6–7.
    m_surface->bringToFront();
    m_surface->updateWindowActivity();
    if (m_island) {
        std::optional<SettingsPane> shown = m_surface->pane();
        m_island->logInput(QStringLiteral("settings open pane=") + (shown ? rawValue(*shown) : QStringLiteral("-")));
    }
}
