#include "settings/kit/TextMeasure.h"

#include "settings/kit/BoundedMemo.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>

namespace {

// QFont's equality leaves out the resolution its metrics use.
struct Key {
    QFont font;
    double dpi;
    QString text;
    int mode;
    double width;

    bool operator==(const Key&) const = default;
};

size_t qHash(const Key& key, size_t seed = 0)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, key.font);
    seed = combine(seed, key.dpi);
    seed = combine(seed, key.text);
    seed = combine(seed, key.mode);
    seed = combine(seed, key.width);
    return seed;
}

// Bounded: elided texts come in every width a window is dragged through.
constexpr qsizetype limit = 4096;

// The kind of measure stands in the key's mode for advances.
constexpr int advanceMode = -1;

}

namespace TextMeasure {

double advance(const QFont& font, const QString& text)
{
    static QHash<Key, double> all;
    const QFontMetricsF metrics(font);
    return remembered(all, Key { font, metrics.fontDpi(), text, advanceMode, 0 }, limit,
        [&] { return metrics.horizontalAdvance(text); });
}

QString elided(const QFont& font, const QString& text, Qt::TextElideMode mode, double width)
{
    static QHash<Key, QString> all;
    const QFontMetricsF metrics(font);
    return remembered(all, Key { font, metrics.fontDpi(), text, int(mode), width }, limit,
        [&] { return metrics.elidedText(text, mode, width); });
}

}
