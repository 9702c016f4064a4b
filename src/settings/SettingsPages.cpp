/*
 * Holds the fixed facts about the settings tabs and pages: which tab a page belongs to, where a
 * tab opens, and the titles, symbols and colours shown for them. It keeps no changing state, and
 * the texts are translated anew on each call, so a caller that stores them keeps the old language
 * after a switch. The two tables are indexed by enum value, so their order must follow the enums,
 * while the switches go by name. A new page needs an entry in the page table as well as a case in
 * info().
 */
#include "settings/SettingsPages.h"

#include "foundation/L10n.h"
#include "settings/kit/Brand.h"

namespace {

// Indexed by the tab's enum value and used in both directions, so the order must match the enum:
// "ai" is at index 2, and fromRawValue() turns it into the tab with value 2.
constexpr std::array<const char*, 5> tabNames = { "island", "widgets", "ai", "notify", "general" };

// Indexed by the page's position; the last entry stands for no page.
constexpr std::array<SettingsTab, SettingsPanes::count + 1> tabOfPosition = {
    SettingsTab::island, SettingsTab::island, SettingsTab::island, SettingsTab::island, SettingsTab::island,
    SettingsTab::island, SettingsTab::island, // home … cat
    SettingsTab::widgets, SettingsTab::widgets, SettingsTab::widgets, SettingsTab::widgets, SettingsTab::widgets,
    SettingsTab::widgets, SettingsTab::widgets, SettingsTab::widgets, SettingsTab::widgets, SettingsTab::widgets,
    SettingsTab::widgets, SettingsTab::widgets, SettingsTab::widgets, // widgets … catWidget
    SettingsTab::ai, SettingsTab::ai, SettingsTab::ai, // stats, providers, terminal
    SettingsTab::notify, // sound
    SettingsTab::general, // general
    SettingsTab::island, // no page
};

// Components are fractions from 0 to 1, not 0 to 255, and the colour is always opaque.
QColor rgb(double r, double g, double b)
{
    return QColor::fromRgbF(float(r), float(g), float(b), 1.0f);
}

// The title and subtitle hold Chinese text, so they are decoded as UTF-8 before translation. The
// symbol is a plain Latin-1 name and is not translated.
PageSpec page(const char* title, const char* subtitle, const char* symbol, QColor tint, SettingsSection section)
{
    return { L(QString::fromUtf8(title)), L(QString::fromUtf8(subtitle)), QString::fromLatin1(symbol), tint, section };
}

}

namespace SystemColor {

// A fixed value shared by the page specs; nothing is asked of the platform for it.
QColor purple()
{
    return rgb(0.69, 0.32, 0.87);
}

QColor blue()
{
    return rgb(0, 0.48, 1);
}

}

namespace SettingsTabs {

QString rawValue(SettingsTab tab)
{
    auto index = static_cast<std::size_t>(tab);
    // A value beyond the table gives an empty name instead of reading past its end.
    return index < tabNames.size() ? QString::fromLatin1(tabNames[index]) : QString();
}

// The match is exact, including case, so "AI" finds nothing. An unknown name gives no value and
// leaves the fallback to the caller.
std::optional<SettingsTab> fromRawValue(const QString& raw)
{
    for (std::size_t i = 0; i < tabNames.size(); ++i) {
        if (raw == QLatin1String(tabNames[i]))
            return static_cast<SettingsTab>(i);
    }
    return std::nullopt;
}

bool showsPreview(SettingsTab tab)
{
    return tab == SettingsTab::island || tab == SettingsTab::widgets;
}

SettingsTab of(std::optional<SettingsPane> pane)
{
    // No page maps to the index one past the last page, which is the table's extra entry. With 25
    // pages, home is 0, general is 24 and no page is 25. A page added to the enum without an entry
    // at the same position would shift the tabs of the pages after it, and the compiler accepts a
    // table that is too short.
    std::size_t index = pane ? static_cast<std::size_t>(*pane) : SettingsPanes::count;
    return index < tabOfPosition.size() ? tabOfPosition[index] : SettingsTab::island;
}

// The page a tab opens on is named here and need not be its first in the enum: the AI tab opens on
// providers, although stats comes before it in the table above.
SettingsPane firstPage(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::island:
        return SettingsPane::home;
    case SettingsTab::widgets:
        return SettingsPane::widgets;
    case SettingsTab::ai:
        return SettingsPane::providers;
    case SettingsTab::notify:
        return SettingsPane::sound;
    case SettingsTab::general:
        return SettingsPane::general;
    }
    // Reached only by a value outside the enum; home is the fallback, in line with of(), which
    // falls back to the island tab.
    return SettingsPane::home;
}

// Gives a symbol's name, not an image. A value outside the enum gives an empty name.
QString railSymbol(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::island:
        return QStringLiteral("capsule.portrait.fill");
    case SettingsTab::widgets:
        return QStringLiteral("square.grid.2x2.fill");
    case SettingsTab::ai:
        return QStringLiteral("sparkles");
    case SettingsTab::notify:
        return QStringLiteral("bell.badge.fill");
    case SettingsTab::general:
        return QStringLiteral("gearshape.fill");
    }
    return {};
}

// Translated on each call, so asking again after a language change is enough to get the new title.
QString railTitle(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::island:
        return L(QStringLiteral("灵动岛"));
    case SettingsTab::widgets:
        return L(QStringLiteral("组件"));
    case SettingsTab::ai:
        return L(QStringLiteral("AI 与终端"));
    case SettingsTab::notify:
        return L(QStringLiteral("通知与声音"));
    case SettingsTab::general:
        return L(QStringLiteral("通用"));
    }
    return {};
}

}

namespace SettingsPanes {

// The section given here is a separate grouping from the tab: sound is under the notify tab but in
// the system section, and home is under the island tab but in the overview section. Moving a page
// may therefore mean changing both this case and the table used by of().
PageSpec info(SettingsPane pane)
{
    using S = SettingsSection;
    // There is no default case, so a compiler that checks switches over enums can point out a page
    // without an entry.
    switch (pane) {
    case SettingsPane::home:
        return page("概览", "灵动岛现在的样子、常用开关和状态", "house.fill", Brand::orange(), S::overview);
    case SettingsPane::island:
        return page("展开与尺寸", "怎么展开、展开多快、最大能长多大", "rectangle.expand.vertical",
            rgb(0.35, 0.42, 0.98), S::island);
    case SettingsPane::compact:
        return page("紧凑态", "调整收起尺寸并分别配置左右图标", "rectangle.split.3x1.fill", Brand::orange(), S::island);
    case SettingsPane::activity:
        return page("活动与联动", "选择活动显示位置和前台应用联动", "waveform.path", SystemColor::purple(), S::island);
    case SettingsPane::fileShelf:
        return page("文件暂存", "设置拖放、快捷动作与自动清理", "tray.full.fill", SystemColor::blue(), S::island);
    case SettingsPane::appearance:
        return page("外观", "风格、边框、通知和背景", "paintbrush.pointed.fill", rgb(0.93, 0.33, 0.55), S::island);
    case SettingsPane::cat:
        return page("小猫", "住在刘海旁边的小猫，按真实情况换动作", "pawprint.fill", rgb(0.93, 0.48, 0.13), S::island);
    case SettingsPane::widgets:
        return page("小组件", "放什么、放哪里、什么顺序", "square.grid.2x2.fill", rgb(0.20, 0.55, 0.98), S::widgets);
    case SettingsPane::music:
        return page("音乐", "显示哪个播放器，能读到什么", "music.note", rgb(0.98, 0.30, 0.40), S::widgets);
    case SettingsPane::system:
        return page(
            "系统面板", "CPU、内存、磁盘、网速，显示哪些你来定", "gauge.medium", rgb(0.30, 0.55, 0.98), S::widgets);
    case SettingsPane::weather:
        return page("天气日历", "天气、日期和农历，城市自己选", "cloud.sun.fill", rgb(0.25, 0.62, 0.98), S::widgets);
    case SettingsPane::pomodoro:
        return page("番茄钟", "专注、休息、计数，结束时提醒", "timer", rgb(1.00, 0.39, 0.28), S::widgets);
    case SettingsPane::notes:
        return page("临时笔记", "在灵动岛里直接打字，自动保存", "note.text", rgb(1.00, 0.80, 0.00), S::widgets);
    case SettingsPane::todo:
        return page("待办", "清单、优先级、日期，可同步提醒事项", "checklist", rgb(0.04, 0.52, 1.00), S::widgets);
    case SettingsPane::stickies:
        return page("便利贴", "没做完的事，到点从刘海弹出来", "bell.fill", rgb(1.00, 0.62, 0.04), S::widgets);
    case SettingsPane::launcher:
        return page("快捷启动", "常用 App 一点就开，可拖进来、可排序", "square.grid.3x3.fill", rgb(0.35, 0.78, 0.98),
            S::widgets);
    case SettingsPane::shortcuts:
        return page("快捷指令", "挑几个「快捷指令」，在灵动岛上一点就跑", "square.stack.3d.up.fill",
            rgb(0.75, 0.35, 0.95), S::widgets);
    case SettingsPane::photos:
        return page("照片墙", "从你选的文件夹轮播照片", "photo.on.rectangle.angled", rgb(0.98, 0.55, 0.25), S::widgets);
    case SettingsPane::mirror:
        return page(
            "镜子", "前置摄像头当镜子，只在看得到时开", "person.crop.square", rgb(0.45, 0.50, 0.60), S::widgets);
    case SettingsPane::catWidget:
        // A page of its own beside the cat page: it has the same tint but belongs to the widgets
        // section and the widgets tab.
        return page("小猫组件", "把小猫放进刘海下面，看它在做什么、为什么", "pawprint.circle.fill",
            rgb(0.93, 0.48, 0.13), S::widgets);
    case SettingsPane::stats:
        return page("用量统计", "各个 AI 工具的额度和 Token 消耗", "chart.bar.xaxis", rgb(0.20, 0.75, 0.45), S::ai);
    case SettingsPane::providers:
        return page("AI 工具", "灵动岛同时显示勾选的这些。", "sparkles", rgb(0.62, 0.38, 0.98), S::ai);
    case SettingsPane::terminal:
        return page(
            "终端与审批", "在刘海里批准改动和命令，一键跳回终端", "terminal.fill", rgb(0.10, 0.64, 0.60), S::ai);
    case SettingsPane::sound:
        return page("声音", "什么时候响、响什么", "speaker.wave.2.fill", rgb(0.98, 0.36, 0.25), S::system);
    case SettingsPane::general:
        return page("通用", "语言、启动、关于、隐私和检查更新", "gearshape.fill", rgb(0.50, 0.52, 0.56), S::system);
    }
    // A value outside the enum gives an empty spec, with no title, symbol or tint set.
    return {};
}

}
