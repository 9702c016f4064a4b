#include "island/Band.h"

#include "platform/UserDefaults.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

namespace {

constexpr const char* itemsKey = "band.items";
constexpr const char* scaleKey = "band.scale";

struct BandValues {
    std::vector<BandItem> items;
    double scale = 1;
    std::vector<double> widths;
};

struct BandStore {
    std::mutex mutex;
    UserDefaults* defaults = nullptr;
    std::optional<BandValues> values;
    std::int64_t revision = 0;
};

BandStore& store()
{
    static BandStore band;
    return band;
}

UserDefaults& defaultsOf(BandStore& band)
{
    return band.defaults ? *band.defaults : UserDefaults::standard();
}

// A list that is not made of strings alone is ignored as a whole: skipping the odd element would turn
// a damaged list into a shorter one the user never chose.
std::vector<BandItem> readItems(const UserDefaults& defaults)
{
    std::optional<nlohmann::json> stored = defaults.value(itemsKey);
    if (!stored || !stored->is_array())
        return BandItem::defaults();
    std::vector<BandItem> items;
    for (const nlohmann::json& element : *stored) {
        if (!element.is_string())
            return BandItem::defaults();
    }
    for (const nlohmann::json& element : *stored) {
        if (std::optional<BandItem> item = BandItem::fromKey(QString::fromStdString(element.get<std::string>())))
            items.push_back(*item);
    }
    return items.empty() ? BandItem::defaults() : items;
}

double clampScale(double scale)
{
    // A value that is not a number reads as 0, like any other non-number.
    return std::isnan(scale) ? 0.8 : std::clamp(scale, 0.8, 1.5);
}

double readScale(const UserDefaults& defaults)
{
    std::optional<nlohmann::json> stored = defaults.value(scaleKey);
    if (!stored)
        return 1;
    double value = stored->is_number() ? stored->get<double>() : 0;
    return clampScale(value);
}

std::vector<double> widthsOf(const std::vector<BandItem>& items, double scale)
{
    std::vector<double> widths;
    widths.reserve(items.size());
    for (const BandItem& item : items)
        widths.push_back(item.baseWidth() * scale);
    return widths;
}

// The values, read on first use. The caller holds the mutex.
BandValues& valuesOf(BandStore& band)
{
    if (!band.values) {
        const UserDefaults& defaults = defaultsOf(band);
        BandValues v;
        v.items = readItems(defaults);
        v.scale = readScale(defaults);
        v.widths = widthsOf(v.items, v.scale);
        band.values = std::move(v);
    }
    return *band.values;
}

}

namespace Band {

std::vector<BandItem> items()
{
    BandStore& band = store();
    std::lock_guard lock(band.mutex);
    return valuesOf(band).items;
}

double scale()
{
    BandStore& band = store();
    std::lock_guard lock(band.mutex);
    return valuesOf(band).scale;
}

std::vector<double> widths()
{
    BandStore& band = store();
    std::lock_guard lock(band.mutex);
    return valuesOf(band).widths;
}

std::int64_t revision()
{
    BandStore& band = store();
    std::lock_guard lock(band.mutex);
    return band.revision;
}

std::vector<double> lefts()
{
    std::vector<double> w = widths();
    std::vector<double> result;
    result.reserve(w.size());
    double x = 0;
    for (double width : w) {
        result.push_back(x);
        x += width + gap;
    }
    return result;
}

void setItems(const std::vector<BandItem>& list)
{
    BandStore& band = store();
    std::vector<BandItem> items = list.empty() ? BandItem::defaults() : list;
    UserDefaults* defaults = nullptr;
    {
        std::lock_guard lock(band.mutex);
        BandValues& v = valuesOf(band);
        v.items = items;
        v.widths = widthsOf(v.items, v.scale);
        ++band.revision;
        defaults = &defaultsOf(band);
    }
    // Written outside the lock: the store's change signal may reach code that reads the band.
    if (items == BandItem::defaults()) {
        defaults->remove(itemsKey);
        return;
    }
    std::vector<std::string> keys;
    keys.reserve(items.size());
    for (const BandItem& item : items)
        keys.push_back(item.key().toStdString());
    defaults->setStrings(itemsKey, keys);
}

void setScale(double requested)
{
    BandStore& band = store();
    double scale = clampScale(requested);
    UserDefaults* defaults = nullptr;
    {
        std::lock_guard lock(band.mutex);
        BandValues& v = valuesOf(band);
        v.scale = scale;
        v.widths = widthsOf(v.items, v.scale);
        ++band.revision;
        defaults = &defaultsOf(band);
    }
    if (std::fabs(scale - 1) <= 0.001)
        defaults->remove(scaleKey);
    else
        defaults->setNumber(scaleKey, scale);
}

void useDefaults(UserDefaults* defaults)
{
    BandStore& band = store();
    std::lock_guard lock(band.mutex);
    band.defaults = defaults;
    band.values.reset();
}

}
