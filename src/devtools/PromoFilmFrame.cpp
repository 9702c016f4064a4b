// The composition of one film frame: backdrop, vignette, glows, opening sweep, the island plate,
// captions and end card, in film pixels with y up (the frame is 1920 × 1080 points at one pixel each).

#include "devtools/PromoFilm.h"

#include "foundation/SystemFont.h"
#include "foundation/TextMeasure.h"
#include "platform/QPainterSurface.h"

#include <QPainter>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double W = PromoFilm::frameWidth;
constexpr double H = PromoFilm::frameHeight;

QColor rgba(double r, double g, double b, double a)
{
    // Only alpha is clamped, because callers pass products of fades; the three colour channels go
    // through as given and must already lie in 0 to 1.
    return QColor::fromRgbF(float(r), float(g), float(b), float(std::clamp(a, 0.0, 1.0)));
}

QColor withAlpha(QColor c, double alpha)
{
    // Scales the alpha the colour already has instead of replacing it: a colour at 0.5 with a
    // factor of 0.5 ends at 0.25.
    c.setAlphaF(float(std::clamp(c.alphaF() * alpha, 0.0, 1.0)));
    return c;
}

QPainterPath rectPath(const RectF& r)
{
    QPainterPath p;
    p.addRect(r.x, r.y, r.width, r.height);
    return p;
}

QFont titleFont(double size)
{
    return systemFont(size, FontWeight::semibold, AppLanguage::zhHans);
}

QFont terminalFont(double size)
{
    return monospacedSystemFont(size);
}

// The user-perceived characters of a text, each as its own string.
std::vector<QString> characters(const QString& text)
{
    // The finder starts at 0 and reports each boundary after it, then -1 past the end. Cutting
    // between neighbouring boundaries keeps a surrogate pair or a letter with its combining marks
    // in one piece, so typing and colouring never split one.
    std::vector<QString> out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int from = 0;
    while (finder.toNextBoundary() != -1) {
        int to = finder.position();
        out.push_back(text.mid(from, to - from));
        from = to;
    }
    return out;
}

// The first ceil(n × progress) characters.
QString typed(const QString& text, double progress)
{
    auto chars = characters(text);
    // Rounding up shows the first character as soon as progress leaves zero: five characters at
    // 0.3 give ceil(1.5) = 2, while 0 gives none and 1 gives all five.
    auto count = std::size_t(std::ceil(double(chars.size()) * std::clamp(progress, 0.0, 1.0)));
    QString out;
    for (std::size_t i = 0; i < count && i < chars.size(); ++i)
        out += chars[i];
    return out;
}

// Draws one line with its baseline at y; the surface places the lower-left of the line box.
void drawAtBaseline(Surface& surface, const QString& text, const QFont& font, const QColor& color, double x, double y)
{
    if (text.isEmpty())
        return;
    surface.drawText(text, font, color, { x, y - fontExtents(font).descent });
}

void drawCentred(Surface& surface, const QString& text, const QFont& font, const QColor& color, double y)
{
    if (text.isEmpty())
        return;
    // Centred on the text as passed, so a line being typed is centred again each frame as it
    // grows. A text wider than the frame starts at a negative x and overhangs both sides equally.
    drawAtBaseline(surface, text, font, color, (W - measureText(text, font).width) / 2, y);
}

void drawGlows(Surface& surface, const RectF& island, double t)
{
    // The sine term runs from 0.24 to 1, so the pulse stays between about 0.2 and 0.85 and the
    // glows never go fully dark.
    const double pulse = (std::sin(2.2 * t) * 0.38 + 0.62) * 0.85;
    const double wobble = std::sin(1.15 * t) * 14;
    const double y0 = island.minY() - 2;
    struct Glow {
        double cx;
        double r;
        QColor color;
    };
    // The middle glow moves with the wobble and the outer two against it at 0.65 of the distance:
    // at a wobble of 14 the middle is 14 to the right and the others 9.1 to the left.
    const Glow glows[] = {
        { island.minX() + 0.22 * island.width - 0.65 * wobble, 64, rgba(0.15, 0.95, 0.45, 1) },
        { island.minX() + 0.5 * island.width + wobble, 90, rgba(0.98, 0.82, 0.15, 1) },
        { island.minX() + 0.78 * island.width - 0.65 * wobble, 64, rgba(1.0, 0.28, 0.32, 1) },
    };
    for (const Glow& g : glows) {
        surface.save();
        // Cuts the round gradient down to a band 36 high around the island's lower edge. The band
        // reaches 12 above that edge, where the plate is drawn over it later.
        RectF clip(g.cx - g.r, y0 - 22, 2 * g.r, 36);
        surface.clip(rectPath(clip));
        RadialGradient gradient { { g.cx, y0 + 8 }, 0, { g.cx, y0 + 8 }, g.r,
            { { 0, withAlpha(g.color, pulse) }, { 1, withAlpha(g.color, 0) } } };
        surface.fillPath(rectPath(clip), gradient);
        surface.restore();
    }
}

void drawSweep(Surface& surface, const RectF& island, double t)
{
    if (!(t < 2.05))
        return;
    const double sweep = std::clamp(t / 1.6, 0.0, 1.0);
    // Full after 0.25 s, held until 1.5 s, gone at 2 s: at t = 1.75 it is 0.5. At t = 0 it is
    // zero, so nothing is drawn yet.
    const double alpha = t < 1.5 ? std::min(4 * t, 1.0) : std::max(1 - 2 * (t - 1.5), 0.0);
    if (!(alpha > 0))
        return;
    const double y = island.minY() - 1;
    // At full sweep the line is 1.1 island widths long, passing each end by 5 %. The minimum of 8
    // keeps the gradient from collapsing to no width at the start.
    const double half = std::max(island.width * 0.55 * sweep, 8.0);
    const double mid = island.midX();
    const QColor white = rgba(1, 1, 1, 1);
    surface.save();
    RectF line(mid - half, y - 3, 2 * half, 7);
    surface.clip(rectPath(line));
    LinearGradient gradient { { mid - half, y }, { mid + half, y },
        { { 0, withAlpha(white, 0) }, { 0.5, withAlpha(white, 0.9 * alpha) }, { 1, withAlpha(white, 0) } } };
    surface.fillPath(rectPath(line), gradient);
    surface.restore();

    const double r = std::min(t / 0.35, 1.0) * 5;
    if (r > 0) {
        QPainterPath dots;
        dots.addEllipse(QPointF(island.minX() + 10, y), r, r);
        dots.addEllipse(QPointF(island.maxX() - 10, y), r, r);
        surface.fillPath(dots, withAlpha(white, 0.95 * alpha));
    }
}

void drawCaption(Surface& surface, const PromoFilm::Cap& cap, const RectF& island, double t)
{
    // Fades in over the first 0.12 s and out over the last: 0.06 s after t0 it is 0.5. A caption
    // shorter than 0.24 s never reaches full strength.
    const double alpha = std::min((t - cap.t0) / 0.12, 1.0) * std::min((cap.t1 - t) / 0.12, 1.0);
    if (!(alpha > 0))
        return;
    // The cursor shows in the first half of each second: t = 3.2 gives 6, even, so it is drawn; t
    // = 3.7 gives 7 and only the space remains.
    const QString cursor = int(std::floor(2 * t)) % 2 == 0 ? QStringLiteral(" \u258D") : QStringLiteral(" ");
    if (cap.kind == 1) {
        // The line rests at 168 unless the island hangs too low, then follows 44 under its edge,
        // but not below 36. An island bottom of 300 gives 168, 190 gives 146, and 60 gives 36.
        double y1 = island.minY() - 44 < 164 ? std::max(island.minY() - 44, 36.0) : 168;
        drawCentred(surface, cap.a, terminalFont(22), rgba(0.55, 0.95, 0.65, alpha), y1);
        double y2 = island.minY() - 56 < 114 ? std::max(island.minY() - 56, 36.0) : 118;
        // Keeps the typed line at least 40 under the first: with the island bottom at 190, y1 is
        // 146, so y2 drops from 118 to 106.
        y2 = std::min(y1 - 40, y2);
        double p = std::clamp((t - cap.t0) / 0.7, 0.0, 1.0);
        drawCentred(surface, typed(cap.b, p) + cursor, terminalFont(34), rgba(1, 1, 1, 0.92 * alpha), y2);
    } else if (cap.kind == 0) {
        drawCentred(surface, cap.a, titleFont(64), rgba(1, 1, 1, alpha), 430);
        static const QColor cycle[] = { rgba(0.35, 0.95, 0.45, 1), rgba(0.98, 0.86, 0.2, 1), rgba(1.0, 0.55, 0.2, 1),
            rgba(1.0, 0.32, 0.38, 1), rgba(1, 1, 1, 1) };
        // Typing starts 0.18 s after the caption and takes 0.45 s, so the second line is complete
        // 0.63 s in.
        double q = std::clamp((t - (cap.t0 + 0.18)) / 0.45, 0.0, 1.0);
        auto letters = characters(typed(cap.b, q));
        const QFont font = titleFont(58);
        // Summed letter by letter, with the same widths that advance x below. Measuring the whole
        // string could differ through kerning and put the coloured line off centre.
        double total = 0;
        for (const QString& letter : letters)
            total += measureText(letter, font).width;
        double x = (W - total) / 2;
        for (std::size_t k = 0; k < letters.size(); ++k) {
            drawAtBaseline(surface, letters[k], font, withAlpha(cycle[k % 5], alpha), x, 345);
            x += measureText(letters[k], font).width;
        }
    } else {
        double y = island.minY() - 62 < 116 ? std::max(island.minY() - 62, 36.0) : 120;
        drawCentred(surface, cap.a, titleFont(40), rgba(1, 1, 1, 0.96 * alpha), y);
    }
}

void drawEndCard(Surface& surface, const QImage& icon, const QString& address, double t)
{
    if (!(t >= 26.4))
        return;
    // Zero at exactly 26.4 s and full at 26.75 s; icon, name and address share this one fade.
    const double alpha = std::clamp((t - 26.4) / 0.35, 0.0, 1.0);
    if (!(alpha > 0))
        return;
    if (!icon.isNull())
        surface.drawImage(icon, RectF(916, 392, 88, 88), alpha);
    drawCentred(surface, QStringLiteral("Tarnlight"), titleFont(68), rgba(1, 1, 1, alpha), 300);
    drawCentred(surface, address, terminalFont(26), rgba(0.65, 0.95, 0.7, alpha), 248);
}

}

bool PromoFilm::makeFrame()
{
    if (m_bytes)
        return true;
    // Allocated once and kept for later frames. A failed allocation yields null instead of
    // throwing, and render then draws nothing. The QImage built on this buffer does not own it, so
    // the bytes must outlive m_frame.
    m_bytes.reset(new (std::nothrow) unsigned char[frameByteCount]());
    if (!m_bytes)
        return false;
    // Over the buffer itself: the encoder is handed these bytes, never a copy.
    m_frame = QImage(m_bytes.get(), frameWidth, frameHeight, frameWidth * 4, QImage::Format_ARGB32_Premultiplied);
    return !m_frame.isNull();
}

const QImage& PromoFilm::backdrop()
{
    if (!m_backdrop.isNull())
        return m_backdrop;
    // Backdrop and vignette never change: drawn once, copied into every frame.
    m_backdrop = QImage(frameWidth, frameHeight, QImage::Format_ARGB32_Premultiplied);
    m_backdrop.fill(rgba(8 / 255.0, 10 / 255.0, 16 / 255.0, 1));
    QPainter painter(&m_backdrop);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterSurface surface(painter, H);
    // Clear up to 0.55 of the way between the two circles, then darkening to 55 % black at the
    // outer one.
    RadialGradient vignette { { 960, 669.6 }, 80, { 960, 540 }, 980,
        { { 0.55, rgba(0.02, 0.05, 0.08, 0) }, { 1.0, rgba(0, 0, 0, 0.55) } } };
    surface.fillPath(rectPath(RectF(0, 0, W, H)), vignette);
    return m_backdrop;
}

void PromoFilm::render(const QImage& image, const RectF& plate, double t, const Shot& shot, const RectF& island)
{
    if (!makeFrame())
        return;
    const QImage& still = backdrop();
    // Overwrites every pixel of the last frame, so nothing needs clearing. A plain copy works
    // because both images share size, format and a row length of four bytes per pixel.
    std::memcpy(m_bytes.get(), still.constBits(), frameByteCount);

    // The plate: the captured island scaled by the film's one scale, placed by the camera.
    const double pw = image.width() * displayScale;
    const double ph = image.height() * displayScale;
    const double x = (W - pw) / 2;
    double y;
    if (shot.cam == 2) {
        y = 560;
    } else {
        const double centred = (H - ph) / 2 + 30;
        // camBlend 0 puts the plate 30 above the middle, and 1 puts its top edge at 1044. For a
        // plate 400 high that is y = 370 and 644, with 507 at one half.
        y = centred + (1044 - ph - centred) * camBlend;
    }
    // Film pixels per view point, used to find the island inside the captured margins: a 400-point
    // plate drawn 800 wide gives 2, so an island 28 points in from its edge starts 56 pixels in.
    const double sx = plate.width != 0 ? pw / plate.width : 1;
    const double sy = plate.height != 0 ? ph / plate.height : 1;
    const RectF I(x + sx * (island.minX() - plate.minX()), y + sy * (island.minY() - plate.minY()), island.width * sx,
        island.height * sy);

    QPainter painter(&m_frame);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    QPainterSurface surface(painter, H);

    // Painting order is stacking order: glows and sweep go under the plate, captions and end card
    // over it.
    drawGlows(surface, I, t);
    drawSweep(surface, I, t);
    surface.drawImage(image, RectF(x, y, pw, ph), 1);
    // The end time is excluded, so of two captions that meet at one instant only the later one is
    // drawn.
    for (const Cap& cap : captionScript())
        if (cap.t0 <= t && t < cap.t1)
            drawCaption(surface, cap, I, t);
    drawEndCard(surface, icon, webAddress, t);
}
