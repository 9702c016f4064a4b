#pragma once

#include "foundation/Geometry.h"
#include "island/FrameRequests.h"

#include <optional>

// The pointer the self-test commands and the promo film put in place of the display's, in view points
// (origin bottom-left, y up). While it is placed, the frame's hover, the mouse acceptance, the runtime
// display and the layout editor read it instead of the real pointer. The developer tools place and
// release it; the geometry moves it with the island when the panel's height changes. Each change asks
// for the pointer stage. Main thread only.
class StandInPointer {
public:
    explicit StandInPointer(FrameRequests& requests)
        : m_requests(requests)
    {
    }

    // Where it is; nothing while the display's pointer counts.
    const std::optional<PointF>& point() const { return m_point; }

    void place(PointF point)
    {
        m_point = point;
        m_requests.request(Need::pointer);
    }
    // The display's pointer counts again.
    void release()
    {
        if (!m_point)
            return;
        m_point.reset();
        m_requests.request(Need::pointer);
    }
    // Moves a placed pointer by `dy` view points, as the island moves in a panel whose height changed.
    void shiftBy(double dy)
    {
        if (!m_point || dy == 0)
            return;
        m_point->y += dy;
        m_requests.request(Need::pointer);
    }

private:
    FrameRequests& m_requests;
    std::optional<PointF> m_point;
};
