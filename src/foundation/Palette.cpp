#include "foundation/Palette.h"

#include "foundation/L10n.h"
#include "foundation/SystemFont.h"

#include <array>
#include <optional>

namespace {

QColor white(double alpha)
{
    return QColor::fromRgbF(1, 1, 1, float(alpha));
}
QColor black(double alpha)
{
    return QColor::fromRgbF(0, 0, 0, float(alpha));
}
QColor fractions(double r, double g, double b, double alpha = 1)
{
    return QColor::fromRgbF(r, g, b, alpha);
}

}

#define TL_COLOR(name, value)                                                                                          \
    const QColor& name()                                                                                               \
    {                                                                                                                  \
        static const QColor c = value;                                                                                 \
        return c;                                                                                                      \
    }

using FontsByLanguage = std::array<std::optional<QFont>, AppLanguages::allCases.size()>;

// One font per interface language, made on first use in it: the CJK face behind Noto Sans follows the
// language (Simplified Chinese until it is settled), and a reference handed out earlier stays valid.
#define TL_FONT(name, size, weight)                                                                                    \
    const QFont& name()                                                                                                \
    {                                                                                                                  \
        static FontsByLanguage fonts;                                                                                  \
        const AppLanguage language = L10n::resolvedIfSettled().value_or(AppLanguage::system);                          \
        auto& f = fonts[size_t(language)];                                                                             \
        if (!f)                                                                                                        \
            f = systemFont(size, FontWeight::weight, language);                                                        \
        return *f;                                                                                                     \
    }

namespace DS {
TL_COLOR(ink1, white(0.95))
TL_COLOR(ink2, white(0.58))
TL_COLOR(ink3, white(0.34))
TL_COLOR(track, white(0.12))
TL_COLOR(well, white(0.07))
TL_COLOR(running, QColor(77, 163, 255))
TL_COLOR(waiting, QColor(255, 176, 32))
TL_COLOR(done, QColor(52, 199, 89))
TL_COLOR(error, QColor(255, 69, 58))

TL_FONT(caption, 11, semibold)
TL_FONT(micro, 10, medium)
TL_FONT(body, 12, regular)
TL_FONT(bodyStrong, 12, semibold)
TL_FONT(title, 14, semibold)
}

namespace Ink {
TL_COLOR(island, QColor(0, 0, 0))
TL_COLOR(cardBody, QColor(0, 0, 0))
TL_COLOR(percent, QColor(226, 226, 222))
TL_COLOR(grok, QColor(170, 170, 170))
TL_COLOR(typed, QColor(200, 200, 198))
TL_COLOR(reply, QColor(188, 188, 184))
TL_COLOR(title, QColor(146, 146, 142))
TL_COLOR(meta, QColor(124, 124, 120))
TL_COLOR(secondary, QColor(120, 120, 120))
TL_COLOR(lightOff, QColor(82, 82, 82))
TL_COLOR(lightOn, QColor(214, 214, 208))

namespace {
double g_bodyAlpha = 1;
}

double bodyAlpha()
{
    return g_bodyAlpha;
}

void setBodyAlpha(double alpha)
{
    g_bodyAlpha = alpha;
}
}

namespace SkinPaint {
TL_COLOR(paper, fractions(0.97, 0.96, 0.93))
TL_COLOR(paperInk, fractions(0.13, 0.13, 0.15))
TL_COLOR(paperInk2, fractions(0.45, 0.45, 0.48))
}

namespace Card {
TL_COLOR(tileFill, white(0.075))
TL_COLOR(hairline, white(0.12))
TL_COLOR(plateFill, white(0.06))
TL_COLOR(plateRim, white(0.10))
TL_COLOR(badgeRed, QColor(255, 59, 48))
TL_COLOR(calmGreen, QColor(52, 199, 89))
}

namespace GridCard {
TL_FONT(valueFont, 26, regular)
}

namespace LightUI {
TL_COLOR(page, fractions(0.965, 0.965, 0.972))
TL_COLOR(card, white(1))
TL_COLOR(stroke, black(0.07))
TL_COLOR(hairline, black(0.08))
TL_COLOR(well, black(0.05))
TL_COLOR(shadow, black(0.05))
TL_COLOR(ink1, fractions(0.11, 0.11, 0.13))
TL_COLOR(ink2, fractions(0.42, 0.42, 0.46))
TL_COLOR(accent, fractions(0.96, 0.52, 0.16))
TL_COLOR(accentSoft, fractions(0.96, 0.52, 0.16, 0.12))
TL_COLOR(star, fractions(1.0, 0.73, 0.0))
}
