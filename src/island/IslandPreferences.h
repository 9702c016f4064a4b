#pragma once

#include "island/IslandParts.h"

class IslandController;
class ScreenState;

// How settings reach a running island: the named change areas of "tarnlight.prefs.changed", a change of
// the island's look and size, the chrome's look, the band's scroll range, the music centre's news, and
// which widgets any island shows. Every handler reads the user defaults afresh. Main thread only.
class IslandPreferences : public IslandPrefsPart {
public:
    // `screen` says whether the screen is locked or asleep; the shared state when none is given.
    explicit IslandPreferences(const ScreenState* screen = nullptr);

    void prefsChanged(IslandController& c, const QString& change) override;
    void refreshRuntimeSettings(IslandController& c) override;
    void updateWidgetVisibility(IslandController& c) override;
    void musicChanged(IslandController& c) override;
    void reconcileBandScroll(IslandController& c, bool reset) override;
    void applyChromePrefs(IslandController& c) override;

    // The "island behavior" log line of a behaviour.
    static QString behaviorLine(const IslandBehavior& behavior);

private:
    const ScreenState& screen() const;

    const ScreenState* m_screen = nullptr;
};
