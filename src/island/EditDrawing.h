#pragma once

#include "foundation/Geometry.h"
#include "foundation/WidgetCanvas.h"
#include "island/DragState.h"
#include "widgets/LayoutResult.h"
#include "widgets/WidgetKind.h"

#include <QImage>
#include <map>
#include <optional>

class LayoutEditorPort;
struct EditorState;
class Surface;

// The picture of a widget drawn in the edit mode, with what it was drawn for.
struct EditWidgetImage {
    SizeF size;
    Placement placement = Placement::body;
    double scale = 1;
    quint64 language = 0;
    // The widget with an 8-point margin: (w + 16) × (h + 16) points at the panel's scale.
    QImage image;
};

// What the edit mode adds to the open island's picture, and the road by which the island draws each
// placed widget: the free ear slots, grid squares, the new-row band and the empty zone; the dashed
// placeholder of the dragged widget; the dragged widget under the pointer; and every widget, from a
// picture cached per widget while the edit mode shows. Main thread.
class EditDrawing {
public:
    EditDrawing(LayoutEditorPort& port, const std::optional<DragState>& drag, const EditorState& state);

    // The edit card of a widget frame of size (w, h), widget coordinates.
    static RectF editCard(Placement placement, SizeF size, double menuBar, bool wide);
    // Whether a kind's edit card reaches past its frame: only the terminals strip does, which spans the
    // grid between rows. Placed as a grid cell among others, its card is its frame like any widget's, or
    // it would cover its neighbours' edges and stand above its row.
    static bool stripCard(WidgetKind kind, const LayoutResult& layout);

    void drawEmptySlots(Surface& surface, double alpha);
    // The free 2 × 2 blocks on even columns and rows; `ox` is the view x of the layout's left edge.
    void drawGridDots(Surface& surface, double alpha, double ox);
    void drawNewRowBand(Surface& surface, double alpha);
    void drawPlaceholder(Surface& surface, WidgetKind kind, double alpha);
    void drawPreview(Surface& surface);
    // What the dragged widget under the pointer covers: its card and picture with room for the shadow,
    // view coordinates; nothing while no drag has started. A drag frame that moves only the widget
    // repaints this area where it was and where it is.
    std::optional<RectF> previewArea() const;
    void drawEditingWidget(Surface& surface, WidgetKind kind, const WidgetCanvas& canvas, SizeF size, Placement placement);
    // The widget's content, live.
    void draw(Surface& surface, WidgetKind kind, const WidgetCanvas& canvas, SizeF size, Placement placement);

    const std::map<WidgetKind, EditWidgetImage>& editWidgetImages() const { return m_images; }
    void clearImages() { m_images.clear(); }
    const std::optional<RectF>& rowHintRect() const { return m_rowHintRect; }
    // How many pictures were rendered; a new size, placement, scale or language renders once more.
    int renders() const { return m_renders; }

    // Where QImage cannot allocate (absurd sizes), nothing is cached and the widget is drawn live.
    static QImage makePicture(SizeF size, double scale);

private:
    LayoutEditorPort& m_port;
    const std::optional<DragState>& m_drag;
    const EditorState& m_state;
    std::map<WidgetKind, EditWidgetImage> m_images;
    std::optional<RectF> m_rowHintRect;
    int m_renders = 0;
};
