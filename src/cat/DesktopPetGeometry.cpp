/*
 * Works out in plain arithmetic where the pet's panel goes on a screen and which part of it takes
 * the mouse. restoredFrame picks a screen through targetScreen and turns a stored offset into a
 * frame, and remember does the reverse when a place is recorded. Both pass the frame through
 * clampInto, so a place from the file and one from a drag obey the same limits. No state is kept
 * between calls.
 */
#include "cat/DesktopPetGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

// Far beyond any screen; keeps every sum and the log's whole numbers finite and in range.
constexpr double coordinateLimit = 1e9;

double bounded(double v)
{
    // The finite test comes first because clamp alone would let a NaN through.
    return std::isfinite(v) ? std::clamp(v, -coordinateLimit, coordinateLimit) : 0;
}

}

namespace DesktopPetGeometry {

SizeF panelSize(double h)
{
    return { 1.64 * h, 1.32 * h };
}

PointF rootPosition(double h)
{
    return { 0.82 * h, 0.7 * h };
}

RectF catRect(double h)
{
    const double k = h / 100;
    const PointF p = rootPosition(h);
    const RectF box { p.x - 0.7 * h + 4 * k, p.y - 0.5 * h - k, 92 * k, 93.5 * k };
    // The margins are fixed points and don't scale with h: at h = 100 the box at (16, 19), 92 ×
    // 93.5, becomes (12, 17), 100 × 97.5.
    return { box.x - 4, box.y - 2, box.width + 8, box.height + 4 };
}

RectF clampInto(const RectF& frame, const RectF& visible)
{
    // The far edge is applied last, so it wins when the frame is larger than the area: 120 wide in
    // 0 to 100 gives x = -20.
    double x = std::min(std::max(bounded(frame.x), visible.minX()), visible.maxX() - frame.width);
    double y = std::min(std::max(bounded(frame.y), visible.minY()), visible.maxY() - frame.height);
    return { x, y, frame.width, frame.height };
}

std::optional<PetScreen> targetScreen(
    const DesktopPetFile& file, const std::vector<PetScreen>& screens, std::optional<std::size_t> main)
{
    if (screens.empty())
        return std::nullopt;
    if (file.lastScreen) {
        for (const PetScreen& screen : screens) {
            if (screen.id == *file.lastScreen)
                return screen;
        }
    }
    if (main && *main < screens.size())
        return screens[*main];
    return screens.front();
}

std::optional<RectF> restoredFrame(
    const DesktopPetFile& file, const std::vector<PetScreen>& screens, std::optional<std::size_t> main, SizeF panel)
{
    std::optional<PetScreen> screen = targetScreen(file, screens, main);
    if (!screen)
        return std::nullopt;
    RectF frame { screen->visible.maxX() - panel.width - 48, screen->visible.minY() + 48, panel.width, panel.height };
    if (auto stored = file.positions.find(screen->id); stored != file.positions.end())
        frame = { screen->frame.minX() + bounded(stored->second[0]), screen->frame.minY() + bounded(stored->second[1]),
            panel.width, panel.height };
    return clampInto(frame, screen->visible);
}

Remembered remember(const DesktopPetFile& file, const PetScreen& screen, const RectF& panelFrame)
{
    Remembered out { clampInto(panelFrame, screen.visible), file, {} };
    const double x = out.frame.x;
    const double y = out.frame.y;
    out.logLine = QStringLiteral("pet remember ") + screen.id + u' ' + QString::number(std::llround(bounded(x))) + u','
        + QString::number(std::llround(bounded(y)));
    // Offsets count from the full frame, the same origin restoredFrame adds back: x 2000 on a
    // screen starting at 1920 is stored as 80.
    out.file.positions[screen.id] = { x - screen.frame.minX(), y - screen.frame.minY() };
    out.file.lastScreen = screen.id;
    return out;
}

RectF resized(const RectF& frame, SizeF size, const std::optional<RectF>& visible)
{
    // A frame at x 100 and 200 wide, resized to 100 wide, starts at 150.
    RectF next { frame.midX() - size.width / 2, frame.minY(), size.width, size.height };
    return visible ? clampInto(next, *visible) : next;
}

}
