#include "foundation/SystemFont.h"

#include "foundation/L10n.h"

#include <QStringList>

double numericValue(FontWeight weight)
{
    switch (weight) {
    case FontWeight::ultraLight:
        return -0.8;
    case FontWeight::thin:
        return -0.6;
    case FontWeight::light:
        return -0.4;
    case FontWeight::regular:
        return 0.0;
    case FontWeight::medium:
        return 0.23;
    case FontWeight::semibold:
        return 0.3;
    case FontWeight::bold:
        return 0.4;
    case FontWeight::heavy:
        return 0.56;
    case FontWeight::black:
        return 0.62;
    }
    return 0.0;
}

QFont::Weight qtWeight(FontWeight weight)
{
    switch (weight) {
    case FontWeight::ultraLight:
        return QFont::ExtraLight;
    case FontWeight::thin:
        return QFont::Thin;
    case FontWeight::light:
        return QFont::Light;
    case FontWeight::regular:
        return QFont::Normal;
    case FontWeight::medium:
        return QFont::Medium;
    case FontWeight::semibold:
        return QFont::DemiBold;
    case FontWeight::bold:
        return QFont::Bold;
    case FontWeight::heavy:
        return QFont::ExtraBold;
    case FontWeight::black:
        return QFont::Black;
    }
    return QFont::Normal;
}

QString cjkFamily(AppLanguage language)
{
    switch (language) {
    case AppLanguage::ja:
        return QStringLiteral("Noto Sans CJK JP");
    case AppLanguage::zhHant:
        return QStringLiteral("Noto Sans CJK TC");
    case AppLanguage::ko:
        return QStringLiteral("Noto Sans CJK KR");
    case AppLanguage::system:
    case AppLanguage::zhHans:
    case AppLanguage::en:
    case AppLanguage::de:
        break;
    }
    return QStringLiteral("Noto Sans CJK SC");
}

QFont systemFont(double pointSize, FontWeight weight)
{
    return systemFont(pointSize, weight, L10n::resolvedIfSettled().value_or(AppLanguage::system));
}

namespace {

// Qt shares the engine that falls back from Noto Sans to other faces between fonts whose primary face
// and style strategy agree, whatever else their family lists say: the first CJK face asked for would
// draw every language. Each CJK face therefore gets a strategy of its own, among those that only
// matter for bitmap fonts (every pinned face is scalable, so none of them changes a glyph).
QFont::StyleStrategy strategyFor(const QString& cjk)
{
    if (cjk.endsWith(u"JP"))
        return QFont::PreferQuality;
    if (cjk.endsWith(u"TC"))
        return QFont::PreferMatch;
    if (cjk.endsWith(u"KR"))
        return QFont::PreferOutline;
    return QFont::PreferDefault;
}

}

QFont systemFont(double pointSize, FontWeight weight, AppLanguage language)
{
    const QString cjk = cjkFamily(language);
    QFont font;
    font.setFamilies({ QStringLiteral("Noto Sans"), cjk });
    font.setStyleStrategy(strategyFor(cjk));
    font.setPointSizeF(pointSize > 0 ? pointSize : 1.0);
    font.setWeight(qtWeight(weight));
    // Unhinted outlines scale smoothly with the island's animated sizes.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QFont monospacedSystemFont(double pointSize, FontWeight weight)
{
    QFont font;
    font.setFamilies({ QStringLiteral("Noto Sans Mono") });
    font.setStyleHint(QFont::Monospace);
    font.setPointSizeF(pointSize > 0 ? pointSize : 1.0);
    font.setWeight(qtWeight(weight));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}
