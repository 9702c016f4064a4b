#pragma once

#include "island/FrameRequests.h"
#include "island/IslandController.h"
#include "island/IslandLayout.h"

#include <functional>
#include <map>
#include <utility>

// How a test arranges an island's widget area: it changes a copy of the model, the shown layout, the
// context or the widgets' frames, and the copy goes back through the layout's verbs at the end of the
// statement, as the island's own writers hand theirs: `resultEdit(c)->width = 500;`.
namespace testsupport {

template <class Value> class AreaEdit {
public:
    AreaEdit(Value value, std::function<void(Value)> put)
        : m_value(std::move(value))
        , m_put(std::move(put))
    {
    }
    AreaEdit(const AreaEdit&) = delete;
    AreaEdit& operator=(const AreaEdit&) = delete;
    ~AreaEdit() { m_put(std::move(m_value)); }

    Value* operator->() { return &m_value; }
    Value& operator*() { return m_value; }

private:
    Value m_value;
    std::function<void(Value)> m_put;
};

inline AreaEdit<LayoutModel> modelEdit(IslandLayout& area, FrameRequests& requests)
{
    return { area.model(), [a = &area, r = &requests](LayoutModel m) { a->adoptModel(*r, std::move(m)); } };
}

inline AreaEdit<LayoutResult> resultEdit(IslandLayout& area, FrameRequests& requests)
{
    return { area.result(), [a = &area, r = &requests](LayoutResult result) { a->showResult(*r, std::move(result)); } };
}

inline AreaEdit<WidgetContext> contextEdit(IslandLayout& area, FrameRequests& requests)
{
    return { area.context(), [a = &area, r = &requests](WidgetContext ctx) { a->takeContext(*r, std::move(ctx)); } };
}

inline AreaEdit<std::map<WidgetKind, DampedRect>> framesEdit(IslandLayout& area, FrameRequests& requests)
{
    return { area.shownFrames(), [a = &area, r = &requests](std::map<WidgetKind, DampedRect> frames) {
                a->showFrames(*r, std::move(frames));
            } };
}

inline AreaEdit<std::map<WidgetKind, Tween>> landingsEdit(IslandLayout& area, FrameRequests& requests)
{
    return { area.landings(), [a = &area, r = &requests](std::map<WidgetKind, Tween> landings) {
                a->showLandings(*r, std::move(landings));
            } };
}

inline AreaEdit<LayoutModel> modelEdit(IslandController& c) { return modelEdit(c.layout(), c.requests()); }
inline AreaEdit<LayoutResult> resultEdit(IslandController& c) { return resultEdit(c.layout(), c.requests()); }
inline AreaEdit<WidgetContext> contextEdit(IslandController& c) { return contextEdit(c.layout(), c.requests()); }
inline AreaEdit<std::map<WidgetKind, DampedRect>> framesEdit(IslandController& c)
{
    return framesEdit(c.layout(), c.requests());
}
inline AreaEdit<std::map<WidgetKind, Tween>> landingsEdit(IslandController& c)
{
    return landingsEdit(c.layout(), c.requests());
}

inline void placeFrame(IslandController& c, WidgetKind kind, const DampedRect& frame)
{
    c.layout().placeFrame(c.requests(), kind, frame);
}

}
