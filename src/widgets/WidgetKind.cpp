#include "widgets/WidgetKind.h"

#include "platform/UserDefaults.h"

#include <nlohmann/json.hpp>

namespace WidgetKinds {

QString rawValue(WidgetKind kind)
{
    switch (kind) {
    case WidgetKind::usage:
        return QStringLiteral("usage");
    case WidgetKind::reset:
        return QStringLiteral("reset");
    case WidgetKind::terminals:
        return QStringLiteral("terminals");
    case WidgetKind::battery:
        return QStringLiteral("battery");
    case WidgetKind::clock:
        return QStringLiteral("clock");
    case WidgetKind::wechat:
        return QStringLiteral("wechat");
    case WidgetKind::music:
        return QStringLiteral("music");
    case WidgetKind::system:
        return QStringLiteral("system");
    case WidgetKind::weather:
        return QStringLiteral("weather");
    case WidgetKind::pomodoro:
        return QStringLiteral("pomodoro");
    case WidgetKind::notes:
        return QStringLiteral("notes");
    case WidgetKind::todo:
        return QStringLiteral("todo");
    case WidgetKind::stickies:
        return QStringLiteral("stickies");
    case WidgetKind::launcher:
        return QStringLiteral("launcher");
    case WidgetKind::shortcuts:
        return QStringLiteral("shortcuts");
    case WidgetKind::photos:
        return QStringLiteral("photos");
    case WidgetKind::mirror:
        return QStringLiteral("mirror");
    case WidgetKind::cat:
        return QStringLiteral("cat");
    case WidgetKind::tokenuse:
        return QStringLiteral("tokenuse");
    }
    return QString();
}

std::optional<WidgetKind> fromRawValue(const QString& raw)
{
    for (WidgetKind kind : allCases) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

nlohmann::json toJson(WidgetKind kind)
{
    return rawValue(kind).toStdString();
}

std::optional<WidgetKind> fromJson(const nlohmann::json& value)
{
    if (!value.is_string())
        return std::nullopt;
    return fromRawValue(QString::fromStdString(value.get_ref<const std::string&>()));
}

QString skinKey(WidgetKind kind)
{
    return QStringLiteral("widget.skin.") + rawValue(kind);
}

QString skin(WidgetKind kind, const UserDefaults& defaults)
{
    if (std::optional<std::string> stored = defaults.string(skinKey(kind).toStdString()))
        return QString::fromStdString(*stored);
    return QStringLiteral("classic");
}

QString skin(WidgetKind kind)
{
    return skin(kind, UserDefaults::standard());
}

std::int64_t skinRevision()
{
    static std::int64_t count = 0;
    static const bool following = [] {
        QObject::connect(
            &UserDefaults::standard(), &UserDefaults::changed, &UserDefaults::standard(), [](const QString& key) {
                if (key.startsWith(QLatin1String("widget.skin.")))
                    ++count;
            });
        return true;
    }();
    (void)following;
    return count;
}

}

namespace WidgetSizes {

QString rawValue(WidgetSize size)
{
    switch (size) {
    case WidgetSize::small:
        return QStringLiteral("small");
    case WidgetSize::medium:
        return QStringLiteral("medium");
    case WidgetSize::large:
        return QStringLiteral("large");
    case WidgetSize::wide:
        return QStringLiteral("wide");
    }
    return QString();
}

std::optional<WidgetSize> fromRawValue(const QString& raw)
{
    for (WidgetSize size : allCases) {
        if (rawValue(size) == raw)
            return size;
    }
    return std::nullopt;
}

}
