#pragma once

#include "app/SettingsController.h"
#include "island/IslandScreens.h"

#include <vector>

// The settings window and model, recording what the launch and the menu ask of them.
class FakeSettingsSurface final : public SettingsSurface {
public:
    struct Record {
        std::optional<SettingsPane> pane;
        bool visible = false;
        QRect frame { 100, 100, 720, 560 };
        bool introPending = false;
        int made = 0;
        int fronted = 0;
        int centred = 0;
        int refreshed = 0;
        std::vector<std::pair<SettingsPane, std::optional<SettingsPane>>> selections;
    };
    std::shared_ptr<Record> r = std::make_shared<Record>();

    std::optional<SettingsPane> pane() const override { return r->pane; }
    void selectPane(SettingsPane pane, std::optional<SettingsPane> previous) override
    {
        r->selections.emplace_back(pane, previous);
        r->pane = pane;
    }
    void refresh() override { ++r->refreshed; }
    void setIsland(IslandController*) override { }
    void setIntroPending(bool pending) override { r->introPending = pending; }
    void makeWindow() override { ++r->made; }
    bool windowVisible() const override { return r->visible; }
    QRect windowFrame() const override { return r->frame; }
    void setWindowFrame(const QRect& frame) override { r->frame = frame; }
    void centerWindow() override
    {
        ++r->centred;
        r->frame.moveCenter(QPoint(756, 491));
    }
    void bringToFront() override
    {
        ++r->fronted;
        r->visible = true;
    }
    void updateWindowActivity() override { }
};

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
