#include "foundation/TextMeasure.h"

#include "records/Utf8.h"

#include <QFontMetricsF>
#include <QHashFunctions>
#include <QImage>
#include <cmath>
#include <string>
#include <unordered_map>

namespace {

// Point sizes are view points: measure against a device of 72 dpi, where one point is one pixel.
const QPaintDevice* referenceDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return &device;
}

// What names a face at one size: the pinned families all start with the face that is asked for; the
// CJK face behind it follows the interface language and draws other glyph forms, so it is part of the key.
struct FaceKey {
    QString family;
    QString fallback;
    int weight = 0;
    bool italic = false;
    double size = 0;

    explicit FaceKey(const QFont& font, double pointSize)
        : family(font.family())
        , fallback(font.families().value(1))
        , weight(font.weight())
        , italic(font.italic())
        , size(pointSize == 0 ? 0.0 : pointSize) // 0 and −0 are one size
    {
    }
    bool operator==(const FaceKey&) const = default;
};

size_t hashOf(const FaceKey& k)
{
    return qHashMulti(0, k.family, k.fallback, k.weight, k.italic, k.size);
}

struct TextKey {
    FaceKey face;
    QString text;
    bool operator==(const TextKey&) const = default;
};

struct FaceKeyHash {
    size_t operator()(const FaceKey& k) const { return hashOf(k); }
};
struct TextKeyHash {
    size_t operator()(const TextKey& k) const { return qHash(k.text, hashOf(k.face)); }
};

struct Caches {
    std::unordered_map<TextKey, SizeF, TextKeyHash> measured;
    std::unordered_map<FaceKey, double, FaceKeyHash> lineBoxes;
    std::unordered_map<FaceKey, double, FaceKeyHash> ascenders;
    std::unordered_map<FaceKey, double, FaceKeyHash> descenders;
    std::unordered_map<FaceKey, QFont, FaceKeyHash> scaledFonts;
};

Caches& caches()
{
    static Caches c;
    return c;
}

}

SizeF measureText(const QString& text, const QFont& font)
{
    auto& measured = caches().measured;
    TextKey key { FaceKey(font, font.pointSizeF()), text };
    if (auto it = measured.find(key); it != measured.end())
        return it->second;
    QFontMetricsF metrics(font, referenceDevice());
    SizeF size { metrics.horizontalAdvance(text), metrics.height() };
    if (measured.size() > TextCaches::measureLimit)
        measured.clear(); // keeps the buckets
    measured.emplace(std::move(key), size);
    return size;
}

double lineBox(const QFont& font)
{
    auto& lineBoxes = caches().lineBoxes;
    FaceKey key(font, font.pointSizeF());
    if (auto it = lineBoxes.find(key); it != lineBoxes.end())
        return it->second;
    QFontMetricsF metrics(font, referenceDevice());
    double height = std::ceil(metrics.height());
    if (lineBoxes.size() > TextCaches::lineBoxLimit)
        lineBoxes = {};
    lineBoxes.emplace(std::move(key), height);
    return height;
}

double ascender(const QFont& font)
{
    auto& ascenders = caches().ascenders;
    FaceKey key(font, font.pointSizeF());
    if (auto it = ascenders.find(key); it != ascenders.end())
        return it->second;
    double ascent = QFontMetricsF(font, referenceDevice()).ascent();
    if (ascenders.size() > TextCaches::lineBoxLimit)
        ascenders = {};
    ascenders.emplace(std::move(key), ascent);
    return ascent;
}

QFont scaledFont(const QFont& font, double size)
{
    if (std::fabs(size - font.pointSizeF()) < 0.001)
        return font;
    auto& scaled = caches().scaledFonts;
    FaceKey key(font, size);
    if (auto it = scaled.find(key); it != scaled.end())
        return it->second;
    QFont result = font;
    // Qt refuses sizes that are not positive; the original font stands in, as when a face is missing.
    if (size > 0 && std::isfinite(size))
        result.setPointSizeF(size);
    if (scaled.size() > TextCaches::scaledFontLimit)
        scaled = {};
    scaled.emplace(std::move(key), result);
    return result;
}

namespace {

std::vector<TextCuts::Cut>* cutListener = nullptr;

QString cutToWidth(const QString& text, double maxWidth, const QFont& font)
{
    if (!(maxWidth > 8))
        return {};

    // The cut lies within the first span that is wider than the line. Spans grow fourfold from a
    // line's worth, so a text of megabytes (a Write's content on an approval card) is shaped about as
    // far as it shows, never whole: shaping all of it held the frame for seconds.
    constexpr qsizetype firstSpan = 256;
    QString head;
    bool whole = false;
    for (qsizetype span = firstSpan;; span *= 4) {
        whole = span >= text.size();
        head = whole ? text : text.left(span);
        if (!whole && head.back().isHighSurrogate())
            head.chop(1); // whole code points: the head's characters then end where the text's do
        if (whole || measureText(head, font).width > maxWidth)
            break;
    }
    if (whole && measureText(text, font).width <= maxWidth)
        return text;

    const QString ellipsis = QStringLiteral("…");
    QList<uint> ucs4 = head.toUcs4();
    std::u32string codePoints(ucs4.begin(), ucs4.end());
    std::vector<std::size_t> bounds = utf8::graphemeBoundaries(codePoints);
    // bounds ends with the length of the head. Every other bound is one of the text's too; that end may
    // split a character where the head stops short of the text, and the head is wider than the line.
    long n = long(bounds.size()) - 1;
    if (!whole)
        --n;

    QString best = ellipsis;
    long lo = 0, hi = n;
    while (lo <= hi) {
        long k = (lo + hi) / 2;
        QString candidate = QString::fromUcs4(codePoints.data(), qsizetype(bounds[size_t(k)])) + ellipsis;
        if (measureText(candidate, font).width <= maxWidth) {
            best = std::move(candidate);
            lo = k + 1;
        } else {
            hi = k - 1;
        }
    }
    return best;
}

}

QString truncateEllipsis(const QString& text, double maxWidth, const QFont& font)
{
    QString shown = cutToWidth(text, maxWidth, font);
    if (cutListener && shown != text)
        cutListener->push_back({ text, shown, maxWidth, font });
    return shown;
}

namespace TextCuts {
void listen(std::vector<Cut>* into)
{
    cutListener = into;
}

void record(const QString& text, const QString& shown, double maxWidth, const QFont& font)
{
    if (cutListener)
        cutListener->push_back({ text, shown, maxWidth, font });
}
}

std::optional<QFont> fittingFont(const QString& text, double width, const std::vector<double>& sizes, FontWeight weight)
{
    for (double size : sizes) {
        QFont font = systemFont(size, weight);
        if (std::ceil(measureText(text, font).width) <= width)
            return font;
    }
    return std::nullopt;
}

QFont shrunkToFit(const QString& text, double width, double size, double smallest, FontWeight weight)
{
    std::vector<double> sizes;
    for (double step = size; step > smallest; step -= 0.5)
        sizes.push_back(step);
    sizes.push_back(smallest);
    return fittingFont(text, width, sizes, weight).value_or(systemFont(smallest, weight));
}

namespace TextCaches {
std::size_t measuredCount()
{
    return caches().measured.size();
}
std::size_t lineBoxCount()
{
    return caches().lineBoxes.size();
}
std::size_t scaledFontCount()
{
    return caches().scaledFonts.size();
}
void clear()
{
    caches().measured.clear();
    caches().lineBoxes.clear();
    caches().ascenders.clear();
    caches().descenders.clear();
    caches().scaledFonts.clear();
}
}

FontExtents fontExtents(const QFont& font)
{
    // Asked for on every frame by whatever places a baseline; building the metrics costs a font lookup.
    auto& descenders = caches().descenders;
    FaceKey key(font, font.pointSizeF());
    auto it = descenders.find(key);
    if (it == descenders.end()) {
        if (descenders.size() > TextCaches::lineBoxLimit)
            descenders = {};
        it = descenders.emplace(std::move(key), QFontMetricsF(font, referenceDevice()).descent()).first;
    }
    return { ascender(font), it->second };
}
