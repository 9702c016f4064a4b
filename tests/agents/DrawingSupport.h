#pragma once

#include "foundation/WidgetCanvas.h"
#include "platform/QPainterSurface.h"
#include "platform/RecordingSurface.h"
#include "support/Tools.h"
#include "support/ViewImage.h"

#include <QDir>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

// Helpers shared by the session views' drawing tests: recorded texts, fills at a rectangle, pixel
// kinds, and the folder where rendered images are left for review.
namespace drawing {

using Kind = RecordingSurface::Kind;
using Call = RecordingSurface::Call;

// A canvas at scale 1, full alpha and emphasis, with widget (0, 0) at the view point (originX, topY).
inline WidgetCanvas canvasAt(double originX, double topY)
{
    WidgetCanvas c;
    c.originX = originX;
    c.topY = topY;
    return c;
}

inline bool near(double a, double b, double tolerance = 0.01) { return std::abs(a - b) <= tolerance; }

inline bool sameRect(const RectF& a, const RectF& b, double tolerance = 0.01)
{
    return near(a.x, b.x, tolerance) && near(a.y, b.y, tolerance) && near(a.width, b.width, tolerance)
        && near(a.height, b.height, tolerance);
}

inline std::vector<Call> textsOf(const RecordingSurface& s) { return s.callsOf(Kind::text); }

inline std::vector<QString> texts(const RecordingSurface& s)
{
    std::vector<QString> out;
    for (const Call& c : s.callsOf(Kind::text))
        out.push_back(c.text);
    return out;
}

inline const Call* textCall(const RecordingSurface& s, const QString& text)
{
    for (const Call& c : s.calls())
        if (c.kind == Kind::text && c.text == text)
            return &c;
    return nullptr;
}

// Fills whose path's bounds are the rectangle.
inline std::vector<Call> fillsAt(const RecordingSurface& s, const RectF& r, double tolerance = 0.01)
{
    std::vector<Call> out;
    for (const Call& c : s.callsOf(Kind::fill))
        if (sameRect(c.bounds, r, tolerance))
            out.push_back(c);
    return out;
}

inline void paint(testsupport::ViewImage& view, const std::function<void(Surface&)>& draw)
{
    QPainter painter(&view.image());
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterSurface surface(painter, view.height());
    draw(surface);
}

// Where rendered images are kept for a person to look at.
inline QString artefact(const QString& name)
{
    QDir dir(QString::fromStdString(testsupport::artefactDir()));
    dir.mkpath(QStringLiteral("."));
    return dir.filePath(name);
}

}
