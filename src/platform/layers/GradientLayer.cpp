#include "platform/layers/GradientLayer.h"

#include "platform/layers/GaussianBlur.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <vector>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace layers {

namespace {

QGradientStops stopsFor(const GradientProperties& g, bool reversed)
{
    QGradientStops stops;
    size_t n = g.colors.size();
    bool useLocations = g.locations.size() == n;
    for (size_t i = 0; useLocations && i < n; ++i)
        if (!std::isfinite(g.locations[i]) || (i > 0 && g.locations[i] < g.locations[i - 1]))
            useLocations = false;
    for (size_t i = 0; i < n; ++i) {
        double at = useLocations ? std::clamp(g.locations[i], 0.0, 1.0) : (n > 1 ? double(i) / double(n - 1) : 0);
        stops.append({ reversed ? 1 - at : at, g.colors[i].toQColor() });
    }
    if (reversed)
        std::reverse(stops.begin(), stops.end());
    return stops;
}

} // namespace

std::shared_ptr<GradientLayer> GradientLayer::create()
{
    return std::shared_ptr<GradientLayer>(new GradientLayer);
}

void GradientLayer::setType(GradientType type)
{
    if (model().gradient.type == type)
        return;
    change(KeyPath::Unknown, [&](LayerProperties& p) { p.gradient.type = type; });
}

void GradientLayer::setColors(const ColorList& colors)
{
    if (model().gradient.colors == colors)
        return;
    if (isUsable(AnimValue(colors)))
        change(KeyPath::Colors, [&](LayerProperties& p) { p.gradient.colors = colors; });
}

void GradientLayer::setLocations(const NumberList& locations)
{
    if (model().gradient.locations == locations)
        return;
    change(KeyPath::Locations, [&](LayerProperties& p) { p.gradient.locations = locations; });
}

void GradientLayer::setStartPoint(PointF point)
{
    if (model().gradient.startPoint == point)
        return;
    if (std::isfinite(point.x) && std::isfinite(point.y))
        change(KeyPath::StartPoint, [&](LayerProperties& p) { p.gradient.startPoint = point; });
}

void GradientLayer::setEndPoint(PointF point)
{
    if (model().gradient.endPoint == point)
        return;
    if (std::isfinite(point.x) && std::isfinite(point.y))
        change(KeyPath::EndPoint, [&](LayerProperties& p) { p.gradient.endPoint = point; });
}

int GradientLayer::contentPieces(const LayerProperties& p) const
{
    return p.gradient.colors.empty() ? 0 : 1;
}

namespace {

// A conic gradient looks the same at every size: only its colours and its turn matter. So each colour
// set is rendered once, as a square whose centre is the gradient's centre and whose colours begin at
// +x, and every frame draws that square turned by the drift angle and stretched over the layer.
struct ConicKey {
    ColorList colors;
    NumberList locations;
    int side = 0;

    bool operator==(const ConicKey&) const = default;
};

struct ConicImage {
    ConicKey key;
    QImage image;
};

// Larger squares add nothing visible away from the centre, where a glow is masked off anyway, and a
// square this size stays in the processor's cache while it is sampled along turned rows.
constexpr int kLargestConicSide = 512;

std::vector<ConicImage>& conicImages()
{
    static std::vector<ConicImage> images;
    return images;
}

// The side of the cached square for a gradient that must cover `radius` device pixels around its centre.
int conicSide(double radius)
{
    int side = int(std::ceil(2 * std::max(radius, 1.0) / 64)) * 64;
    return std::clamp(side, 64, kLargestConicSide);
}

void fillConic(QPainter& painter, const GradientProperties& g, QPointF start, QPointF end, const QRectF& area);

const QImage& conicImage(const GradientProperties& g, int side)
{
    std::vector<ConicImage>& images = conicImages();
    auto it = std::find_if(images.begin(), images.end(), [&](const ConicImage& c) {
        return c.key.side == side && c.key.colors == g.colors && c.key.locations == g.locations;
    });
    if (it != images.end()) {
        std::rotate(images.begin(), it, it + 1);
        return images.front().image;
    }
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        // The square's own y-up space, centred: the same drawing as an uncached layer, turned to +x.
        painter.setTransform(QTransform(1, 0, 0, -1, side / 2.0, side / 2.0));
        double half = side / 2.0;
        fillConic(painter, g, QPointF(0, 0), QPointF(1, 0), QRectF(-half, -half, side, side));
    }
    images.insert(images.begin(), ConicImage { { g.colors, g.locations, side }, std::move(image) });
    qsizetype bytes = 0;
    for (size_t i = 0; i < images.size(); ++i) {
        bytes += images[i].image.sizeInBytes();
        if (i > 0 && bytes > GradientLayer::conicCacheBudget) {
            images.resize(i);
            break;
        }
    }
    return images.front().image;
}

void fillConic(QPainter& painter, const GradientProperties& g, QPointF start, QPointF end, const QRectF& area)
{
    // Qt measures conical angles as if y pointed down in the painter's logical space; this space is y
    // up, so its angles run clockwise here. Negating the start angle and reversing the stops gives the
    // counter-clockwise run described above.
    QPointF dir = end - start;
    double angle = (dir.x() == 0 && dir.y() == 0) ? 0 : std::atan2(dir.y(), dir.x()) * 180 / std::numbers::pi;
    QConicalGradient gradient(start, -angle);
    gradient.setStops(stopsFor(g, true));
    painter.fillRect(area, gradient);
}

struct ConicPlacement {
    QPointF center; // layer coordinates
    double turn = 0; // degrees, counter-clockwise in the layer's y-up space
    double radius = 0; // layer units from the centre to the farthest corner
};

ConicPlacement placeConic(const GradientProperties& g, const RectF& b)
{
    auto unit = [&](PointF u) { return QPointF(b.x + u.x * b.width, b.y + u.y * b.height); };
    QPointF start = unit(g.startPoint), dir = unit(g.endPoint) - start;
    double turn = (dir.x() == 0 && dir.y() == 0) ? 0 : std::atan2(dir.y(), dir.x()) * 180 / std::numbers::pi;
    double radius = 0;
    for (QPointF corner : { QPointF(b.x, b.y), QPointF(b.x + b.width, b.y), QPointF(b.x, b.y + b.height),
             QPointF(b.x + b.width, b.y + b.height) })
        radius = std::max(radius, std::hypot(corner.x() - start.x(), corner.y() - start.y()));
    return { start, turn, radius + 1 };
}

// Maps the cached square's pixels (row 0 at the top) onto the layer's coordinates.
QTransform squareToLayer(const ConicPlacement& at, int side)
{
    double s = at.radius / (side / 2.0);
    return QTransform::fromTranslate(-side / 2.0, -side / 2.0) * QTransform::fromScale(s, -s)
        * QTransform().rotate(at.turn) * QTransform::fromTranslate(at.center.x(), at.center.y());
}

double deviceScale(const QTransform& t)
{
    return std::sqrt(std::fabs(t.determinant()));
}

} // namespace

namespace {

// atan(t) for t in [0, 1], in 1024ths of a turn, at evenly spaced t: between two entries the curve is
// nearly straight, so a linear reading is within a hundredth of a step.
constexpr int kAtanSteps = 512;

const std::array<float, kAtanSteps + 2>& atanTable()
{
    static const auto table = [] {
        std::array<float, kAtanSteps + 2> t {};
        for (int i = 0; i <= kAtanSteps + 1; ++i)
            t[size_t(i)] = float(std::atan(double(i) / kAtanSteps) / (2 * std::numbers::pi) * 1024);
        return t;
    }();
    return table;
}

} // namespace

uint16_t GradientLayer::turnOf(double dx, double dy)
{
    // Folded into the first eighth of the turn, read from the table, and unfolded: libm's atan2 for
    // every pixel of a glow's band cost more than the rest of its drawing.
    const double ax = std::fabs(dx), ay = std::fabs(dy);
    const double big = std::max(ax, ay), small = std::min(ax, ay);
    double a = 0;
    if (big > 0) {
        const std::array<float, kAtanSteps + 2>& table = atanTable();
        const double at = small / big * kAtanSteps;
        const int i = int(at);
        a = table[size_t(i)] + (table[size_t(i) + 1] - table[size_t(i)]) * (at - i);
    }
    if (ay > ax)
        a = 256 - a;
    if (dx < 0)
        a = 512 - a;
    if (dy < 0)
        a = -a;
    // std::lround, halves away from nought, without its call into libm for every pixel: a − trunc(a)
    // is exact at these sizes.
    int turn = int(a);
    const double rest = a - turn;
    if (rest >= 0.5)
        ++turn;
    else if (rest <= -0.5)
        --turn;
    return uint16_t(turn & 1023);
}

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// turnOf for pixels [x, end) of a row, whose offsets from the centre are originX + stepX · (x + ½) and
// dy, four at a time on processors with AVX2. The same double arithmetic step by step (the table's
// difference taken in floats, no fused multiply-adds), so the same turns. Returns where it stopped.
__attribute__((target("avx2"))) int turnsAvx2(uint16_t* out, int x, int end, double originX, double stepX, double dy)
{
    const std::array<float, kAtanSteps + 2>& table = atanTable();
    const __m256d sign = _mm256_set1_pd(-0.0), zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1);
    const __m256d ay = _mm256_set1_pd(std::fabs(dy));
    for (; x + 4 <= end; x += 4) {
        const __m256d at = _mm256_add_pd(_mm256_set_pd(x + 3, x + 2, x + 1, x), _mm256_set1_pd(0.5));
        const __m256d dx = _mm256_add_pd(_mm256_set1_pd(originX), _mm256_mul_pd(_mm256_set1_pd(stepX), at));
        const __m256d ax = _mm256_andnot_pd(sign, dx);
        const __m256d big = _mm256_max_pd(ax, ay), small = _mm256_min_pd(ax, ay);
        const __m256d some = _mm256_cmp_pd(big, zero, _CMP_GT_OQ);
        // Nought where there is no direction, so the table is read at its start.
        const __m256d step = _mm256_and_pd(_mm256_mul_pd(_mm256_div_pd(small, big), _mm256_set1_pd(kAtanSteps)), some);
        const __m128i i = _mm256_cvttpd_epi32(step);
        const __m128 low = _mm_i32gather_ps(table.data(), i, 4);
        const __m128 high = _mm_i32gather_ps(table.data() + 1, i, 4);
        __m256d a = _mm256_add_pd(_mm256_cvtps_pd(low),
            _mm256_mul_pd(_mm256_cvtps_pd(_mm_sub_ps(high, low)), _mm256_sub_pd(step, _mm256_cvtepi32_pd(i))));
        a = _mm256_and_pd(a, some);
        a = _mm256_blendv_pd(a, _mm256_sub_pd(_mm256_set1_pd(256), a), _mm256_cmp_pd(ay, ax, _CMP_GT_OQ));
        a = _mm256_blendv_pd(a, _mm256_sub_pd(_mm256_set1_pd(512), a), _mm256_cmp_pd(dx, zero, _CMP_LT_OQ));
        if (dy < 0)
            a = _mm256_xor_pd(a, sign);
        // Rounded as std::lround rounds: halves away from nought.
        const __m256d whole = _mm256_cvtepi32_pd(_mm256_cvttpd_epi32(a));
        const __m256d rest = _mm256_sub_pd(a, whole);
        __m256d rounded
            = _mm256_add_pd(whole, _mm256_and_pd(_mm256_cmp_pd(rest, _mm256_set1_pd(0.5), _CMP_GE_OQ), one));
        rounded = _mm256_sub_pd(rounded, _mm256_and_pd(_mm256_cmp_pd(rest, _mm256_set1_pd(-0.5), _CMP_LE_OQ), one));
        const __m128i turns = _mm_and_si128(_mm256_cvttpd_epi32(rounded), _mm_set1_epi32(1023));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi32(turns, turns));
    }
    return x;
}
#endif

} // namespace

void GradientLayer::turnsOfRow(uint16_t* out, int first, int end, double originX, double stepX, double dy)
{
    int x = first;
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        x = turnsAvx2(out, x, end, originX, stepX, dy);
#endif
    for (; x < end; ++x)
        out[x] = turnOf(originX + stepX * (x + 0.5), dy);
}

qsizetype GradientLayer::conicCacheBytes()
{
    qsizetype bytes = 0;
    for (const ConicImage& c : conicImages())
        bytes += c.image.sizeInBytes();
    return bytes;
}

void GradientLayer::drawContent(QPainter& painter, const LayerProperties& p, double) const
{
    const GradientProperties& g = p.gradient;
    if (g.colors.empty())
        return;
    const RectF b = p.bounds.standardized();
    if (b.isEmpty())
        return;
    auto unit = [&](PointF u) { return QPointF(b.x + u.x * b.width, b.y + u.y * b.height); };
    QPointF start = unit(g.startPoint), end = unit(g.endPoint);
    QRectF area(b.x, b.y, b.width, b.height);

    if (g.colors.size() == 1) {
        painter.fillRect(area, g.colors.front().toQColor());
        return;
    }
    if (g.type == GradientType::Axial) {
        QLinearGradient gradient(start, end);
        gradient.setStops(stopsFor(g, false));
        painter.fillRect(area, gradient);
        return;
    }
    ConicPlacement at = placeConic(g, b);
    const QTransform device = painter.deviceTransform();
    if (!device.isInvertible()) {
        fillConic(painter, g, start, end, area);
        return;
    }
    int side = conicSide(at.radius * deviceScale(device));
    const QImage& square = conicImage(g, side);
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    painter.setTransform(squareToLayer(at, side), true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QPointF(0, 0), square);
    painter.restore();
}

namespace {

// The colours once round the cached square, one per 1024th of a turn from +x counter-clockwise.
constexpr int kTurn = 1024;
using TurnColors = std::array<uint32_t, kTurn>;

// Every colour of a turn already scaled by every mask alpha: a masked pixel is then one lookup by its
// alpha and direction. A turning glow only rotates which colour a pixel takes, never the colours, so a
// table serves every frame of a drift. 1 MiB each, made only for a drawing into an image of its own;
// the few colour sets on screen at once are kept.
constexpr std::size_t kScaledTables = 4;

struct ScaledColors {
    TurnColors colors;
    // [turn][alpha]: along a row the direction changes slowly and the alpha quickly, so the lookups of a
    // row stay within a few neighbouring kilobytes.
    std::vector<uint32_t> table;

    const uint32_t* scaled()
    {
        if (table.empty()) {
            table.resize(size_t(256) * kTurn);
            for (uint32_t a = 0; a < 256; ++a)
                for (size_t i = 0; i < size_t(kTurn); ++i)
                    table[i * 256 + a] = a == 255 ? colors[i] : a == 0 ? 0 : scaledPixel(colors[i], a);
        }
        return table.data();
    }
};

ScaledColors& colorSet(const TurnColors& colors)
{
    static std::vector<std::unique_ptr<ScaledColors>> sets; // most recently used first
    auto it = std::find_if(sets.begin(), sets.end(), [&](const auto& set) { return set->colors == colors; });
    if (it == sets.end()) {
        if (sets.size() >= kScaledTables)
            sets.pop_back();
        sets.insert(sets.begin(), std::make_unique<ScaledColors>(ScaledColors { colors, {} }));
        return *sets.front();
    }
    std::rotate(sets.begin(), it, it + 1);
    return *sets.front();
}

// Where the colours are read round a cached square of a side: a ring at 0.45 of the side, one pixel
// per 1024th of a turn. Sides are whole multiples of 64, so there are few rings.
const std::array<QPoint, kTurn>& ringPixels(int side)
{
    static std::map<int, std::array<QPoint, kTurn>> rings;
    auto [it, made] = rings.try_emplace(side);
    if (made) {
        const double ring = side * 0.45;
        for (int i = 0; i < kTurn; ++i) {
            double a = 2 * std::numbers::pi * i / kTurn;
            it->second[size_t(i)] = QPoint(std::clamp(int(side / 2.0 + ring * std::cos(a)), 0, side - 1),
                std::clamp(int(side / 2.0 - ring * std::sin(a)), 0, side - 1));
        }
    }
    return it->second;
}

// The running total of the runs' pixels, to share them evenly among the workers.
std::vector<size_t> totalsOf(const std::vector<MaskRun>& runs)
{
    std::vector<size_t> totals(runs.size());
    size_t pixels = 0;
    for (size_t i = 0; i < runs.size(); ++i)
        totals[i] = pixels += size_t(runs[i].end - runs[i].left);
    return totals;
}

// One row of a masked glow laid over the target, pixels [x, end): each pixel's colour by its direction,
// times its mask alpha (first scaled by the constant alpha), then source-over, each product rounded as
// Qt's raster engine rounds it. Scaling the alpha before the colour saves a third of the multiplies;
// it differs from compositing an image of the masked glow by at most one level per channel, where the
// constant alpha is below 255. Returns where it stopped.
struct GlowRow {
    uint32_t* out;
    const uchar* alpha;
    const uint16_t* direction;
    // The colour of each direction at this frame's turn, the first eight again after the last, so that
    // eight neighbouring directions are always read from one place.
    const uint32_t* turned;
    uint32_t constant; // 0...255; 255 leaves the pixels as they are
    bool opaque = false; // every colour of `turned` is opaque
};

// Whether every colour of a turned table is opaque: a pixel's source alpha is then its mask alpha.
bool allOpaque(const uint32_t* turned, int count)
{
    return std::all_of(turned, turned + count, [](uint32_t c) { return (c >> 24) == 0xff; });
}
constexpr int kTurnedExtra = 8;
// How many runs ahead their memory is asked for: far enough that it arrives before it is needed.
constexpr int kRunsAhead = 2;

inline uint32_t scaledAlpha(uint32_t alpha, uint32_t constant)
{
    const uint32_t t = alpha * constant + 0x80;
    return (t + (t >> 8)) >> 8;
}

template <bool UseConstant> int blendRowScalar(const GlowRow& row, int x, int end)
{
    for (; x < end; ++x) {
        const uint32_t alpha = UseConstant ? scaledAlpha(row.alpha[x], row.constant) : row.alpha[x];
        if (!alpha)
            continue;
        const uint32_t src = scaledPixel(row.turned[row.direction[x]], alpha);
        row.out[x] = src + scaledPixel(row.out[x], 255 - (src >> 24));
    }
    return x;
}

#ifdef __SSE2__
// Two pixels' colours (unpacked to 16-bit lanes) scaled by their alphas, then laid over two target
// pixels (unpacked too).
inline __m128i overTwo(__m128i colors, __m128i alphas, __m128i dst)
{
    const __m128i src = scaledLanes(colors, alphas);
    const __m128i inverse
        = _mm_sub_epi16(_mm_set1_epi16(0xff), _mm_shufflehi_epi16(_mm_shufflelo_epi16(src, 0xff), 0xff));
    return _mm_add_epi16(src, scaledLanes(dst, inverse));
}

template <bool UseConstant> int blendRowSse2(const GlowRow& row, int x, int end)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i constant = _mm_set1_epi16(short(row.constant));
    auto color = [&](int at) { return int(row.turned[row.direction[at]]); };
    for (; x + 4 <= end; x += 4) {
        uint32_t four;
        std::memcpy(&four, row.alpha + x, 4);
        if (four == 0)
            continue;
        const __m128i c = _mm_set_epi32(color(x + 3), color(x + 2), color(x + 1), color(x));
        // Each pixel's mask alpha in all four of its lanes.
        __m128i a16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(four)), zero);
        if (UseConstant)
            a16 = scaledLanes(a16, constant);
        const __m128i a32 = _mm_unpacklo_epi16(a16, a16);
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.out + x));
        const __m128i low
            = overTwo(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi32(a32, a32), _mm_unpacklo_epi8(dst, zero));
        const __m128i high
            = overTwo(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi32(a32, a32), _mm_unpackhi_epi8(dst, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row.out + x), _mm_packus_epi16(low, high));
    }
    return x;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define TARNLIGHT_GLOW_AVX2 1
// The same eight pixels at a time, on processors that have AVX2 (nearly all that run this).
// scaledLanes on sixteen lanes.
__attribute__((target("avx2"))) inline __m256i byteMul256(__m256i x, __m256i a)
{
    __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(x, a), _mm256_set1_epi16(0x80));
    return _mm256_mulhi_epu16(t, _mm256_set1_epi16(257));
}

__attribute__((target("avx2"))) inline __m256i overFour(__m256i colors, __m256i alphas, __m256i dst)
{
    const __m256i src = byteMul256(colors, alphas);
    const __m256i inverse
        = _mm256_sub_epi16(_mm256_set1_epi16(0xff), _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(src, 0xff), 0xff));
    return _mm256_add_epi16(src, byteMul256(dst, inverse));
}

// overFour for opaque colours: the source's alpha is the alpha lane itself (255 scaled by a is a,
// exactly), so it needs no shuffles to find.
template <bool Opaque>
__attribute__((target("avx2"), always_inline)) inline __m256i over(__m256i colors, __m256i alphas, __m256i dst)
{
    if (!Opaque)
        return overFour(colors, alphas, dst);
    const __m256i src = byteMul256(colors, alphas);
    return _mm256_add_epi16(src, byteMul256(dst, _mm256_sub_epi16(_mm256_set1_epi16(0xff), alphas)));
}

// The colours of eight directions within eight steps of `base` (turning either way round): one load
// from the turned table and a shuffle. False when they spread wider.
__attribute__((target("avx2"), always_inline)) inline bool nearColors(
    const GlowRow& row, __m128i turns, int base, __m256i& colors)
{
    const __m128i seven = _mm_set1_epi16(7);
    const __m128i steps = _mm_and_si128(_mm_sub_epi16(turns, _mm_set1_epi16(short(base))), _mm_set1_epi16(kTurn - 1));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_max_epu16(steps, seven), seven)) != 0xffff)
        return false;
    colors = _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row.turned + base)), _mm256_cvtepu16_epi32(steps));
    return true;
}

template <bool UseConstant, bool Opaque>
__attribute__((target("avx2"))) int blendRowAvx2(const GlowRow& row, int x, int end)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m128i constant = _mm_set1_epi16(short(row.constant));
    auto color = [&](int at) { return int(row.turned[row.direction[at]]); };
    for (; x + 8 <= end; x += 8) {
        uint64_t eight;
        std::memcpy(&eight, row.alpha + x, 8);
        if (eight == 0)
            continue;
        // Along a row the direction moves by a fraction of a step per pixel, so eight pixels span a few
        // neighbouring directions. (Gathering loads is slow on processors patched against leaks
        // through it.)
        const __m128i turns = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.direction + x));
        __m256i c;
        if (!nearColors(row, turns, row.direction[x], c) && !nearColors(row, turns, row.direction[x + 7], c))
            c = _mm256_setr_epi32(color(x), color(x + 1), color(x + 2), color(x + 3), color(x + 4), color(x + 5),
                color(x + 6), color(x + 7));
        __m128i a16 = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row.alpha + x)));
        if (UseConstant)
            a16 = scaledLanes(a16, constant);
        // Each pixel's alpha in both halves of its 32-bit lane, then in all four of its 16-bit lanes,
        // in the order the in-lane unpacking leaves the pixels: 0 1 4 5 and 2 3 6 7.
        const __m256i a8 = _mm256_cvtepu16_epi32(a16);
        const __m256i a = _mm256_or_si256(a8, _mm256_slli_epi32(a8, 16));
        const __m256i dst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row.out + x));
        // Over nothing (a glow drawn into a cleared picture of its own) the colours are only scaled.
        if (_mm256_testz_si256(dst, dst)) {
            const __m256i low = byteMul256(_mm256_unpacklo_epi8(c, zero), _mm256_unpacklo_epi32(a, a));
            const __m256i high = byteMul256(_mm256_unpackhi_epi8(c, zero), _mm256_unpackhi_epi32(a, a));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(row.out + x), _mm256_packus_epi16(low, high));
            continue;
        }
        const __m256i low
            = over<Opaque>(_mm256_unpacklo_epi8(c, zero), _mm256_unpacklo_epi32(a, a), _mm256_unpacklo_epi8(dst, zero));
        const __m256i high
            = over<Opaque>(_mm256_unpackhi_epi8(c, zero), _mm256_unpackhi_epi32(a, a), _mm256_unpackhi_epi8(dst, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row.out + x), _mm256_packus_epi16(low, high));
    }
    return x;
}
#endif

template <bool UseConstant> void blendRow(const GlowRow& row, int x, int end)
{
#ifdef TARNLIGHT_GLOW_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        x = row.opaque ? blendRowAvx2<UseConstant, true>(row, x, end) : blendRowAvx2<UseConstant, false>(row, x, end);
#endif
#ifdef __SSE2__
    x = blendRowSse2<UseConstant>(row, x, end);
#endif
    blendRowScalar<UseConstant>(row, x, end);
}

#ifdef TARNLIGHT_GLOW_AVX2
// The colours of pixels [at, at + 8) of a row by their directions (see blendRowAvx2).
__attribute__((target("avx2"), always_inline)) inline __m256i eightColors(const GlowRow& row, int at)
{
    const __m128i turns = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.direction + at));
    __m256i c;
    if (!nearColors(row, turns, row.direction[at], c) && !nearColors(row, turns, row.direction[at + 7], c)) {
        auto color = [&](int i) { return int(row.turned[row.direction[i]]); };
        c = _mm256_setr_epi32(color(at), color(at + 1), color(at + 2), color(at + 3), color(at + 4), color(at + 5),
            color(at + 6), color(at + 7));
    }
    return c;
}

// Their alphas, scaled by the row's constant, each in all four 16-bit lanes of its colour, in the order
// in-lane unpacking leaves the pixels (see blendRowAvx2).
__attribute__((target("avx2"), always_inline)) inline __m256i eightAlphas(const GlowRow& row, int at)
{
    const __m128i a16
        = scaledLanes(_mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row.alpha + at))),
            _mm_set1_epi16(short(row.constant)));
    const __m256i a8 = _mm256_cvtepu16_epi32(a16);
    return _mm256_or_si256(a8, _mm256_slli_epi32(a8, 16));
}

// Two glows laid one over the other, eight pixels at a time: `lower`'s pixels first, then `upper`'s over
// them, with the same arithmetic as two passes of blendRowAvx2 (a constant of 255 scales nothing), but
// the target read and written once. With `SameColors` (the two share a turned table) eight pixels
// that face the same directions in both take their colours once. Returns where it stopped.
template <bool Opaque, bool SameColors>
__attribute__((target("avx2"))) int blendTwoRowsAvx2(const GlowRow& lower, const GlowRow& upper, int x, int end)
{
    const __m256i zero = _mm256_setzero_si256();
    for (; x + 8 <= end; x += 8) {
        uint64_t below, above;
        std::memcpy(&below, lower.alpha + x, 8);
        std::memcpy(&above, upper.alpha + x, 8);
        if ((below | above) == 0)
            continue;
        const __m256i cl = eightColors(lower, x);
        __m256i cu;
        if (SameColors
            && _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lower.direction + x)),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper.direction + x))))
                == 0xffff)
            cu = cl;
        else
            cu = eightColors(upper, x);
        const __m256i al = eightAlphas(lower, x), au = eightAlphas(upper, x);
        const __m256i dst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower.out + x));
        __m256i low = over<Opaque>(
            _mm256_unpacklo_epi8(cl, zero), _mm256_unpacklo_epi32(al, al), _mm256_unpacklo_epi8(dst, zero));
        __m256i high = over<Opaque>(
            _mm256_unpackhi_epi8(cl, zero), _mm256_unpackhi_epi32(al, al), _mm256_unpackhi_epi8(dst, zero));
        low = over<Opaque>(_mm256_unpacklo_epi8(cu, zero), _mm256_unpacklo_epi32(au, au), low);
        high = over<Opaque>(_mm256_unpackhi_epi8(cu, zero), _mm256_unpackhi_epi32(au, au), high);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(lower.out + x), _mm256_packus_epi16(low, high));
    }
    return x;
}
#endif

// Pixels [0, n) of two glows' rows over the same target pixels: `lower` first, then `upper`.
// `sameColors`: both rows read the same turned colours.
void blendTwoRows(const GlowRow& lower, const GlowRow& upper, int n, bool sameColors)
{
    int x = 0;
#ifdef TARNLIGHT_GLOW_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        const bool opaque = lower.opaque && upper.opaque;
        if (opaque && sameColors)
            x = blendTwoRowsAvx2<true, true>(lower, upper, 0, n);
        else if (opaque)
            x = blendTwoRowsAvx2<true, false>(lower, upper, 0, n);
        else if (sameColors)
            x = blendTwoRowsAvx2<false, true>(lower, upper, 0, n);
        else
            x = blendTwoRowsAvx2<false, false>(lower, upper, 0, n);
    }
#endif
    blendRow<true>(lower, x, n);
    blendRow<true>(upper, x, n);
}

// One glow ready to be laid on a target: its mask, where it lands, and its colours at this frame's turn.
struct LaidGlow {
    QPoint origin;
    const QImage* mask = nullptr;
    const std::vector<MaskRun>* runs = nullptr;
    QRect inside; // the mask's pixels inside the layer that land on the target
    const uint16_t* turns = nullptr;
    ptrdiff_t turnStride = 0;
    std::array<uint32_t, kTurn + kTurnedExtra> turned;
    uint32_t constant = 255;
    bool opaque = false;

    // The row of the target pixel (x, y), its pointers placed so that index 0 is that pixel.
    GlowRow rowAt(uchar* bits, qsizetype stride, int x, int y) const
    {
        const int mx = x - origin.x(), my = y - origin.y();
        return { reinterpret_cast<uint32_t*>(bits + y * stride) + x, mask->constScanLine(my) + mx,
            turns + ptrdiff_t(my) * turnStride + mx, turned.data(), constant, opaque };
    }
};

// The spans of target pixels where the lower glow (1), the upper (2) or both (3) show, row by row.
std::vector<GradientLayer::PairSpans::Span> pairSpans(const std::array<LaidGlow, 2>& glows);

} // namespace

namespace {

// Each pixel's direction from a conic gradient's centre, in 1024ths of a turn, where some mask drawn on
// the table shows anything. Masks laid on the device by the same scale, the same fraction of a pixel and
// round the same centre share a grid of pixels, whatever their sizes and whole-pixel places: the bloom,
// the halo, the ripples and the hover glows round the island read one table, and the widest band's
// directions serve them all.
struct DirectionTable {
    // The grid: a scale, and the layer point of grid pixel (0, 0)'s corner, in the gradient's terms.
    double scaleX = 0, scaleY = 0;
    double fractionX = 0, fractionY = 0;
    QPointF center;
    // The grid pixels the table spans, and their directions row by row.
    QRect box;
    std::vector<uint16_t> turns;
    // The grid pixels whose directions are held, as runs in row order, apart from each other.
    std::vector<MaskRun> held;
    uint64_t used = 0;

    uint16_t* at(QPoint grid)
    {
        return turns.data() + size_t(grid.y() - box.top()) * size_t(box.width()) + size_t(grid.x() - box.left());
    }
};

std::mutex directionLock;
std::vector<std::shared_ptr<DirectionTable>> directionTableList;
uint64_t directionClock = 0;
uint64_t directionCount = 0;

// The parts of `runs` (in row order, apart) that `held` does not hold.
std::vector<MaskRun> runsMissing(const std::vector<MaskRun>& held, const std::vector<MaskRun>& runs)
{
    std::vector<MaskRun> missing;
    size_t h = 0;
    for (const MaskRun& run : runs) {
        while (h < held.size() && (held[h].y < run.y || (held[h].y == run.y && held[h].end <= run.left)))
            ++h;
        int x = run.left;
        for (size_t k = h; k < held.size() && held[k].y == run.y && held[k].left < run.end; ++k) {
            if (held[k].left > x)
                missing.push_back({ run.y, x, held[k].left });
            x = std::max(x, held[k].end);
        }
        if (x < run.end)
            missing.push_back({ run.y, x, run.end });
    }
    return missing;
}

// `held` with `added` (apart from it) joined in, in row order.
void holdRuns(std::vector<MaskRun>& held, const std::vector<MaskRun>& added)
{
    std::vector<MaskRun> all;
    all.reserve(held.size() + added.size());
    std::merge(held.begin(), held.end(), added.begin(), added.end(), std::back_inserter(all),
        [](const MaskRun& a, const MaskRun& b) { return a.y != b.y ? a.y < b.y : a.left < b.left; });
    held.clear();
    for (const MaskRun& run : all) {
        if (!held.empty() && held.back().y == run.y && held.back().end == run.left)
            held.back().end = run.end;
        else
            held.push_back(run);
    }
}

// The table holding the directions under `runs` of a mask of `size` laid by `toPixels` (upright) round
// `center`, and the grid pixel of the mask's pixel (0, 0).
std::pair<std::shared_ptr<DirectionTable>, QPoint> directionTableFor(
    const QTransform& toPixels, QSize size, QPointF center, const std::vector<MaskRun>& runs)
{
    // The mask's pixel (0, 0) is grid pixel `shift`; the grid's own origin lies a fraction of a pixel
    // from the layer's origin.
    const QPoint shift(-int(std::floor(toPixels.dx())), -int(std::floor(toPixels.dy())));
    const double fractionX = toPixels.dx() + shift.x(), fractionY = toPixels.dy() + shift.y();
    const QRect maskBox(shift, size);

    std::lock_guard guard(directionLock);
    std::vector<std::shared_ptr<DirectionTable>>& tables = directionTableList;
    auto it = std::find_if(tables.begin(), tables.end(), [&](const std::shared_ptr<DirectionTable>& t) {
        return t->scaleX == toPixels.m11() && t->scaleY == toPixels.m22() && t->fractionX == fractionX
            && t->fractionY == fractionY && t->center == center;
    });
    std::shared_ptr<DirectionTable> table;
    if (it != tables.end() && it->get()->box.contains(maskBox)) {
        table = *it;
    } else {
        // A new table, or a larger one for a mask that reaches beyond the last: a table a drawing still
        // reads is never written over or moved. While the island changes size every frame needs a new
        // table; the least recently used one is written over rather than made anew when nothing else
        // reads it, as fresh memory costs more to touch than to fill. Entries no run reaches keep an
        // earlier direction, always a valid one, and are read only under a clear mask.
        std::shared_ptr<DirectionTable> grown;
        if (it != tables.end()) {
            grown = *it;
            tables.erase(it);
        }
        if (int(tables.size()) >= GradientLayer::maxDirectionTables) {
            auto oldest = std::min_element(
                tables.begin(), tables.end(), [](const auto& a, const auto& b) { return a->used < b->used; });
            if (oldest->use_count() == 1)
                table = *oldest;
            tables.erase(oldest);
        }
        if (!table)
            table = std::make_shared<DirectionTable>();
        table->scaleX = toPixels.m11();
        table->scaleY = toPixels.m22();
        table->fractionX = fractionX;
        table->fractionY = fractionY;
        table->center = center;
        table->box = grown ? grown->box.united(maskBox) : maskBox;
        table->turns.resize(size_t(table->box.width()) * size_t(table->box.height()));
        table->held.clear();
        if (grown) {
            for (const MaskRun& run : grown->held)
                std::copy(
                    grown->at({ run.left, run.y }), grown->at({ run.end, run.y }), table->at({ run.left, run.y }));
            table->held = grown->held;
        }
        tables.push_back(table);
    }
    table->used = ++directionClock;

    std::vector<MaskRun> onGrid;
    onGrid.reserve(runs.size());
    for (const MaskRun& run : runs)
        onGrid.push_back({ run.y + shift.y(), run.left + shift.x(), run.end + shift.x() });
    const std::vector<MaskRun> missing = runsMissing(table->held, onGrid);
    if (!missing.empty()) {
        // Upright: a pixel's offset from the centre moves by a constant step along a row.
        QTransform gridToPixels = toPixels;
        gridToPixels.setMatrix(toPixels.m11(), 0, 0, 0, toPixels.m22(), 0, fractionX, fractionY, 1);
        const QTransform toLayer = gridToPixels.inverted();
        const double stepX = toLayer.m11(), stepY = toLayer.m22();
        const double originX = toLayer.dx() - center.x(), originY = toLayer.dy() - center.y();
        runInEvenParts(totalsOf(missing), [&](int firstRun, int endRun) {
            for (int i = firstRun; i < endRun; ++i) {
                const MaskRun& run = missing[size_t(i)];
                uint16_t* out = table->at({ table->box.left(), run.y }) - table->box.left();
                GradientLayer::turnsOfRow(out, run.left, run.end, originX, stepX, originY + stepY * (run.y + 0.5));
            }
        });
        for (const MaskRun& run : missing)
            directionCount += uint64_t(run.end - run.left);
        holdRuns(table->held, missing);
    }
    return { table, shift };
}

} // namespace

int GradientLayer::directionTables()
{
    std::lock_guard guard(directionLock);
    return int(directionTableList.size());
}

uint64_t GradientLayer::directionsWorkedOut()
{
    std::lock_guard guard(directionLock);
    return directionCount;
}

GradientLayer::MaskedPlan GradientLayer::planMasked(const QImage& mask, const std::vector<MaskRun>& runs,
    const QTransform& toPixels, const LayerProperties& p, bool scaledTable) const
{
    const GradientProperties& g = p.gradient;
    const RectF b = p.bounds.standardized();
    // Only an upright conic gradient: its bounds are a pixel rectangle, and each pixel is a lookup.
    if (g.type != GradientType::Conic || g.colors.size() < 2 || b.isEmpty() || toPixels.m12() != 0
        || toPixels.m21() != 0 || !toPixels.isInvertible() || mask.format() != QImage::Format_Alpha8)
        return {};
    ConicPlacement at = placeConic(g, b);
    int side = conicSide(at.radius * deviceScale(toPixels));
    const QImage& square = conicImage(g, side);
    TurnColors colors;
    const std::array<QPoint, kTurn>& ring = ringPixels(side);
    for (size_t i = 0; i < size_t(kTurn); ++i)
        colors[i] = reinterpret_cast<const uint32_t*>(square.constScanLine(ring[i].y()))[ring[i].x()];

    // Directions depend only on where the layer sits, so a drift costs one table lookup per pixel, and
    // every glow on the same pixels round the same centre reads one table.
    auto [table, shift] = directionTableFor(toPixels, mask.size(), at.center, runs);
    // The pixels whose centres lie in the layer: its content is clipped to its bounds.
    const QRectF pixelBounds = toPixels.mapRect(QRectF(b.x, b.y, b.width, b.height));
    const int firstX = int(std::ceil(pixelBounds.left() - 0.5)), endX = int(std::floor(pixelBounds.right() - 0.5)) + 1;
    const int firstY = int(std::ceil(pixelBounds.top() - 0.5)), endY = int(std::floor(pixelBounds.bottom() - 0.5)) + 1;
    ScaledColors& set = colorSet(colors);
    const uint16_t* turns = table->at(shift);
    const int stride = table->box.width();
    return { set.colors.data(), scaledTable ? set.scaled() : nullptr, int(std::lround(at.turn / 360 * kTurn)), turns,
        stride, QRect(QPoint(firstX, firstY), QPoint(endX - 1, endY - 1)), std::move(table) };
}

bool GradientLayer::drawContentMasked(QImage& target, const QImage& mask, const QRegion& coverage,
    const std::vector<MaskRun>& maskRuns, const QTransform& toPixels, const LayerProperties& p) const
{
    if (target.size() != mask.size() || target.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    MaskedPlan plan = planMasked(mask, maskRuns, toPixels, p, true);
    if (!plan.colors)
        return false;
    const uint32_t* scaled = plan.scaled;
    const int shift = plan.shift;
    const int firstX = plan.inside.left(), endX = plan.inside.right() + 1;
    const int firstY = plan.inside.top(), endY = plan.inside.bottom() + 1;

    std::vector<MaskRun> runs;
    for (const QRect& r : coverage) {
        const QRect span = r & target.rect();
        for (int y = span.top(); y <= span.bottom(); ++y)
            runs.push_back({ y, span.left(), span.right() + 1 });
    }

    // Every pixel of the coverage is written, the empty ones with 0, so the target needs no clearing.
    uchar* bits = target.bits(); // detaches once, here, rather than in every part
    const qsizetype targetStride = target.bytesPerLine();
    const uint16_t* turns = plan.turns;
    auto drawRuns = [&](int firstRun, int endRun) {
        for (int i = firstRun; i < endRun; ++i) {
            const MaskRun& run = runs[size_t(i)];
            const int y = run.y;
            auto* out = reinterpret_cast<uint32_t*>(bits + y * targetStride);
            const int x0 = std::clamp(firstX, run.left, run.end);
            const int x1 = std::clamp(endX, x0, run.end);
            if (y < firstY || y >= endY || x0 == x1) {
                std::fill(out + run.left, out + run.end, 0u);
                continue;
            }
            std::fill(out + run.left, out + x0, 0u);
            std::fill(out + x1, out + run.end, 0u);
            const uchar* alpha = mask.constScanLine(y);
            const uint16_t* direction = turns + ptrdiff_t(y) * plan.stride;
            for (int x = x0; x < x1; ++x)
                out[x] = scaled[uint32_t((direction[x] - shift) & (kTurn - 1)) * 256 + alpha[x]];
        }
    };
    runInEvenParts(totalsOf(runs), drawRuns);
    return true;
}

bool GradientLayer::blendContentMasked(QImage& target, QPoint origin, const QImage& mask,
    const std::vector<MaskRun>& runs, const QTransform& toPixels, const LayerProperties& p, int opacity) const
{
    if (target.format() != QImage::Format_ARGB32_Premultiplied || opacity < 0 || opacity > 256)
        return false;
    MaskedPlan plan = planMasked(mask, runs, toPixels, p, false);
    if (!plan.colors)
        return false;
    if (opacity == 0)
        return true;
    // Qt scales a painter's opacity of 0...256 to an alpha of 0...255 before it blends.
    const uint32_t constant = opacity == 256 ? 255 : uint32_t(opacity * 255) >> 8;
    const bool useConstant = opacity != 256;
    // The mask's pixels that are inside the layer and land on the target.
    const QRect inside = plan.inside & mask.rect() & target.rect().translated(-origin);
    if (inside.isEmpty())
        return true;
    std::array<uint32_t, kTurn + kTurnedExtra> turned;
    for (int i = 0; i < kTurn + kTurnedExtra; ++i)
        turned[size_t(i)] = plan.colors[(i - plan.shift) & (kTurn - 1)];
    const bool opaque = allOpaque(turned.data(), kTurn);
    const uint16_t* turns = plan.turns;
    uchar* bits = target.bits();
    const qsizetype stride = target.bytesPerLine();

    auto rowOf = [&](const MaskRun& run) {
        return GlowRow { reinterpret_cast<uint32_t*>(bits + (run.y + origin.y()) * stride) + origin.x(),
            mask.constScanLine(run.y), turns + ptrdiff_t(run.y) * plan.stride, turned.data(), constant, opaque };
    };
    auto blendRuns = [&](int firstRun, int endRun) {
        for (int i = firstRun; i < endRun; ++i) {
            const MaskRun& run = runs[size_t(i)];
            if (i + kRunsAhead < endRun) {
                const MaskRun& ahead = runs[size_t(i + kRunsAhead)];
                const GlowRow next = rowOf(ahead);
                const auto n = size_t(ahead.end - ahead.left);
                prefetchSpan(next.out + ahead.left, n * 4, true);
                prefetchSpan(next.alpha + ahead.left, n, false);
                prefetchSpan(next.direction + ahead.left, n * 2, false);
            }
            if (run.y < inside.top() || run.y > inside.bottom())
                continue;
            const int x0 = std::max(run.left, inside.left()), x1 = std::min(run.end, inside.right() + 1);
            const GlowRow row = rowOf(run);
            if (useConstant)
                blendRow<true>(row, x0, x1);
            else
                blendRow<false>(row, x0, x1);
        }
    };
    runInEvenParts(totalsOf(runs), blendRuns);
    return true;
}

bool GradientLayer::blendContentMaskedWith(
    QImage& target, const MaskedBlend& self, const Layer& above, const MaskedBlend& aboveBlend) const
{
    const auto* upperLayer = dynamic_cast<const GradientLayer*>(&above);
    if (!upperLayer || target.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    std::array<LaidGlow, 2> glows;
    const std::array<const MaskedBlend*, 2> blends { &self, &aboveBlend };
    const std::array<const GradientLayer*, 2> layers { this, upperLayer };
    for (size_t i = 0; i < 2; ++i) {
        const MaskedBlend& b = *blends[i];
        if (b.opacity < 0 || b.opacity > 256 || !b.mask || !b.runs || !b.properties)
            return false;
        const MaskedPlan plan = layers[i]->planMasked(*b.mask, *b.runs, b.toPixels, *b.properties, false);
        if (!plan.colors)
            return false;
        LaidGlow& glow = glows[i];
        glow.origin = b.origin;
        glow.mask = b.mask;
        glow.runs = b.runs;
        // An invisible glow lands nowhere.
        glow.inside = b.opacity == 0 ? QRect() : plan.inside & b.mask->rect() & target.rect().translated(-b.origin);
        glow.turns = plan.turns;
        glow.turnStride = plan.stride;
        for (int t = 0; t < kTurn + kTurnedExtra; ++t)
            glow.turned[size_t(t)] = plan.colors[(t - plan.shift) & (kTurn - 1)];
        glow.opaque = allOpaque(glow.turned.data(), kTurn);
        // Qt scales a painter's opacity of 0...256 to an alpha of 0...255 before it blends.
        glow.constant = b.opacity == 256 ? 255 : uint32_t(b.opacity * 255) >> 8;
    }

    // Where the two glows lie on the target follows from their masks and places alone: the spans of
    // each target row where one or both show are worked out once and kept while those hold.
    PairSpans& kept = m_pairSpans;
    const PairSpans::Key key { glows[0].mask->cacheKey(), glows[1].mask->cacheKey(), glows[0].origin, glows[1].origin,
        glows[0].inside, glows[1].inside };
    if (!(kept.key == key)) {
        kept = { key, pairSpans(glows), {} };
        size_t pixels = 0;
        for (const PairSpans::Span& span : kept.spans)
            kept.totals.push_back(pixels += size_t(span.end - span.left));
    }

    const bool sameColors = glows[0].turned == glows[1].turned;
    uchar* bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    runInEvenParts(kept.totals, [&](int first, int end) {
        for (int i = first; i < end; ++i) {
            const PairSpans::Span& span = kept.spans[size_t(i)];
            const int n = span.end - span.left;
            if (span.glows == 3)
                blendTwoRows(glows[0].rowAt(bits, stride, span.left, span.y),
                    glows[1].rowAt(bits, stride, span.left, span.y), n, sameColors);
            else
                blendRow<true>(glows[span.glows == 1 ? 0 : 1].rowAt(bits, stride, span.left, span.y), 0, n);
        }
    });
    return true;
}

namespace {

std::vector<GradientLayer::PairSpans::Span> pairSpans(const std::array<LaidGlow, 2>& glows)
{
    std::vector<GradientLayer::PairSpans::Span> out;
    std::array<size_t, 2> next { 0, 0 };
    auto rowOfRun = [&](size_t g) {
        const std::vector<MaskRun>& runs = *glows[g].runs;
        return next[g] < runs.size() ? runs[next[g]].y + glows[g].origin.y() : INT_MAX;
    };
    std::array<std::vector<std::pair<int, int>>, 2> spans;
    std::vector<int> edges;
    while (true) {
        const int y = std::min(rowOfRun(0), rowOfRun(1));
        if (y == INT_MAX)
            break;
        // The row's runs of both glows, in target pixels, and the edges where any starts or ends.
        edges.clear();
        for (size_t g = 0; g < 2; ++g) {
            const LaidGlow& glow = glows[g];
            spans[g].clear();
            const int my = y - glow.origin.y();
            const bool inside = my >= glow.inside.top() && my <= glow.inside.bottom();
            for (; rowOfRun(g) == y; ++next[g]) {
                const MaskRun& run = (*glow.runs)[next[g]];
                const int left = std::max(run.left, glow.inside.left()) + glow.origin.x();
                const int end = std::min(run.end, glow.inside.right() + 1) + glow.origin.x();
                if (inside && left < end) {
                    spans[g].emplace_back(left, end);
                    edges.push_back(left);
                    edges.push_back(end);
                }
            }
        }
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
        for (size_t e = 0; e + 1 < edges.size(); ++e) {
            const int left = edges[e], end = edges[e + 1];
            auto covers = [&](size_t g) {
                return std::any_of(spans[g].begin(), spans[g].end(),
                    [&](const auto& span) { return span.first <= left && end <= span.second; });
            };
            const uint8_t which = uint8_t((covers(0) ? 1 : 0) | (covers(1) ? 2 : 0));
            if (!which)
                continue;
            // Neighbouring spans of the same glows are one.
            if (!out.empty() && out.back().y == y && out.back().end == left && out.back().glows == which)
                out.back().end = end;
            else
                out.push_back({ y, left, end, which });
        }
    }
    return out;
}

} // namespace

bool GradientLayer::PairSpans::Key::operator==(const Key& other) const
{
    return lowerMask == other.lowerMask && upperMask == other.upperMask && lowerOrigin == other.lowerOrigin
        && upperOrigin == other.upperOrigin && lowerInside == other.lowerInside && upperInside == other.upperInside;
}

} // namespace layers
