/*
 * Supplies the texts and extra option views that settings pages look up by widget kind. The
 * summary() overloads all end in the one that takes a provider list, and followedProviders()
 * decides which providers reach it. Option views come from factories in one table, written by
 * setDetail() and read by detail() with the kind's integer value as index.
 */
#include "settings/WidgetSettings.h"

#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "foundation/ProviderID.h"
#include "quota/QuotaLook.h"
#include "sessions/AgentSwitch.h"
#include "settings/SettingsModel.h"
#include "widgets/WidgetKind.h"

#include <array>

namespace {

// A function-local static exists from its first use, so a factory can be registered even during
// static initialisation. Entries start as empty functions. Nothing checks the index, so kinds must
// be numbered from 0 to one less than the number of cases.
std::array<WidgetSettings::DetailFactory, WidgetKinds::allCases.size()>& details()
{
    static std::array<WidgetSettings::DetailFactory, WidgetKinds::allCases.size()> table;
    return table;
}

}

// Keeps list order: with A, B, C and B's agent off, the result is A, C. If nothing is left, main
// is added without asking whether its own agent is on, so the result is never empty.
std::vector<ProviderID> WidgetSettings::followedProviders(const std::vector<ProviderID>& list, ProviderID main)
{
    std::vector<ProviderID> shown;
    for (ProviderID provider : list) {
        if (QuotaLook::isShown(provider, [](AgentID agent) { return AgentSwitch::isOn(agent); }))
            shown.push_back(provider);
    }
    if (shown.empty())
        shown.push_back(main);
    return shown;
}

std::vector<ProviderID> WidgetSettings::followedProviders(const SettingsModel& model)
{
    return followedProviders(model.quotaProviders(), model.provider());
}

// Reads the shared preferences, for callers that have no settings model at hand.
QString WidgetSettings::summary(WidgetKind kind)
{
    Prefs& prefs = Prefs::shared();
    return summary(kind, followedProviders(prefs.quotaProviders(), prefs.provider()));
}

// Names the given provider as it is, whether or not its agent is switched on.
QString WidgetSettings::summary(WidgetKind kind, ProviderID provider)
{
    return summary(kind, std::vector<ProviderID> { provider });
}

QString WidgetSettings::summary(WidgetKind kind, const std::vector<ProviderID>& providers)
{
    QStringList names;
    for (ProviderID provider : providers)
        names << ProviderIDs::displayName(provider);
    // "Claude and Codex", "Claude und Codex", "Claude和Codex": the interface language's own list form.
    const QString named = L10n::locale().createSeparatedList(names);
    // Only usage and reset use the joined names. The tokenuse kind leaves the switch for the last
    // return, so all paths give a text.
    switch (kind) {
    case WidgetKind::usage:
        return L10n::format(QStringLiteral("%@ 本周用了多少"), { named });
    case WidgetKind::reset:
        return L10n::format(QStringLiteral("%@ 的额度哪天重置"), { named });
    case WidgetKind::terminals:
        return L(QStringLiteral("终端和 AI 会话、审批"));
    case WidgetKind::battery:
        return L(QStringLiteral("电量和是否在充电"));
    case WidgetKind::clock:
        return L(QStringLiteral("日期和时间"));
    case WidgetKind::wechat:
        // The table's Linux row says what is read here: the count on the app's panel icon.
        return L(QStringLiteral("聊天未读（读 Dock 角标）"));
    case WidgetKind::music:
        return L(QStringLiteral("正在放的歌、封面和播放控制"));
    case WidgetKind::system:
        return L(QStringLiteral("CPU、内存、磁盘、网速"));
    case WidgetKind::weather:
        return L(QStringLiteral("天气、日期、农历"));
    case WidgetKind::pomodoro:
        return L(QStringLiteral("专注计时、休息和每天的计数"));
    case WidgetKind::notes:
        return L(QStringLiteral("随手记，在灵动岛里直接打字"));
    case WidgetKind::todo:
        return L(QStringLiteral("要做的事，勾掉、删除、优先级"));
    case WidgetKind::stickies:
        return L(QStringLiteral("没做完的事，到了时间就提醒"));
    case WidgetKind::launcher:
        return L(QStringLiteral("常用 App，一点就开"));
    case WidgetKind::shortcuts:
        return L(QStringLiteral("一点就运行的快捷指令"));
    case WidgetKind::photos:
        return L(QStringLiteral("文件夹里的照片轮播"));
    case WidgetKind::mirror:
        return L(QStringLiteral("前置摄像头当镜子"));
    case WidgetKind::cat:
        return L(QStringLiteral("会动的小猫，显示它的状态和原因"));
    case WidgetKind::tokenuse:
        break;
    }
    return L(QStringLiteral("每个模型一行，条越长占得越多。点一下换 24 小时、7 天、30 天。"));
}

// A later call for the same kind replaces the earlier factory.
void WidgetSettings::setDetail(WidgetKind kind, DetailFactory factory)
{
    details()[std::size_t(kind)] = std::move(factory);
}

QWidget* WidgetSettings::detail(WidgetKind kind, SettingsModel& model)
{
    // The entry is tested first because calling an empty std::function throws.
    const DetailFactory& make = details()[std::size_t(kind)];
    return make ? make(model) : nullptr;
}
