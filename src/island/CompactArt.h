#pragma once

#include "foundation/Geometry.h"
#include "foundation/SystemFont.h"
#include "island/CompactStyle.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

class CompactSources;
class Surface;
struct BatteryStatus;

// Where the weather symbol sits in its slide: an offset in points and an opacity.
struct CompactMotion {
    double offset = 0;
    double opacity = 1;

    bool operator==(const CompactMotion&) const = default;
};

// Draws one compact readout of a style and variant into a rectangle of view coordinates (y up): dates
// and times as coloured text or a small clock face, levels as rings, bars or eight segments, the
// battery as a glyph, weather values as a symbol beside a text. Main thread, like all drawing.
namespace CompactArt {

// Colours; each is used with its alpha replaced by the drawing's (not multiplied).
QColor green();
QColor blue();
QColor red();
QColor yellow();
QColor orange();
QColor purple();
QColor cyan();
// The island's percent ink.
QColor white();
// Absent → white; below 0.6 green, below 0.85 yellow, else red.
QColor loadColor(std::optional<double> fraction);
// Absent → white; above 0.4 green, above 0.15 yellow, else red.
QColor chargeColor(std::optional<double> fraction);

// The readout's primitives. Every size is a factor of m = min(rect height, 38), so a taller rectangle
// draws exactly like a 38-point one of the same width and centre; no text goes below 6 points.
struct Geometry {
    Surface& surface;
    RectF rect;
    double alpha = 1;

    using Part = std::pair<QString, QColor>;

    double m() const;
    // A row of coloured texts, centred, shrunk to fit the width.
    void parts(const std::vector<Part>& parts, double size, double dy = 0) const;
    void dial(const QDateTime& now) const;
    void batteryGlyph(std::optional<double> fraction, bool charging) const;
    void ring(std::optional<double> fraction, const QColor& color, const QString& text,
        std::optional<double> radius = std::nullopt, std::optional<double> width = std::nullopt, bool showText = true,
        bool gradient = false) const;
    void doubleRing(std::optional<double> outer, std::optional<double> inner, bool gradient) const;
    void segments(const QString& text, std::optional<double> fraction, const QColor& color) const;
    void textAndBar(const QString& text, std::optional<double> fraction, const QColor& color, bool thick) const;
    void symbolAndText(const QString& symbol, const QString& text, const QColor& tint, CompactMotion motion) const;
    // The upload line above the centre, the download line below it.
    void networkLines(std::optional<double> up, std::optional<double> down) const;
    void processorMemoryBars(std::optional<double> cpu, std::optional<double> memory) const;

    // The arc of a present fraction: clockwise from the top, cut into pieces that brighten toward the
    // end with a gradient.
    void arcPieces(double fraction, double radius, double lineWidth, const QColor& color, bool gradient) const;
};

// The font of a readout text: the system font, whose digits share one advance, at `size` or 6 points,
// shrunk so `width` fits max(room − 10, 10) when wider.
QFont fittedFont(double size, FontWeight weight, double measuredWidth, double room);

// The sweep in degrees and the piece count of an arc.
double sweep(double fraction);
int pieceCount(double sweep, bool gradient);
// Lit segments of eight: the fraction × 8, rounded half away from zero; none when absent.
int litSegments(std::optional<double> fraction);
// A lunar date: the month part up to "月" in white, the day after it in red; one white part otherwise.
std::vector<Geometry::Part> lunarParts(const QString& text);
// Battery percent: "--", or the rounded percentage and "%", not localised.
QString percent(std::optional<double> fraction);
// A byte rate: below 1000 in bytes, else in K, M or G with one decimal below 100; "--" when absent.
QString speed(std::optional<double> bytesPerSecond);

void draw(Surface& surface, CompactStyle style, CompactVariant variant, const RectF& rect, const QDateTime& now,
    const std::optional<BatteryStatus>& battery, double alpha, CompactMotion motion, CompactSources& sources);
void draw(Surface& surface, CompactStyle style, CompactVariant variant, const RectF& rect, const QDateTime& now,
    const std::optional<BatteryStatus>& battery, double alpha, CompactMotion motion);

}
