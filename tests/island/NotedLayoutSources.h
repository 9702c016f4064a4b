#pragma once

#include "PagelessSources.h"

#include <functional>
#include <optional>
#include <utility>

// The real layout's sources for an island whose neighbours write down what they are asked. A refresh of
// the layout shows as its first ask, the frame's context ("refreshLayout"), and ends with the detail
// window; an ask for the editor's drag outside a refresh is the open frame's spring step ("stepLayout"),
// written down only when `notesSteps`, and then also handed to `stepped` with the island.
class NotedLayoutSources final : public PagelessLayoutSources {
public:
    explicit NotedLayoutSources(std::function<void(const char*)> note, bool notesSteps = false,
        std::function<void(IslandController&)> stepped = {})
        : m_note(std::move(note))
        , m_notesSteps(notesSteps)
        , m_stepped(std::move(stepped))
    {
    }

    std::optional<WidgetContext> makeContext(IslandController&) override
    {
        m_refreshing = true;
        m_note("refreshLayout");
        return std::nullopt;
    }
    void syncDetailWindow(IslandController&) override { m_refreshing = false; }
    std::optional<DragState> drag(IslandController& c) override
    {
        if (!m_refreshing && m_notesSteps) {
            m_note("stepLayout");
            if (m_stepped)
                m_stepped(c);
        }
        return PagelessLayoutSources::drag(c);
    }

private:
    std::function<void(const char*)> m_note;
    bool m_notesSteps = false;
    bool m_refreshing = false;
    std::function<void(IslandController&)> m_stepped;
};
