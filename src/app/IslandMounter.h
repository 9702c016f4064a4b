#pragma once

#include "foundation/RuntimePrefs.h"
#include "island/NotchScreen.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class IslandController;
class ScreenSource;

// Keeps one island per chosen screen: the primary on the first, a further island on each other one.
// Runs at launch and after every screen or display-policy change; a run that finds nothing changed
// leaves every island as it is. Main thread only.
class IslandMounter {
public:
    struct Environment {
        std::shared_ptr<ScreenSource> screens;
        // The display policy, read at every mount.
        std::function<RuntimePrefs::Display()> policy;
        // Constructs an island; nothing started. `primary` is none for the primary island.
        std::function<IslandController*(const NotchScreen&, IslandController* primary)> makeIsland;
        // A new primary island, before it starts: the settings controller is pointed at it.
        std::function<void(IslandController&)> primaryMade;
        // The menu-bar item's island; none when no island is mounted.
        std::function<void(IslandController*)> setMenuIsland;
    };

    explicit IslandMounter(Environment environment);
    ~IslandMounter();
    IslandMounter(const IslandMounter&) = delete;
    IslandMounter& operator=(const IslandMounter&) = delete;

    void mountIfNeeded();
    // Stops every island (no screen is left, or the process is ending).
    void stopAll();

    IslandController* island() const;
    const std::map<QString, QPointer<IslandController>>& secondaryIslands() const { return m_secondary; }

private:
    enum class Deletion {
        // At the next turn of the loop, never inside a callback of the island's own.
        later,
        // At once: the mounter goes, and with it what the islands were made from.
        now,
    };
    void stopEvery(Deletion deletion);
    static void retire(IslandController* island, Deletion deletion = Deletion::later);

    Environment m_env;
    QPointer<IslandController> m_island;
    std::map<QString, QPointer<IslandController>> m_secondary;
};
