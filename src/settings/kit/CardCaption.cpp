#include "settings/kit/CardCaption.h"

#include "settings/kit/Brand.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QStaticText>
#include <cmath>

namespace {

// The caption font never changes while the program runs; its metrics are read once.
const QFontMetricsF& captionMetrics()
{
    static const QFontMetricsF metrics(TextStyle::caption());
    return metrics;
}

// The caption laid out once per text and width and then only drawn: shaping a line (with its CJK
// fallback face) costs far more than drawing it. A few captions per language, so the cache stays small.
const QStaticText& caption(const QString& text, double width)
{
    static QHash<QPair<QString, int>, QStaticText> cache;
    const QPair<QString, int> key(text, int(width));
    auto it = cache.find(key);
    if (it == cache.end()) {
        if (cache.size() > 256)
            cache.clear();
        QString shown = captionMetrics().horizontalAdvance(text) <= width
            ? text
            : captionMetrics().elidedText(text, Qt::ElideRight, width);
        QStaticText staticText(shown);
        staticText.setTextFormat(Qt::PlainText);
        staticText.prepare(QTransform(), TextStyle::caption());
        it = cache.insert(key, staticText);
    }
    return *it;
}

}

namespace CardCaption {

double height()
{
    static const double height = std::ceil(captionMetrics().height());
    return height;
}

void draw(QPainter& painter, const QRectF& box, const QString& text)
{
    const QStaticText& line = caption(text, box.width());
    const double x = box.left() + (box.width() - line.size().width()) / 2;
    painter.drawStaticText(QPointF(x, box.top()), line);
}

}
