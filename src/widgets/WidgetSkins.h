#pragma once

#include "widgets/WidgetKind.h"

#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

class UserDefaults;

// The looks a widget can be drawn in. Six kinds offer more than the classic one; each widget asks
// WidgetSkinStore::current() while it draws and draws the look it names. Main thread only.

// The headings the skin picker files skins under, in the order it offers them.
enum class SkinCategory { classic, minimal, real, gradient, neon, light };

namespace SkinCategories {
QString rawValue(SkinCategory category);
}

struct WidgetSkin {
    QString id; // what is stored and what the widgets compare against
    QString name; // already in the interface language
    SkinCategory category = SkinCategory::classic;

    bool operator==(const WidgetSkin&) const = default;
};

namespace WidgetSkinCatalog {

// The kinds that offer a choice, in the skin picker's order.
const std::vector<WidgetKind>& kinds();
// The skins of a kind, "classic" first; names are looked up afresh on every call, so they follow the
// interface language. A kind outside kinds() offers "classic" alone.
std::vector<WidgetSkin> skins(WidgetKind kind);
bool offers(WidgetKind kind, const QString& id);

}

namespace WidgetSkinStore {

// The skin in use: the override when it is for this kind (taken as it is, unchecked), else the stored
// choice when the kind offers it, else "classic". A stale or unknown stored id is left as it is.
QString current(WidgetKind kind);
QString current(WidgetKind kind, const UserDefaults& defaults);

// Grows with every skin choice of this run, so widgets wearing skins repaint at once.
std::int64_t revision();

// A skin forced for one kind while a thumbnail of it is drawn; cleared right after that one drawing.
struct Override {
    WidgetKind kind;
    QString skin;
};
const std::optional<Override>& override();
void setOverride(std::optional<Override> value);

// What both skin choosers do: store the id as it is, without checking it, and raise the revision.
void choose(WidgetKind kind, const QString& id);
void choose(WidgetKind kind, const QString& id, UserDefaults& defaults);

}

namespace WidgetTint {
// The colour of a kind in the settings window: its icon tiles, rows and tags. Opaque sRGB.
QColor color(WidgetKind kind);
}
