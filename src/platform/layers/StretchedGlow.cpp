#include "platform/layers/StretchedGlow.h"

#include "platform/layers/GaussianBlur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <vector>

namespace layers {

namespace {

// A piece of an outline on the image's pixels: a line from a to b, or a curve inside `box`.
struct Piece {
    QPointF a, b;
    QRectF box;
    bool curve = false;
};

// A point where two pieces meet or an open outline ends, and how far its join or cap reaches from it.
struct Corner {
    QPointF at;
    double reach = 0;
};

struct Outline {
    std::vector<Piece> pieces;
    std::vector<Corner> corners;
};

double length(QPointF v)
{
    return std::hypot(v.x(), v.y());
}

// The first of the directions that is not nought (a curve's end may sit on its control point).
QPointF firstDirection(std::initializer_list<QPointF> directions)
{
    for (QPointF d : directions)
        if (length(d) > 1e-9)
            return d;
    return {};
}

// How far the join of two pieces reaches from their common point: the half width where the outline runs
// on smoothly (a rounded corner's arc into a side), more the sharper it turns. A miter reaches
// half / cos(turn / 2), held to the pen's limit; round and bevel joins the half width.
double joinReach(QPointF in, QPointF out, const QPen& pen, double half)
{
    const bool miter = pen.joinStyle() == Qt::MiterJoin || pen.joinStyle() == Qt::SvgMiterJoin;
    const double li = length(in), lo = length(out);
    if (!miter || li == 0 || lo == 0)
        return miter ? half * std::max(pen.miterLimit(), 1.0) : half;
    const double cosTurn = std::clamp((in.x() * out.x() + in.y() * out.y()) / (li * lo), -1.0, 1.0);
    const double cosHalf = std::sqrt((1 + cosTurn) / 2);
    const double limit = std::max(pen.miterLimit(), 1.0);
    return half * (cosHalf * limit > 1 ? 1 / cosHalf : limit);
}

Outline outlineOf(const QPainterPath& path, const QTransform& toPixels, const QPen& pen, double half)
{
    Outline outline;
    // The pieces of the subpath being read, with the direction each leaves and enters its ends.
    struct Ends {
        QPointF start, end;
    };
    std::vector<Ends> directions;
    size_t first = 0;
    QPointF at, subpathStart;
    auto finishSubpath = [&] {
        const size_t count = outline.pieces.size() - first;
        if (count == 0)
            return;
        for (size_t i = first; i + 1 < outline.pieces.size(); ++i)
            outline.corners.push_back({ outline.pieces[i].b,
                joinReach(directions[i - first].end, directions[i + 1 - first].start, pen, half) });
        const Piece& last = outline.pieces.back();
        if (last.b == subpathStart) {
            outline.corners.push_back(
                { subpathStart, joinReach(directions.back().end, directions.front().start, pen, half) });
        } else {
            // Open ends: a square cap reaches the half width's diagonal, others less.
            outline.corners.push_back({ subpathStart, half * std::sqrt(2.0) });
            outline.corners.push_back({ last.b, half * std::sqrt(2.0) });
        }
        first = outline.pieces.size();
        directions.clear();
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element& e = path.elementAt(i);
        const QPointF to = toPixels.map(QPointF(e.x, e.y));
        if (e.isMoveTo()) {
            finishSubpath();
            at = subpathStart = to;
        } else if (e.isLineTo()) {
            outline.pieces.push_back({ at, to, QRectF(at, to).normalized(), false });
            directions.push_back({ to - at, to - at });
            at = to;
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            const QPainterPath::Element& c2 = path.elementAt(i + 1);
            const QPainterPath::Element& end = path.elementAt(i + 2);
            const QPointF q = toPixels.map(QPointF(c2.x, c2.y)), b = toPixels.map(QPointF(end.x, end.y));
            const double left = std::min({ at.x(), to.x(), q.x(), b.x() });
            const double right = std::max({ at.x(), to.x(), q.x(), b.x() });
            const double top = std::min({ at.y(), to.y(), q.y(), b.y() });
            const double bottom = std::max({ at.y(), to.y(), q.y(), b.y() });
            outline.pieces.push_back({ at, b, QRectF(QPointF(left, top), QPointF(right, bottom)), true });
            directions.push_back(
                { firstDirection({ to - at, q - at, b - at }), firstDirection({ b - q, b - to, b - at }) });
            at = b;
            i += 2;
        }
    }
    finishSubpath();
    return outline;
}

// The cut along one axis of the image (x: columns, crossed by horizontal runs; y: rows, by vertical
// ones). `reach` is how far anything drawn changes the glow's pixels: the blur's reach, the half width
// and the antialiased edge.
StretchedGlow::Cut cutAlong(const Outline& outline, bool columns, int length, int blurReach, double reach, int step)
{
    // Pixel columns [lo, hi] that something other than a straight run across them reaches.
    std::vector<std::pair<double, double>> blocked;
    blocked.emplace_back(-std::numeric_limits<double>::infinity(), blurReach);
    blocked.emplace_back(length - 1 - blurReach, std::numeric_limits<double>::infinity());
    auto along = [&](QPointF p) { return columns ? p.x() : p.y(); };
    for (const Piece& piece : outline.pieces) {
        const bool across = !piece.curve && (columns ? piece.a.y() == piece.b.y() : piece.a.x() == piece.b.x());
        if (across)
            continue;
        const double from = columns ? piece.box.left() : piece.box.top();
        const double to = columns ? piece.box.right() : piece.box.bottom();
        blocked.emplace_back(from - reach - 1, to + reach);
    }
    for (const Corner& corner : outline.corners)
        blocked.emplace_back(along(corner.at) - reach - corner.reach - 1, along(corner.at) + reach + corner.reach);
    std::sort(blocked.begin(), blocked.end());
    // The widest stretch of whole columns between blocked ones.
    StretchedGlow::Cut best;
    double reached = blocked.front().second;
    for (size_t i = 1; i < blocked.size(); ++i) {
        if (blocked[i].first > reached) {
            const double first = std::floor(reached) + 1, last = std::ceil(blocked[i].first) - 1;
            // The columns of the stretch are all alike; one of them stays in the small drawing, and the
            // count left out is whole steps of the blur, so its blocks fall alike on both sides.
            if (last - first >= 1) {
                const int count = int((last - first) / step) * step;
                if (count > best.count)
                    best = { int(first), count };
            }
        }
        reached = std::max(reached, blocked[i].second);
    }
    return best;
}

// The outline with the cut columns and rows taken out: every point beyond a cut moves back by its count.
QPainterPath cutPath(const QPainterPath& path, const QTransform& toPixels, const StretchedGlow::Cut& columns,
    const StretchedGlow::Cut& rows)
{
    // Nothing of the outline lies near a cut, so the middle of its first column tells the sides apart.
    const double cutX = columns.at + 0.5, cutY = rows.at + 0.5;
    const double dx = columns.count / toPixels.m11(), dy = rows.count / toPixels.m22();
    QPainterPath out;
    out.setFillRule(path.fillRule());
    auto moved = [&](const QPainterPath::Element& e) {
        const QPointF p = toPixels.map(QPointF(e.x, e.y));
        return QPointF(columns.count && p.x() > cutX ? e.x - dx : e.x, rows.count && p.y() > cutY ? e.y - dy : e.y);
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element& e = path.elementAt(i);
        if (e.isMoveTo()) {
            out.moveTo(moved(e));
        } else if (e.isLineTo()) {
            out.lineTo(moved(e));
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            out.cubicTo(moved(e), moved(path.elementAt(i + 1)), moved(path.elementAt(i + 2)));
            i += 2;
        }
    }
    return out;
}

int sourceIndex(int i, const StretchedGlow::Cut& cut)
{
    return i < cut.at ? i : i < cut.at + cut.count ? cut.at : i - cut.count;
}

// Row `y` of the whole image, from its row of the small drawing.
template <typename Pixel> void stretchRow(const Pixel* from, Pixel* to, int smallWidth, const StretchedGlow::Cut& cut)
{
    if (cut.count == 0) {
        std::memcpy(to, from, size_t(smallWidth) * sizeof(Pixel));
        return;
    }
    std::memcpy(to, from, size_t(cut.at) * sizeof(Pixel));
    std::fill(to + cut.at, to + cut.at + cut.count, from[cut.at]);
    std::memcpy(to + cut.at + cut.count, from + cut.at, size_t(smallWidth - cut.at) * sizeof(Pixel));
}

// The stroke drawn into an image of the glow's size.
QImage strokeOf(const GlowStroke& glow)
{
    QImage content(glow.size, QImage::Format_ARGB32_Premultiplied);
    content.fill(Qt::transparent);
    QPainter painter(&content);
    painter.setRenderHints(glow.hints);
    painter.setTransform(glow.toPixels);
    painter.strokePath(glow.path, glow.pen);
    return content;
}

// The alpha of StretchedGlow::drawn, without laying the colours: the stroke's alpha over the shadow's,
// as Qt's source-over lays it.
QImage drawnAlpha(const GlowStroke& glow)
{
    const QImage content = strokeOf(glow);
    const QImage cast = softBlurred(content, glow.sigma, glow.tint);
    QImage alpha(glow.size, QImage::Format_Alpha8);
    for (int y = 0; y < alpha.height(); ++y) {
        const auto* over = reinterpret_cast<const uint32_t*>(content.constScanLine(y));
        const auto* under = reinterpret_cast<const uint32_t*>(cast.constScanLine(y));
        uchar* out = alpha.scanLine(y);
        for (int x = 0; x < alpha.width(); ++x) {
            const uint32_t a = over[x] >> 24;
            out[x] = uchar(a + (scaledPixel(under[x], 255 - a) >> 24));
        }
    }
    return alpha;
}

// Recent small drawings' alpha. The glows of the island's outline are redrawn on every frame it moves,
// several with the same outline and blur; a few entries cover them, and old ones are dropped first.
struct Kept {
    GlowStroke glow;
    QImage alpha;
    uint64_t used = 0;
};

std::mutex keptLock;
std::vector<Kept> kept;
uint64_t keptClock = 0;

QImage smallAlpha(const GlowStroke& small)
{
    {
        std::lock_guard guard(keptLock);
        for (Kept& k : kept) {
            if (k.glow == small) {
                k.used = ++keptClock;
                return k.alpha;
            }
        }
    }
    QImage alpha = drawnAlpha(small);
    std::lock_guard guard(keptLock);
    const qsizetype pixels = qsizetype(alpha.width()) * alpha.height();
    if (pixels > StretchedGlow::maxKeptPixels)
        return alpha;
    auto total = [] {
        qsizetype sum = 0;
        for (const Kept& k : kept)
            sum += qsizetype(k.alpha.width()) * k.alpha.height();
        return sum;
    };
    while (!kept.empty()
        && (int(kept.size()) >= StretchedGlow::maxKeptDrawings || total() + pixels > StretchedGlow::maxKeptPixels)) {
        auto oldest
            = std::min_element(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.used < b.used; });
        kept.erase(oldest);
    }
    kept.push_back({ small, alpha, ++keptClock });
    return alpha;
}

} // namespace

bool GlowStroke::operator==(const GlowStroke& other) const
{
    return size == other.size && toPixels == other.toPixels && sigma == other.sigma && tint == other.tint
        && hints == other.hints && pen == other.pen && path == other.path;
}

std::optional<StretchedGlow> StretchedGlow::plan(const GlowStroke& glow)
{
    const QTransform& t = glow.toPixels;
    if (t.type() > QTransform::TxScale || t.m11() == 0 || t.m22() == 0 || glow.size.isEmpty() || glow.path.isEmpty()
        || !std::isfinite(glow.sigma) || glow.pen.style() != Qt::SolidLine || glow.pen.isCosmetic()
        || !std::isfinite(glow.pen.widthF()))
        return std::nullopt;
    const int blurReach = softBlurReach(glow.sigma);
    const int step = softBlurStep(glow.sigma);
    const double half = glow.pen.widthF() / 2 * std::max(std::fabs(t.m11()), std::fabs(t.m22()));
    // Two pixels more for the antialiased edge; the joins and caps add their own reach at the corners.
    const double reach = blurReach + half + 2;

    const Outline outline = outlineOf(glow.path, t, glow.pen, half);
    StretchedGlow s;
    s.m_whole = glow;
    s.m_columns = cutAlong(outline, true, glow.size.width(), blurReach, reach, step);
    s.m_rows = cutAlong(outline, false, glow.size.height(), blurReach, reach, step);
    if (s.m_columns.count == 0 && s.m_rows.count == 0)
        return std::nullopt;
    s.m_small = glow;
    s.m_small.size = glow.size - QSize(s.m_columns.count, s.m_rows.count);
    s.m_small.path = cutPath(glow.path, t, s.m_columns, s.m_rows);
    return s;
}

QImage StretchedGlow::drawn(const GlowStroke& glow)
{
    const QImage content = strokeOf(glow);
    QImage composed = softBlurred(content, glow.sigma, glow.tint);
    QPainter painter(&composed);
    painter.drawImage(QPointF(0, 0), content);
    return composed;
}

void StretchedGlow::layAlpha(QImage& alpha, QPoint origin) const
{
    const QImage small = smallAlpha(m_small);
    const QRect whole(origin, m_whole.size);
    const QRect visible = whole & alpha.rect();
    if (visible.isEmpty() || alpha.format() != QImage::Format_Alpha8)
        return;
    std::vector<uchar> row;
    if (visible.width() != whole.width())
        row.resize(size_t(whole.width()));
    for (int y = visible.top(); y <= visible.bottom(); ++y) {
        const uchar* from = small.constScanLine(sourceIndex(y - origin.y(), m_rows));
        uchar* to = alpha.scanLine(y);
        if (row.empty()) {
            stretchRow(from, to + origin.x(), small.width(), m_columns);
        } else {
            stretchRow(from, row.data(), small.width(), m_columns);
            std::memcpy(to + visible.left(), row.data() + (visible.left() - origin.x()), size_t(visible.width()));
        }
    }
}

QImage StretchedGlow::stretched() const
{
    const QImage small = drawn(m_small);
    QImage image(m_whole.size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        stretchRow(reinterpret_cast<const uint32_t*>(small.constScanLine(sourceIndex(y, m_rows))),
            reinterpret_cast<uint32_t*>(image.scanLine(y)), small.width(), m_columns);
    return image;
}

int StretchedGlow::keptDrawings()
{
    std::lock_guard guard(keptLock);
    return int(kept.size());
}

} // namespace layers
