/*
 * Hands WidgetSettings the factory functions of the music and WeChat options views; no view is
 * built here.
 */
#include "settings/MusicSettingsViews.h"

#include "settings/MusicWidgetOptions.h"
#include "settings/WeChatOptions.h"
#include "settings/WidgetSettings.h"
#include "widgets/WidgetKind.h"

void MusicSettingsViews::install()
{
    WidgetSettings::setDetail(WidgetKind::music, &MusicWidgetOptions::make);
    WidgetSettings::setDetail(WidgetKind::wechat, &WeChatOptions::make);
}
