/*
 * Keeps the fixed facts about each alert event in one constant table and answers the accessors
 * from it. A SoundEvent holds only its kind, which is the index of its row, so nothing here
 * changes at run time. Ids lead back to events through a search over the list of all cases.
 */
#include "foundation/SoundEvent.h"

#include "foundation/L10n.h"

namespace {

struct Row {
    const char* id;
    const char* title;
    const char* detail;
    bool defaultOn;
    float gain;
    const char* sound;
    int gap;
};

// Indexed by SoundEvent::Kind. Titles and details are translation keys.
const Row rows[] = {
    { "message", "微信新消息", "聊天未读数变多时", true, 1.0f, "synth.bubble", 4 },
    { "waiting", "等你批准", "有审批请求，或会话在等你回答", true, 1.0f, "synth.chime", 5 },
    { "done", "会话完成", "AI 会话做完了", true, 1.0f, "synth.rise", 3 },
    { "error", "会话出错", "AI 会话出错了", true, 1.0f, "synth.low", 5 },
    { "quota", "额度重置", "看到额度刚重置时", true, 1.0f, "synth.sparkle", 60 },
    { "battery", "电量低", "没在充电、电量降到 20% 和 10% 时", true, 1.0f, "synth.dip", 120 },
    { "pomodoro", "番茄钟结束", "番茄钟的专注或休息时段结束时", true, 1.0f, "synth.chime", 5 },
    { "reminder", "便利贴到点", "便利贴到了设定的时间，还没做完", true, 1.0f, "synth.bubble", 8 },
    { "cat", "小猫换状态", "小猫切换状态时轻轻响一下（默认关）", false, 0.4f, "synth.blip", 10 },
};

// There is no bounds check: a new kind needs its row at the same position in the table, and a
// place in allCases() to be found by id.
const Row& row(SoundEvent::Kind kind)
{
    return rows[kind];
}

} // namespace

const std::array<SoundEvent, 9>& SoundEvent::allCases()
{
    static const std::array<SoundEvent, 9> all { message, waiting, done, error, quota, battery, pomodoro, reminder,
        cat };
    return all;
}

std::optional<SoundEvent> SoundEvent::fromId(const QString& id)
{
    for (SoundEvent e : allCases()) {
        if (e.id() == id)
            return e;
    }
    return std::nullopt;
}

QString SoundEvent::id() const
{
    return QString::fromLatin1(row(m_kind).id);
}

QString SoundEvent::title() const
{
    // The row's text is the translation key, looked up on each call, so no translated text is kept
    // here.
    return L(QString::fromUtf8(row(m_kind).title));
}

QString SoundEvent::detail() const
{
    return L(QString::fromUtf8(row(m_kind).detail));
}

bool SoundEvent::defaultOn() const
{
    return row(m_kind).defaultOn;
}

float SoundEvent::gain() const
{
    return row(m_kind).gain;
}

QString SoundEvent::builtInSound() const
{
    return QString::fromLatin1(row(m_kind).sound);
}

int SoundEvent::minimumGap() const
{
    return row(m_kind).gap;
}
