#include "settings/kit/Brand.h"

#include "foundation/SystemFont.h"

const QColor& Brand::orange()
{
    static const QColor c = QColor::fromRgbF(0.973f, 0.525f, 0.165f);
    return c;
}

const QFont& Brand::heading()
{
    static const QFont f = systemFont(24, FontWeight::bold);
    return f;
}

const QFont& Brand::cardTitle()
{
    static const QFont f = systemFont(13, FontWeight::semibold);
    return f;
}

#define TL_FONT(name, size, weight)                                                                                    \
    const QFont& TextStyle::name()                                                                                     \
    {                                                                                                                  \
        static const QFont f = systemFont(size, FontWeight::weight);                                                   \
        return f;                                                                                                      \
    }
TL_FONT(body, 13, regular)
TL_FONT(callout, 12, regular)
TL_FONT(subheadline, 11, regular)
TL_FONT(caption, 10, regular)
TL_FONT(captionMedium, 10, medium)
TL_FONT(headline, 13, semibold)
TL_FONT(title3, 15, regular)
TL_FONT(title2, 17, regular)
#undef TL_FONT

QColor withAlpha(const QColor& color, double alpha)
{
    QColor c = color;
    c.setAlphaF(float(color.alphaF() * alpha));
    return c;
}

QColor Foreground::primary(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QColor::fromRgbF(1, 1, 1, 0.85f) : QColor::fromRgbF(0, 0, 0, 0.85f);
}

QColor Foreground::secondary(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QColor::fromRgbF(1, 1, 1, 0.55f) : QColor::fromRgbF(0, 0, 0, 0.50f);
}

QColor Foreground::tertiary(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QColor::fromRgbF(1, 1, 1, 0.25f) : QColor::fromRgbF(0, 0, 0, 0.26f);
}
