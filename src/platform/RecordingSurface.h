#pragma once

#include "platform/Surface.h"

#include <vector>

// A Surface that keeps every call, for tests that assert what was drawn: order, rectangles, colours,
// alphas and texts. Each call also notes the shadow in effect when it was made.
class RecordingSurface final : public Surface {
public:
    enum class Kind { save, restore, clip, setShadow, fill, linearGradient, conicGradient, radialGradient, stroke, image, text };

    struct Call {
        Kind kind;
        QPainterPath path; // clip, fill, gradient and stroke
        RectF bounds; // the path's bounding box, or the image's rectangle, or the text's origin
        QColor color; // fill, stroke and text colour
        double lineWidth = 0;
        LineCap cap = LineCap::butt;
        std::vector<double> dashes; // stroke
        std::vector<GradientStop> stops;
        PointF start, end; // linear gradient ends; conic centre in start; radial centres
        double angle = 0; // conic start angle
        double startRadius = 0, endRadius = 0; // radial gradient
        QImage image;
        double opacity = 1;
        QString text;
        QFont font;
        std::optional<Shadow> shadow; // setShadow's argument, or the shadow in effect for a drawing call
    };

    void save() override;
    void restore() override;
    void clip(const QPainterPath& path) override;
    void setShadow(std::optional<Shadow> shadow) override;
    void fillPath(const QPainterPath& path, const QColor& color) override;
    void fillPath(const QPainterPath& path, const LinearGradient& gradient) override;
    void fillPath(const QPainterPath& path, const ConicGradient& gradient) override;
    void fillPath(const QPainterPath& path, const RadialGradient& gradient) override;
    void strokePath(const QPainterPath& path, const Stroke& stroke) override;
    void drawImage(const QImage& image, const RectF& dest, double opacity) override;
    void drawText(const QString& text, const QFont& font, const QColor& color, PointF origin) override;

    const std::vector<Call>& calls() const { return m_calls; }
    // The calls of one kind, in order.
    std::vector<Call> callsOf(Kind kind) const;
    // Every drawing call (fills, gradients, strokes, images, texts), leaving out state changes.
    std::vector<Call> drawings() const;
    void clear() { m_calls.clear(); }

    // Draws every kept call again onto `target`, in order. Saves and restores stay paired: a restore
    // without its save is left out and saves left open are closed at the end, so a recording cut short
    // leaves the target's state as it found it.
    void replay(Surface& target) const;

    // A copy whose paths and fonts share no data with those the drawing code keeps, so it can be
    // replayed on another thread while that code goes on drawing with its own (Qt caches inside both).
    // Images stay shared: nothing writes into a shared image.
    RecordingSurface independentCopy() const;

private:
    Call& record(Kind kind);

    std::vector<Call> m_calls;
    std::vector<std::optional<Shadow>> m_shadows { std::nullopt };
};
