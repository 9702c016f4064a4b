#pragma once

#include "settings/FakeSettingsParts.h"
#include "settings/SettingsController.h"
#include "island/IslandScreens.h"

#include <vector>

// A fixed screen list that counts how often it is read: once per mount.
class CountingScreens final : public ScreenSource {
public:
    std::vector<ScreenInfo> list;
    mutable int reads = 0;
    std::vector<ScreenInfo> screens() const override
    {
        ++reads;
        return list;
    }
};

inline ScreenInfo fakeScreen(const char* name, double x, double width = 1512, double height = 982)
{
    ScreenInfo s;
    s.name = QString::fromLatin1(name);
    s.frame = { x, 0, width, height };
    s.visibleFrame = s.frame;
    s.scale = 2;
    return s;
}
