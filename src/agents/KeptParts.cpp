#include "agents/KeptParts.h"

#include <QHashFunctions>
#include <QSet>

PartKey& PartKey::operator<<(double v)
{
    m_key += u' ';
    m_key += QString::number(v, 'g', 17);
    return *this;
}

PartKey& PartKey::operator<<(const QColor& c)
{
    m_key += u' ';
    m_key += QString::number(c.rgba(), 16);
    return *this;
}

PartKey& PartKey::operator<<(const QString& text)
{
    m_key += u' ';
    m_key += QString::number(text.size());
    m_key += u':';
    m_key += text;
    return *this;
}

bool seenBefore(const QString& key)
{
    thread_local QSet<size_t> seen;
    const size_t h = qHash(key);
    if (seen.contains(h))
        return true;
    if (seen.size() >= 4096)
        seen.clear();
    seen.insert(h);
    return false;
}

bool atRest(const WidgetCanvas& canvas, double alpha, PartKey& key)
{
    key << canvas.scaleX << canvas.scaleY << canvas.emphasis << alpha;
    return alpha > 0.999 && seenBefore(key.key());
}
