#include "island/BandItem.h"

#include "foundation/L10n.h"
#include "widgets/IslandWidget.h"
#include "widgets/WidgetRegistry.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <functional>

namespace {

int columns(WidgetSize size)
{
    switch (size) {
    case WidgetSize::small:
        return 2;
    case WidgetSize::medium:
    case WidgetSize::large:
        return 4;
    case WidgetSize::wide:
        return 0;
    }
    return 0;
}

}

QString BandItem::key() const
{
    switch (kind) {
    case Kind::sessions:
        return QStringLiteral("sessions");
    case Kind::quota:
        return QStringLiteral("quota");
    case Kind::music:
        return QStringLiteral("music");
    case Kind::clock:
        return QStringLiteral("clock");
    case Kind::focus:
        return QStringLiteral("focus");
    case Kind::widget:
        break;
    }
    return QStringLiteral("w:") + WidgetKinds::rawValue(widget) + QLatin1Char(':') + WidgetSizes::rawValue(size);
}

QString BandItem::title() const
{
    switch (kind) {
    case Kind::sessions:
        return L(QStringLiteral("会话"));
    case Kind::quota:
        return L(QStringLiteral("额度"));
    case Kind::music:
        return L(QStringLiteral("音乐"));
    case Kind::clock:
        return L(QStringLiteral("时钟"));
    case Kind::focus:
        return L(QStringLiteral("专注"));
    case Kind::widget:
        break;
    }
    return WidgetRegistry::widget(widget).title();
}

double BandItem::baseWidth() const
{
    switch (kind) {
    case Kind::sessions:
        return 100;
    case Kind::quota:
        return 138;
    case Kind::music:
        return 196;
    case Kind::clock:
        return 118;
    case Kind::focus:
        return 56;
    case Kind::widget:
        break;
    }
    // The grid width of the size: 48 per column less the 8-point gutter.
    double frame = 48.0 * columns(size) - 8;
    return std::ceil(std::max(0.0, frame) * 62 / 88);
}

std::optional<BandItem> BandItem::fromKey(const QString& key)
{
    if (key == QLatin1String("sessions"))
        return BandItem { Kind::sessions };
    if (key == QLatin1String("quota"))
        return BandItem { Kind::quota };
    if (key == QLatin1String("music"))
        return BandItem { Kind::music };
    if (key == QLatin1String("clock"))
        return BandItem { Kind::clock };
    if (key == QLatin1String("focus"))
        return BandItem { Kind::focus };
    QStringList parts = key.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (parts.size() != 3 || parts[0] != QLatin1String("w"))
        return std::nullopt;
    std::optional<WidgetKind> kind = WidgetKinds::fromRawValue(parts[1]);
    std::optional<WidgetSize> size = WidgetSizes::fromRawValue(parts[2]);
    if (!kind || *kind == WidgetKind::terminals || !size)
        return std::nullopt;
    if (*size != WidgetSize::small && *size != WidgetSize::medium)
        return std::nullopt;
    return makeWidget(*kind, *size);
}

const std::vector<BandItem>& BandItem::defaults()
{
    static const std::vector<BandItem> items {
        { Kind::sessions },
        { Kind::quota },
        { Kind::music },
        { Kind::clock },
        { Kind::focus },
    };
    return items;
}

const std::vector<WidgetKind>& BandItem::offered()
{
    static const std::vector<WidgetKind> kinds = [] {
        std::vector<WidgetKind> all;
        for (WidgetKind kind : WidgetKinds::allCases) {
            if (kind != WidgetKind::terminals)
                all.push_back(kind);
        }
        return all;
    }();
    return kinds;
}

bool BandItem::operator==(const BandItem& other) const
{
    if (kind != other.kind)
        return false;
    return kind != Kind::widget || (widget == other.widget && size == other.size);
}

std::size_t std::hash<BandItem>::operator()(const BandItem& item) const noexcept
{
    // The case index in the order sessions, quota, music, clock, focus, widget; a widget adds its kind's
    // and size's raw values.
    std::size_t index = 5;
    switch (item.kind) {
    case BandItem::Kind::sessions:
        index = 0;
        break;
    case BandItem::Kind::quota:
        index = 1;
        break;
    case BandItem::Kind::music:
        index = 2;
        break;
    case BandItem::Kind::clock:
        index = 3;
        break;
    case BandItem::Kind::focus:
        index = 4;
        break;
    case BandItem::Kind::widget:
        break;
    }
    std::size_t seed = std::hash<std::size_t>()(index);
    auto mix = [&seed](std::size_t v) { seed ^= v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    if (item.kind == BandItem::Kind::widget) {
        mix(qHash(WidgetKinds::rawValue(item.widget)));
        mix(qHash(WidgetSizes::rawValue(item.size)));
    }
    return seed;
}
