#include "widgets/WidgetSkins.h"

#include "foundation/L10n.h"
#include "platform/UserDefaults.h"

#include <array>

namespace {

struct SkinRow {
    WidgetKind kind;
    const char* id;
    const char* nameKey;
    SkinCategory category;
};

// Every kind's list starts with "classic"; these follow it, in list order.
constexpr std::array skinRows {
    SkinRow { WidgetKind::clock, "bigtime", "大字", SkinCategory::minimal },
    SkinRow { WidgetKind::clock, "flip", "翻页", SkinCategory::real },
    SkinRow { WidgetKind::clock, "neon", "霓虹表盘", SkinCategory::neon },
    SkinRow { WidgetKind::clock, "paper", "白纸台历", SkinCategory::light },
    SkinRow { WidgetKind::weather, "bigtemp", "大温度", SkinCategory::minimal },
    SkinRow { WidgetKind::weather, "sky", "天色", SkinCategory::gradient },
    SkinRow { WidgetKind::weather, "paper", "白纸", SkinCategory::light },
    SkinRow { WidgetKind::pomodoro, "tomato", "番茄", SkinCategory::real },
    SkinRow { WidgetKind::pomodoro, "tide", "水位", SkinCategory::gradient },
    SkinRow { WidgetKind::pomodoro, "digits", "只看数字", SkinCategory::minimal },
    SkinRow { WidgetKind::notes, "sticky", "便利贴", SkinCategory::real },
    SkinRow { WidgetKind::notes, "ruled", "横线本", SkinCategory::light },
    SkinRow { WidgetKind::notes, "chalk", "黑板", SkinCategory::real },
    SkinRow { WidgetKind::photos, "polaroid", "拍立得", SkinCategory::real },
    SkinRow { WidgetKind::photos, "round", "圆窗", SkinCategory::minimal },
    SkinRow { WidgetKind::photos, "film", "胶片", SkinCategory::real },
    SkinRow { WidgetKind::music, "vinyl", "黑胶", SkinCategory::real },
    SkinRow { WidgetKind::music, "lyric", "大歌词", SkinCategory::minimal },
    SkinRow { WidgetKind::music, "aurora", "极光", SkinCategory::gradient },
};

const QString classicID = QStringLiteral("classic");

std::optional<WidgetSkinStore::Override>& overrideSlot()
{
    static std::optional<WidgetSkinStore::Override> slot;
    return slot;
}

// Choices written to defaults other than the standard ones, which the kinds' own counter does not see.
std::int64_t otherChoices = 0;

}

QString SkinCategories::rawValue(SkinCategory category)
{
    switch (category) {
    case SkinCategory::classic:
        return QStringLiteral("classic");
    case SkinCategory::minimal:
        return QStringLiteral("minimal");
    case SkinCategory::real:
        return QStringLiteral("real");
    case SkinCategory::gradient:
        return QStringLiteral("gradient");
    case SkinCategory::neon:
        return QStringLiteral("neon");
    case SkinCategory::light:
        break;
    }
    return QStringLiteral("light");
}

const std::vector<WidgetKind>& WidgetSkinCatalog::kinds()
{
    static const std::vector<WidgetKind> list { WidgetKind::clock, WidgetKind::weather, WidgetKind::pomodoro,
        WidgetKind::notes, WidgetKind::photos, WidgetKind::music };
    return list;
}

std::vector<WidgetSkin> WidgetSkinCatalog::skins(WidgetKind kind)
{
    std::vector<WidgetSkin> list { { classicID, L(QStringLiteral("经典")), SkinCategory::classic } };
    for (const SkinRow& row : skinRows) {
        if (row.kind == kind)
            list.push_back({ QString::fromUtf8(row.id), L(QString::fromUtf8(row.nameKey)), row.category });
    }
    return list;
}

bool WidgetSkinCatalog::offers(WidgetKind kind, const QString& id)
{
    if (id == classicID)
        return true;
    for (const SkinRow& row : skinRows) {
        if (row.kind == kind && id == QLatin1String(row.id))
            return true;
    }
    return false;
}

QString WidgetSkinStore::current(WidgetKind kind, const UserDefaults& defaults)
{
    if (const std::optional<Override>& forced = overrideSlot(); forced && forced->kind == kind)
        return forced->skin;
    QString stored = WidgetKinds::skin(kind, defaults);
    return WidgetSkinCatalog::offers(kind, stored) ? stored : classicID;
}

QString WidgetSkinStore::current(WidgetKind kind)
{
    return current(kind, UserDefaults::standard());
}

std::int64_t WidgetSkinStore::revision()
{
    return WidgetKinds::skinRevision() + otherChoices;
}

const std::optional<WidgetSkinStore::Override>& WidgetSkinStore::override()
{
    return overrideSlot();
}

void WidgetSkinStore::setOverride(std::optional<Override> value)
{
    overrideSlot() = std::move(value);
}

void WidgetSkinStore::choose(WidgetKind kind, const QString& id, UserDefaults& defaults)
{
    if (&defaults == &UserDefaults::standard()) {
        // The kinds' counter follows the standard defaults from its first read on; read it before the
        // write so that this choice is counted by it, and only by it.
        (void)WidgetKinds::skinRevision();
    } else {
        ++otherChoices;
    }
    defaults.setString(WidgetKinds::skinKey(kind).toStdString(), id.toStdString());
}

void WidgetSkinStore::choose(WidgetKind kind, const QString& id)
{
    choose(kind, id, UserDefaults::standard());
}

QColor WidgetTint::color(WidgetKind kind)
{
    auto rgb = [](double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b), 1.0f); };
    switch (kind) {
    case WidgetKind::usage:
        return rgb(0.98, 0.55, 0.16);
    case WidgetKind::reset:
        return rgb(0.55, 0.42, 0.98);
    case WidgetKind::terminals:
        return rgb(0.10, 0.64, 0.60);
    case WidgetKind::battery:
        return rgb(0.24, 0.76, 0.36);
    case WidgetKind::clock:
        return rgb(0.25, 0.52, 0.98);
    case WidgetKind::wechat:
        return rgb(0.16, 0.76, 0.38);
    case WidgetKind::music:
        return rgb(0.98, 0.30, 0.40);
    case WidgetKind::system:
        return rgb(0.30, 0.55, 0.98);
    case WidgetKind::weather:
        return rgb(0.25, 0.62, 0.98);
    case WidgetKind::pomodoro:
        return rgb(1.00, 0.39, 0.28);
    case WidgetKind::notes:
        return rgb(1.00, 0.80, 0.00);
    case WidgetKind::todo:
        return rgb(0.04, 0.52, 1.00);
    case WidgetKind::stickies:
        return rgb(1.00, 0.62, 0.04);
    case WidgetKind::launcher:
        return rgb(0.35, 0.78, 0.98);
    case WidgetKind::shortcuts:
        return rgb(0.75, 0.35, 0.95);
    case WidgetKind::photos:
        return rgb(0.98, 0.55, 0.25);
    case WidgetKind::mirror:
        return rgb(0.45, 0.50, 0.60);
    case WidgetKind::cat:
        return rgb(0.93, 0.48, 0.13);
    case WidgetKind::tokenuse:
        break;
    }
    return rgb(0.72, 0.45, 0.98);
}
