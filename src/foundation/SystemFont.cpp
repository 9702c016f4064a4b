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

QFont::Weight cjkFaceWeight(FontWeight weight)
{
    return qtWeight(weight) >= QFont::DemiBold ? QFont::Bold : QFont::Normal;
}

QFont systemFont(double pointSize, FontWeight weight)
{
    return systemFont(pointSize, weight, L10n::resolved());
}

QFont systemFont(double pointSize, FontWeight weight, AppLanguage language)
{
    QFont font;
    font.setFamilies({ QStringLiteral("Noto Sans"), cjkFamily(language) });
    font.setPointSizeF(pointSize > 0 ? pointSize : 1.0);
    font.setWeight(qtWeight(weight));
    // Unhinted outlines scale smoothly with the island's animated sizes.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}
