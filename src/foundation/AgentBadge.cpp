#include "foundation/AgentBadge.h"

#include "foundation/AgentID.h"
#include "foundation/AgentKind.h"
#include "foundation/DrawOpacity.h"
#include "foundation/ImageDrawing.h"
#include "foundation/Palette.h"
#include "platform/Surface.h"
#include "platform/ViewPath.h"

#include <cmath>

namespace {

void drawRing(Surface& surface, const RectF& rect, double alpha, double breath)
{
    // The ring and its glow are drawn once per step of the breath and kept: a translucent stroke and a
    // blur every frame cost far more than drawing the kept image.
    QString key = QStringLiteral("agent ring %1 %2").arg(DS::running().name(QColor::HexArgb)).arg(breath);
    surface.drawCached(key, rect.insetBy(-2.5, -2.5), 12, alpha, [&](Surface& s, double a) {
        QPainterPath ring = ellipsePath(rect.insetBy(-2.5, -2.5));
        Stroke stroke { replacedAlpha(DS::running(), (0.55 * breath + 0.45) * a), 1.6 };
        double glow = 0.8 * a * breath;
        s.save();
        if (glow > 0)
            s.setShadow(Shadow { replacedAlpha(DS::running(), glow), 6, { 0, 0 } });
        s.strokePath(ring, stroke);
        s.restore();
    });
}

}

void drawAgentBadge(
    Surface& surface, const QString& agent, const RectF& rect, double alpha, BadgeActivity activity, double breath)
{
    if (!(alpha > DrawCutoff::image))
        return;
    if (activity == BadgeActivity::running) {
        // The breath moves in 32 steps, too fine to see, so the ring's blurred glow comes from the
        // surface's cache instead of being blurred again every frame.
        double stepped = std::round((std::isnan(breath) ? 0.0 : std::clamp(breath, 0.0, 1.0)) * 32) / 32;
        drawRing(surface, rect, alpha, stepped);
    }

    const QString name = agent.toLower();
    std::optional<AgentID> id = AgentIDs::fromRawValue(name);
    if (id) {
        QImage icon = AgentIDs::icon(*id);
        if (!icon.isNull()) {
            // The icon's own artwork has a margin; drawn a little larger it matches the discs.
            drawAppIcon(surface, icon, rect.insetBy(-0.09 * rect.width, -0.09 * rect.height), alpha, IconShadow::none);
            return;
        }
    }
    QColor disc = id ? AgentIDs::brand(*id) : QColor::fromRgbF(0.22, 0.22, 0.22);
    surface.fillPath(ellipsePath(rect), replacedAlpha(disc, alpha));
    QString symbol = AgentKinds::symbol(AgentKinds::fromRawValue(name).value_or(AgentKind::terminal));
    drawSymbol(
        surface, symbol, rect.insetBy(0.24 * rect.width, 0.24 * rect.height), Qt::white, alpha, FontWeight::semibold);
}
