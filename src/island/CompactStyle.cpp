/*
 * Describes each readout in one table and turns stored preferences into what the closed island
 * shows. Lookups by style index that table directly, while stored text comes back to an enum
 * through a search over the raw values. The preference functions build on one another: the variant
 * depends on the resolved style, the rectangle on both sides' styles, and the signature on all of
 * these plus the clamped offsets. Settings are read afresh on each call, so a result holds only
 * until the defaults change.
 */
#include "island/CompactStyle.h"

#include "foundation/IslandPrefs.h"
#include "foundation/L10n.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

using V = CompactVariant;

// One table row. The raw text is also what the preferences store, so changing it makes a saved
// choice unreadable. The title is a key handed to L, not the final text.
struct StyleInfo {
    const char* raw;
    CompactCategory category;
    const char* titleKey;
    const char* symbol;
    std::vector<CompactVariant> variants;
    double sideWidth;
};

// Variant lists shared by several rows. The first entry is what a side falls back to, so a list
// must not be empty and its order matters.
const std::vector<V> standardOnly { V::standard };
const std::vector<V> progress { V::standard, V::ring, V::gradient, V::segments, V::text };
const std::vector<V> withText { V::standard, V::text };
const std::vector<V> sampled { V::standard, V::gradient, V::segments, V::bar, V::text };
const std::vector<V> levelled { V::standard, V::ring, V::gradient, V::bar, V::text };

// Rows must stand in the order of the CompactStyle enumerators, because the lookup is by position.
// Too many rows will not compile, but too few would leave the last styles with empty entries. The
// table is built on the first call and copies the shared lists above, which must be initialised by
// then.
const std::array<StyleInfo, CompactStyles::count>& infos()
{
    using C = CompactCategory;
    static const std::array<StyleInfo, CompactStyles::count> table { {
        { "lunar", C::date, "农历", "", standardOnly, 112 },
        { "calendar", C::date, "日历", "", standardOnly, 78 },
        { "date", C::date, "日期", "", standardOnly, 78 },
        { "weekday", C::date, "星期", "", standardOnly, 78 },
        { "time", C::date, "时钟", "", { V::standard, V::digital }, 94 },
        { "dayProgress", C::date, "日进度", "", progress, 78 },
        { "weekProgress", C::date, "周进度", "", progress, 78 },
        { "monthProgress", C::date, "月进度", "", progress, 78 },
        { "quarterProgress", C::date, "季进度", "", progress, 78 },
        { "yearProgress", C::date, "年进度", "", progress, 78 },
        { "network", C::system, "网速", "", withText, 94 },
        { "battery", C::system, "电池", "", { V::standard, V::ring, V::bar, V::segments, V::text }, 78 },
        { "charge", C::system, "电量", "", { V::standard, V::gradient, V::bar, V::segments, V::text }, 78 },
        { "cpu", C::system, "处理器", "", sampled, 78 },
        { "memory", C::system, "内存", "", sampled, 78 },
        { "disk", C::system, "磁盘", "", sampled, 78 },
        { "cpuMemory", C::system, "处理器与内存", "", { V::standard, V::gradient, V::bar, V::text }, 112 },
        { "fileShelf", C::system, "文件暂存", "", withText, 78 },
        { "condition", C::weather, "天气情况", "cloud.sun", withText, 124 },
        { "range", C::weather, "温度范围", "thermometer.medium", withText, 94 },
        { "humidity", C::weather, "湿度", "humidity", levelled, 78 },
        { "wind", C::weather, "风速风向", "wind", withText, 124 },
        { "direction", C::weather, "风向", "location.north.line", withText, 78 },
        { "uv", C::weather, "紫外线", "sun.max", withText, 78 },
        { "sunriseSunset", C::weather, "日出日落", "sunrise", withText, 124 },
        { "pressure", C::weather, "气压", "gauge.medium", withText, 94 },
        { "temperature", C::weather, "实时温度", "thermometer.sun", withText, 78 },
        { "visibility", C::weather, "能见度", "eye", withText, 94 },
        { "apparent", C::weather, "体感温度", "thermometer.variable", withText, 78 },
        { "precipitation", C::weather, "降水概率", "drop", levelled, 78 },
    } };
    return table;
}

const StyleInfo& info(CompactStyle style)
{
    // No bounds check: the style must be a real enumerator, never a number cast from outside.
    return infos()[static_cast<size_t>(style)];
}

const std::string enabledKey = "compact.enabled";
const std::string widthOffsetKey = "compact.widthOffset";
const std::string heightOffsetKey = "compact.heightOffset";

std::string sideKey(const char* prefix, CompactSide side)
{
    return std::string(prefix) + CompactSides::rawValue(side).toStdString();
}

// A stored offset that is absent or not finite counts as 0.
double offset(const UserDefaults& defaults, const std::string& key)
{
    double value = defaults.number(key).value_or(0);
    return std::isfinite(value) ? value : 0;
}

double clampedWidthOffset(const UserDefaults& defaults)
{
    // Limits the total change in width, both sides together: a stored 500 counts as 160, and -100
    // as -40.
    return std::clamp(offset(defaults, widthOffsetKey), -40.0, 160.0);
}

double clampedHeightOffset(const UserDefaults& defaults)
{
    return std::clamp(offset(defaults, heightOffsetKey), -8.0, 24.0);
}

// Shortest text that reads back the same, always with a fraction ("0.0", "12.5"), in every locale.
std::string floatingText(double value)
{
    if (value == 0)
        value = 0; // no "-0.0"
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // Whole numbers come out bare, so 12 becomes "12.0". Text with an exponent is left alone,
    // since ".0" after it would no longer read as a number.
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

}

namespace CompactSides {
QString rawValue(CompactSide side)
{
    return side == CompactSide::left ? QStringLiteral("left") : QStringLiteral("right");
}
}

namespace CompactCategories {
QString rawValue(CompactCategory category)
{
    switch (category) {
    case CompactCategory::date:
        return QStringLiteral("date");
    case CompactCategory::system:
        return QStringLiteral("system");
    case CompactCategory::weather:
        return QStringLiteral("weather");
    }
    return {};
}

std::optional<CompactCategory> fromRawValue(const QString& raw)
{
    for (CompactCategory c : allCases)
        if (rawValue(c) == raw)
            return c;
    return std::nullopt;
}
}

namespace CompactVariants {
QString rawValue(CompactVariant variant)
{
    switch (variant) {
    case V::standard:
        return QStringLiteral("standard");
    case V::ring:
        return QStringLiteral("ring");
    case V::gradient:
        return QStringLiteral("gradient");
    case V::bar:
        return QStringLiteral("bar");
    case V::text:
        return QStringLiteral("text");
    case V::segments:
        return QStringLiteral("segments");
    case V::digital:
        return QStringLiteral("digital");
    }
    return {};
}

std::optional<CompactVariant> fromRawValue(const QString& raw)
{
    for (CompactVariant v : allCases)
        if (rawValue(v) == raw)
            return v;
    return std::nullopt;
}

QString title(CompactVariant variant, CompactStyle style)
{
    switch (variant) {
    case V::standard:
        return L(style == CompactStyle::time ? QStringLiteral("圆盘") : QStringLiteral("默认"));
    case V::ring:
        return L(QStringLiteral("圆环"));
    case V::gradient:
        return L(QStringLiteral("渐变"));
    case V::bar:
        return L(QStringLiteral("进度条"));
    case V::text:
        return L(QStringLiteral("纯文字"));
    case V::segments:
        return L(QStringLiteral("分段"));
    case V::digital:
        return L(QStringLiteral("数字"));
    }
    return {};
}
}

namespace CompactStyles {
const std::array<CompactStyle, count>& allCases()
{
    // Counts from 0 to count - 1, so the enumerators must stay contiguous from zero and count must
    // match them.
    static const std::array<CompactStyle, count> all = [] {
        std::array<CompactStyle, count> a {};
        for (int i = 0; i < count; ++i)
            a[static_cast<size_t>(i)] = static_cast<CompactStyle>(i);
        return a;
    }();
    return all;
}

QString rawValue(CompactStyle style)
{
    return QString::fromLatin1(info(style).raw);
}

std::optional<CompactStyle> fromRawValue(const QString& raw)
{
    // A linear, case-sensitive comparison against each row's raw text.
    for (CompactStyle s : allCases())
        if (raw == QLatin1String(info(s).raw))
            return s;
    return std::nullopt;
}

CompactCategory category(CompactStyle style)
{
    return info(style).category;
}

QString title(CompactStyle style)
{
    // Decoded as UTF-8 because the keys are Chinese; the raw values and symbols are plain ASCII,
    // for which Latin-1 is enough.
    return L(QString::fromUtf8(info(style).titleKey));
}

const std::vector<CompactVariant>& variants(CompactStyle style)
{
    return info(style).variants;
}

QString symbol(CompactStyle style)
{
    return QString::fromLatin1(info(style).symbol);
}

double sideWidth(CompactStyle style)
{
    return info(style).sideWidth;
}
}

namespace CompactPrefs {

std::optional<CompactStyle> style(const UserDefaults& defaults, CompactSide side)
{
    // The switch is checked before the side's key, so turning readouts off hides both sides while
    // their stored styles stay in place.
    if (!defaults.boolean(enabledKey).value_or(false))
        return std::nullopt;
    std::optional<std::string> raw = defaults.string(sideKey("compact.style.", side));
    if (!raw)
        return std::nullopt;
    return CompactStyles::fromRawValue(QString::fromStdString(*raw));
}

std::optional<CompactStyle> style(CompactSide side)
{
    return style(UserDefaults::standard(), side);
}

CompactVariant variant(const UserDefaults& defaults, CompactSide side)
{
    // The style is resolved first because it decides which variants are valid.
    std::optional<CompactStyle> shown = style(defaults, side);
    if (!shown)
        return CompactVariant::standard;
    const std::vector<CompactVariant>& offered = CompactStyles::variants(*shown);
    if (std::optional<std::string> raw = defaults.string(sideKey("compact.variant.", side))) {
        std::optional<CompactVariant> stored = CompactVariants::fromRawValue(QString::fromStdString(*raw));
        // A stored variant may belong to a style chosen earlier. If "digital" is stored and the
        // side now shows battery, which does not offer it, the result is battery's first variant,
        // standard.
        if (stored && std::find(offered.begin(), offered.end(), *stored) != offered.end())
            return *stored;
    }
    return offered.front();
}

CompactVariant variant(CompactSide side)
{
    return variant(UserDefaults::standard(), side);
}

double height(const UserDefaults& defaults, double base, double minimum)
{
    // With a base of 32, an offset of -8 and a minimum of 28, the sum of 24 is raised to 28.
    return std::max(minimum, base + clampedHeightOffset(defaults));
}

double height(double base, double minimum)
{
    return height(UserDefaults::standard(), base, minimum);
}

RectF rect(const UserDefaults& defaults, const RectF& base, const RectF& hole, double availableWidth)
{
    std::optional<double> stored = defaults.number(widthOffsetKey);
    double u = stored.value_or(0);
    std::optional<CompactStyle> left = style(defaults, CompactSide::left);
    std::optional<CompactStyle> right = style(defaults, CompactSide::right);
    // With nothing to show and no usable offset, the base is returned untouched, even when it is
    // wider than the available width.
    if ((u == 0 || !std::isfinite(u)) && !left && !right)
        return base;
    // Each side takes half of the offset, under the same -40 to 160 limits as the signature, so a
    // side changes by -20 to 80.
    double half = !std::isfinite(u) ? 0 : (u < -40 ? -20 : std::min(u, 160.0) * 0.5);
    auto sideWidth = [](std::optional<CompactStyle> s) {
        return s ? CompactStyles::sideWidth(*s) : CompactStyles::emptySideWidth;
    };
    // Each side is measured from the hole's edge, so the two may differ. The readout's minimum
    // wins over a narrower base or a negative offset.
    double l = std::max(sideWidth(left), hole.minX() - base.minX() + half);
    double r = std::max(sideWidth(right), base.maxX() - hole.maxX() + half);
    // An available width that is not finite leaves no room, which shrinks the result to the hole's
    // width.
    double room = std::isfinite(availableWidth) ? std::max(availableWidth - hole.width, 0.0) : 0;
    // With a hole 200 wide, sides of 94 and 60 and 300 available, the room is 100 and the scale
    // 100/154, about 0.65, giving a total width of 300. The divisor cannot be zero, as each side
    // is at least 28.
    double s = std::min(room / (l + r), 1.0);
    // The hole keeps its place; only the sides around it shrink or grow.
    return { hole.minX() - l * s, base.minY(), hole.width + s * (l + r), base.height };
}

RectF rect(const RectF& base, const RectF& hole, double availableWidth)
{
    return rect(UserDefaults::standard(), base, hole, availableWidth);
}

// Built from resolved values, not the raw stored ones, so two settings that draw alike give the
// same text. With nothing set it is "0.0|0.0|-|-|standard|standard".
std::string signature(const UserDefaults& defaults)
{
    auto styleText = [&](CompactSide side) {
        std::optional<CompactStyle> s = style(defaults, side);
        return s ? CompactStyles::rawValue(*s).toStdString() : std::string("-");
    };
    auto variantText
        = [&](CompactSide side) { return CompactVariants::rawValue(variant(defaults, side)).toStdString(); };
    return floatingText(clampedWidthOffset(defaults)) + "|" + floatingText(clampedHeightOffset(defaults)) + "|"
        + styleText(CompactSide::left) + "|" + styleText(CompactSide::right) + "|" + variantText(CompactSide::left)
        + "|" + variantText(CompactSide::right);
}

std::string signature()
{
    return signature(UserDefaults::standard());
}

void installSignature()
{
    // Hands over a function rather than a text, so the defaults are read again each time it is
    // called.
    IslandPrefs::setCompactSignature([] { return signature(); });
}

}
