#pragma once

#include "island/IslandBand.h"
#include "island/IslandGeometry.h"
#include "island/IslandLayout.h"

#include <memory>

class SessionArea;

// The island's layout, geometry and band as the program runs them: their questions about the session
// detail page go to the island's session area, so all three (and the level display, through the band)
// read the one page that the area opened. Everything else is as their own defaults and the program's
// band sources answer it.

class SessionLayoutSources final : public IslandLayoutSources {
public:
    explicit SessionLayoutSources(std::shared_ptr<SessionArea> area);

    bool detailPageActive(IslandController& c) override;
    LayoutResult applyDetailPage(IslandController& c, const LayoutResult& layout, SizeF page) override;
    void syncDetailWindow(IslandController& c) override;

private:
    std::shared_ptr<SessionArea> m_area;
};

class SessionGeometrySources final : public IslandGeometrySources {
public:
    explicit SessionGeometrySources(std::shared_ptr<const SessionArea> area);

    bool detailPageActive(IslandController& c) override;

private:
    std::shared_ptr<const SessionArea> m_area;
};

class SessionBandSources final : public ProgramBandSources {
public:
    explicit SessionBandSources(std::shared_ptr<const SessionArea> area);

    bool detailPageActive(IslandController& c) override;

private:
    std::shared_ptr<const SessionArea> m_area;
};
