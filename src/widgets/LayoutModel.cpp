#include "widgets/LayoutModel.h"

#include "records/JsonCodec.h"
#include "widgets/IslandWidget.h"
#include "widgets/WidgetRegistry.h"

#include <algorithm>
#include <array>
#include <cmath>

using records::Json;

namespace {

template <typename T> bool contains(const std::vector<T>& list, T value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

void erase(std::vector<WidgetKind>& list, WidgetKind kind)
{
    list.erase(std::remove(list.begin(), list.end(), kind), list.end());
}

bool fitsEar(WidgetKind kind)
{
    return WidgetRegistry::fields(kind).fitsEar;
}

// What size(of:) needs of each kind's widget, gathered once: it runs for every body widget, inside
// every other one's span, on every frame. The registry's fields never change.
struct SizeRule {
    WidgetSize defaultSize = WidgetSize::medium;
    unsigned offered = 0;
};

const std::array<SizeRule, WidgetKinds::allCases.size()>& sizeRules()
{
    static const auto rules = [] {
        std::array<SizeRule, WidgetKinds::allCases.size()> out {};
        for (WidgetKind kind : WidgetKinds::allCases) {
            const WidgetFields& fields = WidgetRegistry::fields(kind);
            SizeRule& rule = out[static_cast<std::size_t>(kind)];
            rule.defaultSize = fields.defaultSize;
            for (WidgetSize size : fields.sizes)
                rule.offered |= 1u << static_cast<unsigned>(size);
        }
        return out;
    }();
    return rules;
}

// The columns and rows a stored widget is taken to cover when it cuts another one's span: fixed by
// its size, not by what its widget would ask for, so one widget's span never depends on another's.
GridSpan fixedExtent(WidgetKind kind, WidgetSize size)
{
    if (kind == WidgetKind::terminals)
        return { 8, 4 };
    return { size == WidgetSize::small ? 2 : 4, size == WidgetSize::large ? 4 : 2 };
}

// The strings of a JSON array, or nothing when it is no array or holds anything else.
std::optional<std::vector<std::string>> strings(const Json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_array())
        return std::nullopt;
    std::vector<std::string> out;
    out.reserve(it->size());
    for (const Json& element : *it) {
        if (!element.is_string())
            return std::nullopt;
        out.push_back(element.get<std::string>());
    }
    return out;
}

std::optional<WidgetKind> kindNamed(const std::string& name)
{
    return WidgetKinds::fromRawValue(QString::fromStdString(name));
}

// A whole JSON number that fits 64 bits, as an integer decoder reads it.
std::optional<long long> wholeNumber(const Json& value)
{
    if (value.is_number_integer())
        return value.get<long long>();
    if (value.is_number_unsigned()) {
        auto n = value.get<unsigned long long>();
        if (n > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
            return std::nullopt;
        return static_cast<long long>(n);
    }
    if (value.is_number_float()) {
        double d = value.get<double>();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18)
            return static_cast<long long>(d);
    }
    return std::nullopt;
}

// "left" with the older "leftEar": ear-capable kinds only, each kind once across the whole model.
std::vector<WidgetKind> readEar(const Json& object, const char* key, const char* olderKey, std::set<WidgetKind>& seen)
{
    std::vector<std::string> names = strings(object, key).value_or(std::vector<std::string> {});
    if (names.empty()) {
        if (auto older = object.find(olderKey); older != object.end() && older->is_string())
            names = { older->get<std::string>() };
    }
    std::vector<WidgetKind> ear;
    for (const std::string& name : names) {
        std::optional<WidgetKind> kind = kindNamed(name);
        if (kind && fitsEar(*kind) && seen.insert(*kind).second)
            ear.push_back(*kind);
    }
    return ear;
}

Json names(const std::vector<WidgetKind>& kinds)
{
    Json list = Json::array();
    for (WidgetKind kind : kinds)
        list.push_back(WidgetKinds::rawValue(kind).toStdString());
    return list;
}

} // namespace

const LayoutModel& LayoutModel::standard()
{
    static const LayoutModel model = [] {
        using K = WidgetKind;
        struct Entry {
            K kind;
            GridPos cell;
        };
        const Entry entries[] = {
            { K::terminals, { 0, 0 } },
            { K::usage, { 8, 0 } },
            { K::pomodoro, { 12, 0 } },
            { K::clock, { 0, 4 } },
            { K::battery, { 4, 4 } },
            { K::launcher, { 8, 4 } },
            { K::music, { 12, 4 } },
        };
        LayoutModel m;
        for (const Entry& entry : entries) {
            m.body.push_back(entry.kind);
            m.sizes.set(entry.kind, WidgetSize::large);
            m.cells.set(entry.kind, entry.cell);
        }
        return m;
    }();
    return model;
}

void LayoutModel::remove(WidgetKind kind)
{
    erase(left, kind);
    erase(right, kind);
    erase(body, kind);
    cells.erase(kind);
    legacyRowStarts.erase(kind);
}

void LayoutModel::claimEar(WidgetKind kind, Placement side)
{
    remove(kind);
    if (side == Placement::body) {
        body.push_back(kind);
        return;
    }
    std::vector<WidgetKind>& ear = side == Placement::leftEar ? left : right;
    std::vector<WidgetKind> previous = std::move(ear);
    ear = { kind };
    for (WidgetKind held : previous) {
        if (!isPlaced(held))
            body.push_back(held);
    }
}

bool LayoutModel::normalizeEars()
{
    auto kept = [](const std::vector<WidgetKind>& ear) {
        std::vector<WidgetKind> out;
        for (WidgetKind kind : ear) {
            if (fitsEar(kind))
                out.push_back(kind);
        }
        return out;
    };
    std::vector<WidgetKind> newLeft = kept(left);
    std::vector<WidgetKind> newRight = kept(right);
    std::vector<WidgetKind> moved;
    for (const std::vector<WidgetKind>* ear : { &left, &right }) {
        for (WidgetKind kind : *ear) {
            if (!fitsEar(kind))
                moved.push_back(kind);
        }
    }
    bool changed = newLeft != left || newRight != right;
    left = std::move(newLeft);
    right = std::move(newRight);
    for (WidgetKind kind : moved) {
        if (!isPlaced(kind))
            body.push_back(kind);
    }
    return changed;
}

WidgetSize LayoutModel::size(WidgetKind kind) const
{
    const WidgetSize* stored = sizes.get(kind);
    if (kind == WidgetKind::terminals && stored && *stored == WidgetSize::large)
        return WidgetSize::large;
    const SizeRule& rule = sizeRules()[static_cast<std::size_t>(kind)];
    if (rule.defaultSize == WidgetSize::wide)
        return WidgetSize::wide;
    if (stored && (rule.offered & (1u << static_cast<unsigned>(*stored))))
        return *stored;
    return rule.defaultSize;
}

bool LayoutModel::terminalsPanel() const
{
    const WidgetSize* stored = sizes.get(WidgetKind::terminals);
    return stored && *stored == WidgetSize::large;
}

bool LayoutModel::isPlaced(WidgetKind kind) const
{
    return contains(left, kind) || contains(right, kind) || contains(body, kind);
}

GridSpan LayoutModel::askedSpan(WidgetKind kind, const WidgetContext& ctx) const
{
    using LayoutGrid::evenAtLeastTwo;
    WidgetSize s = size(kind);
    if (s == WidgetSize::wide)
        return { 0, 0 };
    if (kind == WidgetKind::terminals)
        return { 8, 4 };
    GridSpan asked = WidgetRegistry::widget(kind).gridSpan(ctx, s);
    return { evenAtLeastTwo(asked.cols), evenAtLeastTwo(asked.rows) };
}

GridSpan LayoutModel::span(WidgetKind kind, const WidgetContext& ctx) const
{
    using LayoutGrid::evenAtLeastTwo;
    GridSpan asked = askedSpan(kind, ctx);
    if (kind == WidgetKind::terminals || size(kind) == WidgetSize::wide)
        return asked;
    int c = asked.cols;
    int r = asked.rows;
    if (const GridPos* cell = cells.get(kind)) {
        GridSpan free = freeSpan(kind, *cell, c, r);
        c = std::min(c, free.cols);
        r = std::min(r, free.rows);
    }
    return { evenAtLeastTwo(c), evenAtLeastTwo(r) };
}

GridSpan LayoutModel::freeSpan(WidgetKind kind, GridPos origin, int wantCols, int wantRows) const
{
    // 64-bit sums: a stored cell far out must not wrap into a cut.
    const long long a = origin.col;
    const long long b = origin.row;
    const long long e = wantCols;
    const long long f = wantRows;
    const bool panel = terminalsPanel();

    long long g = f;
    if (kind != WidgetKind::terminals && !panel) {
        if (const GridPos* strip = cells.get(WidgetKind::terminals)) {
            long long d = strip->row - b;
            if (d <= 0)
                g = f;
            else if (d == 1)
                g = std::min(f, 2LL);
            else if (d < f)
                g = d;
            else
                g = f;
        }
    }
    long long l = e;

    for (WidgetKind other : body) {
        if (other == kind)
            continue;
        if (other == WidgetKind::terminals && !panel)
            continue;
        const GridPos* cell = cells.get(other);
        if (!cell)
            continue;
        WidgetSize otherSize = size(other);
        if (otherSize == WidgetSize::wide)
            continue;
        GridSpan extent = fixedExtent(other, otherSize);
        const long long p = cell->col;
        const long long q = cell->row;
        bool beside = p + extent.cols <= a || p >= a + e;
        if (q + extent.rows > b && q < b + f && p >= a)
            l = std::min(l, std::max(0LL, p - a));
        if (!beside && q >= b)
            g = std::min(g, std::max(0LL, q - b));
    }
    return { LayoutGrid::evenAtLeastTwo(l), LayoutGrid::evenAtLeastTwo(g) };
}

void LayoutModel::clearRoomFor(WidgetKind kind, const WidgetContext& ctx)
{
    const GridPos* cell = cells.get(kind);
    const GridSpan want = askedSpan(kind, ctx);
    if (!cell || want.cols <= 0 || want.rows <= 0)
        return;
    // 64-bit sums, as in freeSpan: a stored cell far out must not wrap into a meeting.
    const long long a = cell->col;
    const long long b = cell->row;
    const long long e = want.cols;
    const long long f = want.rows;
    const bool panel = terminalsPanel();
    std::vector<WidgetKind> met;
    for (WidgetKind other : body) {
        const GridPos* at = cells.get(other);
        if (other == kind || !at)
            continue;
        const long long p = at->col;
        const long long q = at->row;
        if (other == WidgetKind::terminals && !panel) {
            // The strip runs across every column; it cuts the rows when it lies below the top one.
            if (kind != WidgetKind::terminals && q > b && q < b + f)
                met.push_back(other);
            continue;
        }
        WidgetSize otherSize = size(other);
        if (otherSize == WidgetSize::wide)
            continue;
        // The extent the other's cell is taken to cover when it cuts a span.
        GridSpan extent = fixedExtent(other, otherSize);
        if (p < a + e && a < p + extent.cols && q < b + f && b < q + extent.rows)
            met.push_back(other);
    }
    for (WidgetKind other : met)
        cells.erase(other);
}

std::optional<LayoutModel> LayoutModel::fromJson(const Json& json)
{
    if (!json.is_object())
        return std::nullopt;
    LayoutModel m;
    std::set<WidgetKind> seen;
    m.left = readEar(json, "left", "leftEar", seen);
    m.right = readEar(json, "right", "rightEar", seen);

    for (const std::string& name : strings(json, "body").value_or(std::vector<std::string> {})) {
        std::optional<WidgetKind> kind = kindNamed(name);
        if (kind && seen.insert(*kind).second)
            m.body.push_back(*kind);
    }
    for (const std::string& name : strings(json, "rowStarts").value_or(std::vector<std::string> {})) {
        if (std::optional<WidgetKind> kind = kindNamed(name))
            m.legacyRowStarts.insert(*kind);
    }

    if (auto sizes = json.find("sizes"); sizes != json.end() && sizes->is_object()) {
        // One value that is no string makes the whole member unreadable, as a typed decoder would.
        bool allStrings = std::all_of(sizes->begin(), sizes->end(), [](const Json& v) { return v.is_string(); });
        if (allStrings) {
            for (auto it = sizes->begin(); it != sizes->end(); ++it) {
                std::optional<WidgetKind> kind = kindNamed(it.key());
                std::optional<WidgetSize> size
                    = WidgetSizes::fromRawValue(QString::fromStdString(it.value().get<std::string>()));
                if (kind && size)
                    m.sizes.set(*kind, *size);
            }
        }
    }

    if (auto cells = json.find("cells"); cells != json.end() && cells->is_object()) {
        bool allIntegers = std::all_of(cells->begin(), cells->end(), [](const Json& v) {
            return v.is_array()
                && std::all_of(v.begin(), v.end(), [](const Json& n) { return wholeNumber(n).has_value(); });
        });
        if (allIntegers) {
            for (auto it = cells->begin(); it != cells->end(); ++it) {
                std::optional<WidgetKind> kind = kindNamed(it.key());
                const Json& pair = it.value();
                if (!kind || pair.size() != 2 || !contains(m.body, *kind))
                    continue;
                long long col = *wholeNumber(pair[0]);
                long long row = *wholeNumber(pair[1]);
                // Past the engine's search limit a hand-edited number would only overflow its sums.
                if (col < 0 || row < 0 || col > LayoutGrid::searchLimit || row > LayoutGrid::searchLimit)
                    continue;
                m.cells.set(*kind, GridPos { static_cast<std::int32_t>(col), static_cast<std::int32_t>(row) });
            }
        }
    }
    return m;
}

Json LayoutModel::toJson() const
{
    Json sizesOut = Json::object();
    for (WidgetKind kind : body) {
        WidgetSize s = size(kind);
        if (s != WidgetSize::wide)
            sizesOut[WidgetKinds::rawValue(kind).toStdString()] = WidgetSizes::rawValue(s).toStdString();
    }
    for (auto [kind, s] : sizes) {
        if (!contains(body, kind) && s != WidgetSize::wide)
            sizesOut[WidgetKinds::rawValue(kind).toStdString()] = WidgetSizes::rawValue(s).toStdString();
    }
    Json cellsOut = Json::object();
    for (WidgetKind kind : body) {
        if (const GridPos* cell = cells.get(kind))
            cellsOut[WidgetKinds::rawValue(kind).toStdString()] = Json::array({ cell->col, cell->row });
    }
    Json out = Json::object();
    out["version"] = 2;
    out["left"] = names(left);
    out["right"] = names(right);
    out["body"] = names(body);
    out["sizes"] = std::move(sizesOut);
    out["cells"] = std::move(cellsOut);
    return out;
}
