#pragma once

#include "foundation/Geometry.h"
#include "widgets/WidgetKind.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

class Surface;
class WidgetOverlayProvider;
struct WidgetCanvas;
struct WidgetContext;

// Where a widget's main figure sits, in widget points, so the island can draw text in line with it.
struct WidgetAnchor {
    double x = 0;
    double baseline = 0;
    double fontSize = 0;

    bool operator==(const WidgetAnchor&) const = default;
};

// The stored fields every widget object carries, as the registry builds it; none of them changes later.
struct WidgetFields {
    WidgetKind kind = WidgetKind::usage;
    QString symbol;
    WidgetSize defaultSize = WidgetSize::medium;
    std::vector<WidgetSize> sizes;
    bool fitsEar = true;
    // The Simplified Chinese source text of the title, looked up with L() on every read.
    QString titleKey;

    bool operator==(const WidgetFields&) const = default;
};

// One widget the island can show. Exactly one object exists per kind for the program's lifetime,
// owned by the registry and shared by every island; the island and the layout code reach widgets only
// through these operations. Main thread only.
//
// Coordinates handed to a widget are widget-local: origin at its top-left corner, y down, widget points.
// Every operation that is not pure virtual carries the behaviour a widget gets when it does not provide
// its own; those defaults are part of the interface, not placeholders.
class IslandWidget {
public:
    explicit IslandWidget(WidgetFields fields);
    virtual ~IslandWidget();
    IslandWidget(const IslandWidget&) = delete;
    IslandWidget& operator=(const IslandWidget&) = delete;

    WidgetKind kind() const { return m_fields.kind; }
    const QString& symbol() const { return m_fields.symbol; }
    WidgetSize defaultSize() const { return m_fields.defaultSize; }
    const std::vector<WidgetSize>& sizes() const { return m_fields.sizes; }
    bool fitsEar() const { return m_fields.fitsEar; }
    const WidgetFields& fields() const { return m_fields; }
    // Only the terminals widget is wide: its strip spans the whole body.
    bool isWide() const { return m_fields.defaultSize == WidgetSize::wide; }

    // The title in the interface language, read afresh on every call.
    virtual QString title() const = 0;
    // The height the content takes at `width`; `limit` is the most there is, which a widget may ignore.
    virtual double bodyHeight(double width, double limit, const WidgetContext& ctx) = 0;
    virtual void draw(
        Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size, const WidgetContext& ctx)
        = 0;

    // Small 2 × 2, medium 4 × 2, large 4 × 4; the wide strip takes no grid cells.
    virtual GridSpan gridSpan(const WidgetContext& ctx, WidgetSize size) const;
    virtual std::optional<WidgetAnchor> anchor(Placement placement, SizeF size, const WidgetContext& ctx);
    // Names the sub-area under the pointer; it enters the repaint key. 0 is no particular area.
    virtual int hoverRegion(PointF point, Placement placement, SizeF size, const WidgetContext& ctx);
    virtual bool isAnimating(Placement placement, const WidgetContext& ctx);
    // What must be repainted every frame while animating: the whole widget unless the widget knows better.
    virtual std::vector<RectF> animatedRects(Placement placement, SizeF size, const WidgetContext& ctx);
    // Texts that change on a clock of their own (a running session's elapsed time), each with the widget
    // rectangle it is drawn in. They stay out of the island's repaint key: while the rest stands still a
    // text that changed repaints only its own rectangle. None unless the widget has such texts.
    struct TickingText {
        RectF rect;
        QString text;
        bool operator==(const TickingText&) const = default;
    };
    virtual std::vector<TickingText> tickingTexts(Placement placement, SizeF size, const WidgetContext& ctx);
    // Changes whenever what the widget shows changes, so an unchanged one lets the island reuse its image.
    virtual std::int64_t revision() const;
    // The notifications posted whenever revision() moves from outside the island's frames (its store
    // saved, a sample arrived, its timer ticked): each island that places the widget observes them and
    // draws it again. None unless the widget shows such a store.
    virtual std::vector<QString> changeNotices() const;
    // Seconds from now until what the widget shows moves with time alone (the day column at the next
    // local hour, say), so the island asks for that frame; nothing while only a change can move it.
    virtual std::optional<double> nextChange(const WidgetContext& ctx) const;
    // True when the widget took the click.
    virtual bool click(PointF point, Placement placement, SizeF size, const WidgetContext& ctx);
    virtual bool scrollBy(double dy, PointF point, SizeF size, const WidgetContext& ctx);
    // True when the kind starts being shown on any island, false when it has left all of them; widgets
    // that poll, time or capture start and stop that work here.
    virtual void setVisible(bool visible);
    // The live layer over part of the widget's face, for the few widgets that have one.
    virtual WidgetOverlayProvider* overlayProvider();

private:
    WidgetFields m_fields;
};

// A kind whose family has not installed its widget: the table's fields and title, no content.
class PlainWidget final : public IslandWidget {
public:
    using IslandWidget::IslandWidget;

    QString title() const override;
    double bodyHeight(double width, double limit, const WidgetContext& ctx) override;
    void draw(Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size,
        const WidgetContext& ctx) override;
};
