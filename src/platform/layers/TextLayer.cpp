#include "platform/layers/TextLayer.h"

#include "platform/layers/KeptCoverage.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <cmath>
#include <optional>

namespace layers {

// The text laid out and shaped as QPainter::drawText lays out one line from the top left of a
// rectangle: shaping costs far more than drawing the glyphs, and a label's text rarely changes.
struct TextLayer::Kept {
    QString string;
    QFont font;
    Qt::LayoutDirection direction = Qt::LayoutDirectionAuto;
    QTextLayout layout;
    QSizeF size; // the line's natural width and its height
    // The glyphs' pixels on the device last drawn on, rasterized the second time the line is drawn in
    // the same place (as a shape's outline is).
    QTransform device;
    QSize deviceSize;
    int hints = -1;
    std::optional<KeptCoverage> glyphs;
    bool glyphsTried = false; // once tried and found not to match Qt, the line is drawn by Qt
};

namespace {

// Texts drawText would lay out in one line from its start, with nothing to rewrite first (line breaks,
// tabs, length variants).
bool isPlainLine(const QString& text)
{
    for (QChar c : text)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar(0x9c) || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            return false;
    return true;
}

// Whether Qt lays glyphs on a premultiplied image as it lays a solid fill's coverage: where the
// platform blends text with a gamma curve it does not, and the glyphs are drawn by Qt every time.
// Asked once, of the engine itself, with a few colours over translucent and opaque pixels.
bool glyphsBlendAsCoverage()
{
    static const bool same = [] {
        const QString sample = QStringLiteral("Ag \u00e9 12:45 ~/src");
        for (const bool opaque : { false, true })
            for (const QColor& colour : { QColor::fromRgbF(1, 1, 1, 0.92f), QColor(Qt::black), QColor(77, 153, 255) })
                for (const double opacity : { 1.0, 0.5 }) {
                    QImage background(150, 24, QImage::Format_ARGB32_Premultiplied);
                    for (int y = 0; y < background.height(); ++y)
                        for (int x = 0; x < background.width(); ++x)
                            background.setPixel(x, y,
                                qPremultiply(qRgba((x * 37 + y * 11) % 256, (x * 5 + y * 53) % 256, (x * y) % 256,
                                    opaque ? 255 : (x / 3 + y) % 4 * 85)));
                    auto paint = [&](QPainter& p) {
                        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
                        p.scale(2, 2);
                        p.setFont(QFont());
                    };
                    QImage byQt = background.copy();
                    {
                        QPainter p(&byQt);
                        paint(p);
                        p.setOpacity(opacity);
                        p.setPen(colour);
                        p.drawText(QPointF(3.3, 9), sample);
                    }
                    QImage kept = background.copy();
                    QPainter p(&kept);
                    paint(p);
                    p.setOpacity(opacity);
                    KeptCoverage::capture(kept.size(), p.deviceTransform(), int(p.renderHints()), [&](QPainter& q) {
                        q.setFont(p.font());
                        q.setPen(Qt::white);
                        q.drawText(QPointF(3.3, 9), sample);
                    }).blendOnto(p, colour);
                    p.end();
                    if (kept != byQt)
                        return false;
                }
        return true;
    }();
    return same;
}

// The pixels of a line's glyphs, glyph by glyph: neighbouring glyphs may share pixels, which Qt lays
// one glyph over the other. Nothing where laying them would not give Qt's own pixels (a font whose
// glyphs are pictures of their own, a script whose glyphs Qt lays in another order): those lines are
// tried once, on a patterned piece of their own size, in two colours.
std::optional<KeptCoverage> glyphsOf(const QTextLine& line, QSize deviceSize, const QTransform& device, int hints)
{
    const QList<QGlyphRun> runs = line.glyphRuns();
    std::vector<std::pair<qsizetype, qsizetype>> glyphs;
    for (qsizetype r = 0; r < runs.size(); ++r)
        for (qsizetype g = 0; g < runs[r].glyphIndexes().size(); ++g)
            glyphs.emplace_back(r, g);
    // Each glyph's box on the device, with room for antialiasing; their union is all the capture draws on.
    auto boxOf = [&](const QTransform& transform, size_t i) {
        const QGlyphRun& run = runs[glyphs[i].first];
        const qsizetype g = glyphs[i].second;
        const QRectF box = run.rawFont().boundingRect(run.glyphIndexes()[g]).translated(run.positions()[g]);
        return transform.mapRect(box).toAlignedRect().adjusted(-3, -3, 3, 3);
    };
    QRect area;
    for (size_t i = 0; i < glyphs.size(); ++i)
        area |= boxOf(device, i);
    QRect touched;
    KeptCoverage kept = KeptCoverage::captureEach(
        deviceSize, area, device, hints, int(glyphs.size()),
        [&](QPainter& q, int i) {
            const QGlyphRun& run = runs[glyphs[size_t(i)].first];
            const qsizetype g = glyphs[size_t(i)].second;
            QGlyphRun one;
            one.setRawFont(run.rawFont());
            one.setFlags(run.flags());
            one.setGlyphIndexes({ run.glyphIndexes()[g] });
            one.setPositions({ run.positions()[g] });
            q.setPen(Qt::white);
            q.drawGlyphRun(QPointF(0, 0), one);
            return boxOf(q.deviceTransform(), size_t(i));
        },
        &touched);
    if (touched.isEmpty())
        return kept;
    const QRect piece = touched.adjusted(-2, -2, 2, 2);
    for (const QColor& colour : { QColor::fromRgbF(1, 1, 1, 0.9f), QColor(40, 120, 230) }) {
        QImage byQt(piece.size(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < byQt.height(); ++y)
            for (int x = 0; x < byQt.width(); ++x)
                byQt.setPixel(x, y,
                    qPremultiply(
                        qRgba((x * 37 + y * 11) % 256, (x * 5 + y * 53) % 256, (x * y) % 256, (x / 3 + y) % 4 * 85)));
        QImage laid = byQt.copy();
        {
            QPainter p(&byQt);
            p.setRenderHints(QPainter::RenderHints(hints));
            p.setTransform(device * QTransform::fromTranslate(-piece.x(), -piece.y()));
            p.setPen(colour);
            line.draw(&p, QPointF(0, 0));
        }
        QPainter p(&laid);
        kept.blendOnto(p, colour, piece.topLeft());
        p.end();
        if (laid != byQt)
            return std::nullopt;
    }
    return kept;
}

} // namespace

TextLayer::TextLayer() = default;
TextLayer::~TextLayer() = default;

std::shared_ptr<TextLayer> TextLayer::create()
{
    return std::shared_ptr<TextLayer>(new TextLayer);
}

void TextLayer::setString(const QString& text)
{
    if (model().text.string == text)
        return;
    change(KeyPath::Unknown, [&](LayerProperties& p) { p.text.string = text; });
}

void TextLayer::setFont(const QFont& font)
{
    if (model().text.font == font)
        return;
    change(KeyPath::Unknown, [&](LayerProperties& p) { p.text.font = font; });
}

void TextLayer::setFontSize(double size)
{
    if (model().text.fontSize == size)
        return;
    if (std::isfinite(size) && size > 0)
        change(KeyPath::FontSize, [&](LayerProperties& p) { p.text.fontSize = size; });
}

void TextLayer::setForegroundColor(const Color& color)
{
    if (model().text.foregroundColor == color)
        return;
    change(KeyPath::ForegroundColor, [&](LayerProperties& p) { p.text.foregroundColor = color; });
}

void TextLayer::setAlignment(TextAlignment alignment)
{
    if (model().text.alignment == alignment)
        return;
    change(KeyPath::Unknown, [&](LayerProperties& p) { p.text.alignment = alignment; });
}

int TextLayer::contentPieces(const LayerProperties& p) const
{
    return p.text.string.isEmpty() || !p.text.foregroundColor.isVisible() ? 0 : 1;
}

void TextLayer::drawContent(QPainter& painter, const LayerProperties& p, double) const
{
    const TextProperties& t = p.text;
    if (t.string.isEmpty() || !t.foregroundColor.isVisible() || !(t.fontSize > 0))
        return;
    const RectF b = p.bounds.standardized();
    QFont font = t.font;
    // Layer points are the painter's logical units; convert through the device's dots per inch so the
    // text is fontSize units tall whatever device draws it.
    int dpi = painter.device() ? painter.device()->logicalDpiY() : 72;
    font.setPointSizeF(t.fontSize * 72.0 / (dpi > 0 ? dpi : 72));
    painter.setFont(font);
    painter.setPen(t.foregroundColor.toQColor());
    painter.translate(b.x, b.y + b.height);
    painter.scale(1, -1);
    const QRectF box(0, 0, b.width, b.height);
    const bool left = t.alignment != TextAlignment::Center && t.alignment != TextAlignment::Right;
    if (left && isPlainLine(t.string)) {
        // painter.font() is the font bound to the device, as drawText uses it.
        if (!m_kept || m_kept->string != t.string || m_kept->font != painter.font()
            || m_kept->direction != painter.layoutDirection()) {
            m_kept = std::make_unique<Kept>();
            m_kept->string = t.string;
            m_kept->font = painter.font();
            m_kept->direction = painter.layoutDirection();
            QTextLayout& layout = m_kept->layout;
            layout.setText(t.string);
            layout.setFont(painter.font());
            QTextOption option;
            option.setTextDirection(painter.layoutDirection());
            option.setAlignment(Qt::AlignLeft);
            layout.setTextOption(option);
            layout.setCacheEnabled(true);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            line.setLineWidth(0x01000000);
            line.setPosition(QPointF(0, 0));
            layout.endLayout();
            m_kept->size = QSizeF(line.naturalTextWidth(), line.height());
        }
        // Text running over its box is cut at the box, as drawText cuts it.
        const bool cut = !box.contains(QRectF(QPointF(0, 0), m_kept->size));
        if (cut) {
            painter.save();
            painter.setClipRect(box, Qt::IntersectClip);
        }
        if (!cut && KeptCoverage::canBlendOnto(painter) && glyphsBlendAsCoverage()) {
            Kept& k = *m_kept;
            const QSize deviceSize = static_cast<const QImage*>(painter.device())->size();
            if (k.device != painter.deviceTransform() || k.deviceSize != deviceSize
                || k.hints != int(painter.renderHints())) {
                k.device = painter.deviceTransform();
                k.deviceSize = deviceSize;
                k.hints = int(painter.renderHints());
                k.glyphs.reset();
                k.glyphsTried = false;
            } else {
                if (!k.glyphsTried) {
                    k.glyphs = glyphsOf(k.layout.lineAt(0), deviceSize, k.device, k.hints);
                    k.glyphsTried = true;
                }
                if (k.glyphs) {
                    k.glyphs->blendOnto(painter, t.foregroundColor.toQColor());
                    return;
                }
            }
        }
        m_kept->layout.lineAt(0).draw(&painter, QPointF(0, 0));
        if (cut)
            painter.restore();
        return;
    }
    int horizontal = t.alignment == TextAlignment::Center ? Qt::AlignHCenter
        : t.alignment == TextAlignment::Right             ? Qt::AlignRight
                                                          : Qt::AlignLeft;
    painter.drawText(box, horizontal | Qt::AlignTop, t.string);
}

} // namespace layers
