#include "foundation/BackgroundConfig.h"

namespace BackgroundKinds {

QString rawValue(BackgroundKind kind)
{
    switch (kind) {
    case BackgroundKind::none:
        return QStringLiteral("none");
    case BackgroundKind::image:
        return QStringLiteral("image");
    case BackgroundKind::video:
        return QStringLiteral("video");
    }
    return QStringLiteral("none");
}

std::optional<BackgroundKind> fromRawValue(const QString& raw)
{
    for (BackgroundKind kind : allCases) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

}
