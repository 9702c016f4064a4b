#include "settings/SettingsFrame.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

QRect pixels(const RectF& r)
{
    return QRect(int(std::lround(r.x)), int(std::lround(r.y)), int(std::lround(r.width)), int(std::lround(r.height)));
}

long long overlap(const QRect& a, const QRect& b)
{
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : (long long)common.width() * common.height();
}

// One side: at least `minimum`, at most what the area has.
int side(int saved, int minimum, int area)
{
    return std::min(std::max(saved, minimum), area);
}

// The start of a span of `length` moved to lie within [start, start + areaLength).
int within(int value, int length, int start, int areaLength)
{
    return std::clamp(value, start, start + std::max(areaLength - length, 0));
}

}

namespace SettingsFrame {

std::string text(const QRect& frame, const std::optional<QRect>& screen)
{
    QString out = QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
    if (screen)
        out += QStringLiteral(" %1 %2 %3 %4").arg(screen->x()).arg(screen->y()).arg(screen->width()).arg(screen->height());
    return out.toStdString();
}

std::optional<Saved> parse(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4 && parts.size() != 8)
        return std::nullopt;
    std::array<int, 8> v {};
    for (int i = 0; i < int(parts.size()); ++i) {
        bool ok = false;
        double d = parts[i].toDouble(&ok);
        if (!ok || !std::isfinite(d) || std::fabs(d) > 1e6)
            return std::nullopt;
        v[size_t(i)] = int(std::lround(d));
    }
    Saved saved { QRect(v[0], v[1], v[2], v[3]), std::nullopt };
    if (v[2] <= 0 || v[3] <= 0)
        return std::nullopt;
    if (parts.size() == 8) {
        if (v[6] <= 0 || v[7] <= 0)
            return std::nullopt;
        saved.screen = QRect(v[4], v[5], v[6], v[7]);
    }
    return saved;
}

std::optional<QRect> screenUnder(const QRect& frame, const std::vector<ScreenInfo>& screens)
{
    std::optional<QRect> best;
    long long most = 0;
    for (const ScreenInfo& screen : screens) {
        // The whole screen counts for the overlap, a window over a panel lies on that screen too.
        const long long area = overlap(frame, pixels(screen.frame).united(pixels(screen.visibleFrame)));
        if (area > most) {
            most = area;
            best = pixels(screen.visibleFrame);
        }
    }
    return best;
}

QRect fit(const Saved& saved, const std::vector<ScreenInfo>& screens, QSize minimum)
{
    if (screens.empty())
        return saved.frame;
    const std::optional<QRect> under = screenUnder(saved.frame, screens);
    const QRect area = under ? *under : pixels(screens.front().visibleFrame);
    const int width = side(saved.frame.width(), minimum.width(), area.width());
    const int height = side(saved.frame.height(), minimum.height(), area.height());

    double centreX = area.x() + area.width() / 2.0;
    double centreY = area.y() + area.height() / 2.0;
    if (under) {
        const QRectF f(saved.frame);
        centreX = f.center().x();
        centreY = f.center().y();
        bool known = false;
        for (const ScreenInfo& screen : screens)
            known = known || (saved.screen && pixels(screen.visibleFrame) == *saved.screen);
        if (saved.screen && !known) {
            // The place on the old area, as a fraction of it, is the place on the new one.
            const QRectF old(*saved.screen);
            centreX = area.x() + (centreX - old.x()) / old.width() * area.width();
            centreY = area.y() + (centreY - old.y()) / old.height() * area.height();
        }
    }
    const int x = within(int(std::lround(centreX - width / 2.0)), width, area.x(), area.width());
    const int y = within(int(std::lround(centreY - height / 2.0)), height, area.y(), area.height());
    return QRect(x, y, width, height);
}

}
