#pragma once

#include "foundation/WidgetCanvas.h"
#include "platform/Surface.h"

#include <QColor>
#include <QLatin1StringView>
#include <QString>

// Parts of the session views that stay the same frame after frame (a card's plate with its texts, the
// lines of a diff box) are drawn once into a kept image and blitted after that: one blit instead of a
// plate the size of the part and every text blended over it. Main thread.

// The key of a kept part: a name, then numbers, colours and texts appended one by one.
class PartKey {
public:
    explicit PartKey(QLatin1StringView name)
        : m_key(name)
    {
    }
    PartKey& operator<<(double v);
    PartKey& operator<<(const QColor& c);
    // Led by its length, so no two lists of texts make the same key.
    PartKey& operator<<(const QString& text);
    const QString& key() const { return m_key; }

private:
    QString m_key;
};

// True when the key was asked for before: a key seen once is most likely one frame of a motion (a fade,
// a scroll, the island growing), which a kept image would not outlive.
bool seenBefore(const QString& key);

// Whether a part is at rest: drawn at full alpha and under a key seen before. Completes the key with the
// canvas's scale and emphasis and the alpha.
bool atRest(const WidgetCanvas& canvas, double alpha, PartKey& key);

// Draws a part through a kept image when it is at rest, otherwise directly. The key names everything the
// part is drawn from besides the canvas and the alpha. `rect` is the part's widget rectangle; `draw`
// paints it, within the rectangle grown by a point, on the surface it is handed.
template <typename Draw>
void drawKept(Surface& surface, const WidgetCanvas& canvas, double alpha, PartKey key, const RectF& rect, const Draw& draw)
{
    if (!atRest(canvas, alpha, key)) {
        draw(surface);
        return;
    }
    surface.drawCached(key.key(), canvas.rect(rect), 1, 1, [&](Surface& target, double) { draw(target); });
}
