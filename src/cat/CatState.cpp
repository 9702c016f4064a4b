/*
 * Looks up a state's localised title; the key table must follow the enum's order.
 */
#include "cat/CatState.h"

#include "foundation/L10n.h"

namespace CatStates {

QString title(CatState state)
{
    static const char* const keys[] = { "工作中", "忙碌中", "等待中", "摸鱼中", "听歌中", "睡觉中", "开心", "出错了",
        "吃小鱼干", "看消息", "专注中" };
    return L(QString::fromUtf8(keys[static_cast<int>(state)]));
}

}
