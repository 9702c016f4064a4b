#include "widgets/WidgetRegistry.h"

namespace {

using Sizes = std::vector<WidgetSize>;

WidgetFields row(
    WidgetKind kind, const char* symbol, WidgetSize defaultSize, Sizes sizes, bool fitsEar, const char* titleKey)
{
    return { kind, QString::fromUtf8(symbol), defaultSize, std::move(sizes), fitsEar, QString::fromUtf8(titleKey) };
}

std::array<WidgetFields, WidgetKinds::allCases.size()> makeTable()
{
    using K = WidgetKind;
    using S = WidgetSize;
    const Sizes standard { S::small, S::medium, S::large };
    return { {
        row(K::usage, "gauge.with.dots.needle.33percent", S::medium, standard, true, "本周用量"),
        row(K::reset, "arrow.clockwise", S::medium, standard, true, "额度重置"),
        row(K::terminals, "terminal", S::wide, { S::wide, S::large }, false, "终端"),
        row(K::battery, "battery.75percent", S::small, standard, true, "电量"),
        row(K::clock, "clock", S::small, standard, true, "时间"),
        row(K::wechat, "message.badge", S::medium, standard, true, "聊天"),
        row(K::music, "music.note", S::medium, standard, true, "音乐"),
        row(K::system, "gauge.medium", S::medium, standard, true, "系统面板"),
        row(K::weather, "cloud.sun.fill", S::medium, standard, true, "天气日历"),
        row(K::pomodoro, "timer", S::medium, standard, true, "番茄钟"),
        row(K::notes, "note.text", S::medium, standard, true, "临时笔记"),
        row(K::todo, "checklist", S::medium, standard, true, "待办"),
        row(K::stickies, "note", S::medium, standard, true, "便利贴"),
        row(K::launcher, "square.grid.3x3.fill", S::medium, standard, true, "快捷启动"),
        row(K::shortcuts, "square.stack.3d.up.fill", S::medium, standard, false, "快捷指令"),
        row(K::photos, "photo.on.rectangle.angled", S::medium, standard, false, "照片墙"),
        row(K::mirror, "person.crop.square", S::medium, standard, false, "镜子"),
        row(K::cat, "pawprint.circle.fill", S::small, standard, false, "小猫组件"),
        row(K::tokenuse, "sparkles", S::medium, standard, false, "Token 消耗"),
    } };
}

struct Registry {
    WidgetSet::Factories factories;
    std::unique_ptr<WidgetSet> built;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace

WidgetSet::WidgetSet(const Factories& factories)
{
    const auto& table = WidgetRegistry::table();
    for (std::size_t i = 0; i < table.size(); ++i) {
        std::unique_ptr<IslandWidget> object;
        if (factories[i])
            object = factories[i](table[i]);
        // An object of another kind would leave its own kind without one; the plain widget keeps every
        // kind answered.
        if (!object || object->kind() != table[i].kind)
            object = std::make_unique<PlainWidget>(table[i]);
        m_all.push_back(object.get());
        m_objects.push_back(std::move(object));
    }
    for (IslandWidget* object : m_all) {
        auto& slot = m_byKind[static_cast<std::size_t>(object->kind())];
        if (!slot)
            slot = object;
    }
}

WidgetSet::~WidgetSet() = default;

namespace WidgetRegistry {

const std::array<WidgetFields, WidgetKinds::allCases.size()>& table()
{
    static const auto rows = makeTable();
    return rows;
}

const WidgetFields& fields(WidgetKind kind)
{
    return table()[static_cast<std::size_t>(kind)];
}

bool installFactory(WidgetKind kind, WidgetFactory factory)
{
    Registry& r = registry();
    if (r.built)
        return false;
    r.factories[static_cast<std::size_t>(kind)] = std::move(factory);
    return true;
}

const WidgetSet& set()
{
    Registry& r = registry();
    if (!r.built)
        r.built = std::make_unique<WidgetSet>(r.factories);
    return *r.built;
}

const std::vector<IslandWidget*>& all()
{
    return set().all();
}

IslandWidget& widget(WidgetKind kind)
{
    return set().widget(kind);
}

IslandWidget& terminals()
{
    return set().widget(WidgetKind::terminals);
}

}
