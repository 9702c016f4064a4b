#pragma once

#include "foundation/IslandBehavior.h"

#include <QString>
#include <optional>

class IslandController;
class ScreenState;

// What the island keeps of its settings, with the values a fresh island starts from: the behaviour it
// opens, closes and lays out by, the signature of the island's stored settings last seen, and the width
// the self-test caps the open island at.
struct IslandPreferencesState {
    IslandBehavior behavior;
    QString signature;
    std::optional<double> debugMaxWidth;
};

// How settings reach a running island, and the island's own copy of them: the named change areas of
// "tarnlight.prefs.changed", a change of the island's look and size, the chrome's look, the band's scroll
// range, the music centre's news, and which widgets any island shows. Every handler reads the user
// defaults afresh. The controller calls its verbs when the defaults or the preferences change, the frame
// loop for the chrome and the widget visibility, the settings window for a runtime refresh, and the
// developer tools for the promo film's behaviour and the self-test's width; each verb that changes what
// the island keeps asks the island's frame for the stages it affects. Main thread only.
class IslandPreferences {
public:
    // `screen` says whether the screen is locked or asleep; the shared state when none is given.
    explicit IslandPreferences(const ScreenState* screen = nullptr);

    // The behaviour the island opens, closes and lays out by.
    const IslandBehavior& behavior() const { return m_state.behavior; }
    // The signature of the island's stored settings as last seen (IslandPrefs::signature).
    const QString& signature() const { return m_state.signature; }
    // The self-test's cap on the open island's width; nothing leaves the width to the behaviour.
    std::optional<double> debugMaxWidth() const { return m_state.debugMaxWidth; }

    // Reads the behaviour and the signature from the defaults; the island's construction.
    void load(IslandController& c);
    // Keeps the stored settings' signature; whether it differs from the one kept before.
    bool adoptSignature(const QString& signature);
    // Opens, closes and lays the island out by `behavior` until the stored one is read again (the promo
    // film turns hover opening off).
    void useBehavior(IslandController& c, const IslandBehavior& behavior);
    // Caps the open island's width (the self-test's "maxw"); nothing takes the cap away.
    void capWidth(IslandController& c, std::optional<double> width);

    void prefsChanged(IslandController& c, const QString& change);
    void refreshRuntimeSettings(IslandController& c);
    // Forms the union of the live islands' visibleWidgets and hands it to the widget host, after storing
    // what this island shows fully open in its visibleWidgets.
    void updateWidgetVisibility(IslandController& c);
    void musicChanged(IslandController& c);
    // Keeps the closed band's scroll inside its range; `reset` puts it back to the start.
    void reconcileBandScroll(IslandController& c, bool reset);
    // Hands the stored style, border, hover glow and cat to the chrome.
    void applyChromePrefs(IslandController& c);

    // The "island behavior" log line of a behaviour.
    static QString behaviorLine(const IslandBehavior& behavior);

private:
    const ScreenState& screen() const;
    // The behaviour changed: the hover's opening and the layout read it.
    void askBehaviorFrames(IslandController& c);

    const ScreenState* m_screen = nullptr;
    IslandPreferencesState m_state;
};
