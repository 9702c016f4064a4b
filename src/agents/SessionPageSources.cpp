/*
 * Each override passes its arguments on unchanged and caches no answer, so a result is as current
 * as the area's state at the call.
 */
#include "agents/SessionPageSources.h"

#include "agents/SessionArea.h"

// The area must not be null, as the overrides dereference it unchecked; sharing ownership keeps it
// alive as long as this object.
SessionLayoutSources::SessionLayoutSources(std::shared_ptr<SessionArea> area)
    : m_area(std::move(area))
{
}

bool SessionLayoutSources::detailPageActive(IslandController& c)
{
    return m_area->detailPageActive(c);
}

LayoutResult SessionLayoutSources::applyDetailPage(IslandController& c, const LayoutResult& layout, SizeF page)
{
    return m_area->applyDetailPage(c, layout, page);
}

void SessionLayoutSources::syncDetailWindow(IslandController& c)
{
    m_area->syncDetailWindow(c);
}

// Const access suffices here because detailPageActive is a const method; the layout's
// applyDetailPage and syncDetailWindow are not.
SessionGeometrySources::SessionGeometrySources(std::shared_ptr<const SessionArea> area)
    : m_area(std::move(area))
{
}

bool SessionGeometrySources::detailPageActive(IslandController& c)
{
    return m_area->detailPageActive(c);
}

SessionBandSources::SessionBandSources(std::shared_ptr<const SessionArea> area)
    : m_area(std::move(area))
{
}

bool SessionBandSources::detailPageActive(IslandController& c)
{
    return m_area->detailPageActive(c);
}
