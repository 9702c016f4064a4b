#pragma once

#include "foundation/Geometry.h"
#include "island/DragState.h"
#include "island/Tween.h"
#include "widgets/DampedRect.h"
#include "widgets/WidgetKind.h"

#include <QFont>
#include <QImage>
#include <QStringList>
#include <QString>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class LayoutEditorPort;
struct EditorState;
class Surface;

// The card of unplaced widgets that hangs 10 points below the island while the layout edit mode shows:
// one tile per widget kind not in the island, a title, a hint and the Done and Reset buttons. Tiles are
// laid out in card coordinates (origin at the card's top-left, y down). Main thread.
class WidgetPalette {
public:
    WidgetPalette(LayoutEditorPort& port, const std::optional<DragState>& drag, const EditorState& state);

    // The kinds offered now, in the order of all kinds: neither shown in the island nor being dragged.
    std::vector<WidgetKind> paletteKinds() const;
    // The card height for a card width: 114 for one row of tiles or none, plus 68 per further row.
    double paletteHeight(double width) const;
    static double heightFor(std::size_t tiles, double width);
    static int tilesPerRow(double width);
    // The resting frame of the tile at a palette position, card coordinates.
    RectF paletteTileTarget(int index) const;
    static RectF tileFrame(int index, double width);

    // The card width for the island this frame: never narrower than 520.
    double cardWidth() const;
    // The card in view coordinates, centred under the island.
    RectF card() const;
    // The buttons in card coordinates for a card width.
    static RectF doneButton(double width) { return { width - 76, 9, 60, 26 }; }
    // The reset button; a label wider than it leaves ("Zurücksetzen") widens it to the left.
    static RectF resetButton(double width);

    // A tile's name as drawn: its font and one or two lines (top first) within `room` points.
    struct TileName {
        QFont font;
        QStringList lines;
    };
    static TileName tileName(const QString& title, double room);
    // A card rectangle in view coordinates.
    static RectF toView(const RectF& card, const RectF& r)
    {
        return { card.minX() + r.minX(), card.maxY() - r.maxY(), r.width, r.height };
    }

    // The tile under a view point with its view frame, at the tiles' animated frames; nothing between
    // tiles, on a button or outside the card.
    std::optional<std::pair<WidgetKind, RectF>> hitPaletteTile(PointF point) const;

    // Springs the tiles towards their places; whether any of them still moves or fades, which the next
    // frame must step again.
    bool stepPalette(double dt);
    // The card at the edit mode's visibility `alpha`.
    void drawPalette(Surface& surface, double alpha);
    // What the card drawn at `alpha` fills with opaque paint: its inside clear of the rounded corners,
    // view coordinates; nothing while it fades.
    std::vector<RectF> opaqueArea(double alpha) const;

    // The tile image of a symbol name at 17 points in the percent ink; an unknown name shows
    // "square.grid.2x2". Kept until the island goes.
    std::optional<QImage> symbol(const QString& name);

    const std::map<WidgetKind, DampedRect>& tiles() const { return m_anim; }
    const std::map<WidgetKind, Tween>& fades() const { return m_fade; }

private:
    // The card's entrance: scaled about its top edge's middle and lifted while it fades in.
    struct Entrance {
        double scale = 1;
        double lift = 0;
    };
    Entrance entrance(double alpha) const;

    LayoutEditorPort& m_port;
    const std::optional<DragState>& m_drag;
    const EditorState& m_state;
    std::map<WidgetKind, DampedRect> m_anim;
    std::map<WidgetKind, Tween> m_fade;
    std::map<QString, QImage> m_symbols;
};
