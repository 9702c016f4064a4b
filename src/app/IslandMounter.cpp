#include "app/IslandMounter.h"

#include "island/IslandController.h"
#include "island/IslandPanel.h"
#include "island/IslandScreens.h"

#include <set>

IslandMounter::IslandMounter(Environment environment)
    : m_env(std::move(environment))
{
}

IslandMounter::~IslandMounter()
{
    stopEvery(Deletion::now);
}

IslandController* IslandMounter::island() const
{
    return m_island.data();
}

void IslandMounter::retire(IslandController* island, Deletion deletion)
{
    if (!island)
        return;
    island->stopDrawing();
    if (deletion == Deletion::now)
        delete island;
    else
        island->deleteLater();
}

void IslandMounter::stopAll()
{
    stopEvery(Deletion::later);
}

void IslandMounter::stopEvery(Deletion deletion)
{
    // Further islands first: they hold their primary.
    for (auto& [id, island] : m_secondary)
        retire(island.data(), deletion);
    m_secondary.clear();
    retire(m_island.data(), deletion);
    m_island.clear();
}

void IslandMounter::mountIfNeeded()
{
    const ScreenSource& source = *m_env.screens;
    std::vector<NotchScreen> screens = IslandScreens::selectedIslandScreens(source, m_env.policy());

    // 2. Nothing chosen: with no screen at all every island goes; otherwise the primary stays, hidden,
    // on the first screen.
    NotchScreen notch;
    if (screens.empty()) {
        std::vector<ScreenInfo> all = source.screens();
        if (all.empty()) {
            stopAll();
            if (m_env.setMenuIsland)
                m_env.setMenuIsland(nullptr);
            return;
        }
        notch = IslandScreens::islandScreen(all.front(), source);
    } else {
        notch = screens.front();
    }

    // 3.
    if (m_island) {
        m_island->adopt(notch);
    } else {
        m_island = m_env.makeIsland(notch, nullptr);
        if (m_env.primaryMade)
            m_env.primaryMade(*m_island);
        m_island->start();
    }

    // 4–6.
    m_island->motion().setHiddenByDisplayPolicy(*m_island, screens.empty());
    m_island->applySavedIslandVisibility();
    if (screens.empty())
        m_island->window()->orderOut();
    if (m_env.setMenuIsland)
        m_env.setMenuIsland(m_island.data());

    // 7. Further islands: those whose screen left go, the others follow their screens.
    std::set<QString> wanted;
    for (size_t i = 1; i < screens.size(); ++i)
        wanted.insert(screens[i].displayID);
    for (auto it = m_secondary.begin(); it != m_secondary.end();) {
        if (!wanted.count(it->first) || !it->second) {
            retire(it->second.data());
            it = m_secondary.erase(it);
        } else {
            ++it;
        }
    }
    for (size_t i = 1; i < screens.size(); ++i) {
        const NotchScreen& further = screens[i];
        auto found = m_secondary.find(further.displayID);
        if (found != m_secondary.end()) {
            found->second->adopt(further);
            continue;
        }
        IslandController* island = m_env.makeIsland(further, m_island.data());
        m_secondary[further.displayID] = island;
        island->startSecondary(*m_island);
        island->applySavedIslandVisibility();
    }
}
