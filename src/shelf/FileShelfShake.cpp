/*
 * Detects a left-right shake from pointer samples. The first sample sets an anchor, enough
 * sideways travel from it fixes a direction, and a move back from the furthest point reached
 * counts as a reversal. Drifting too far up or down starts the gesture over.
 */
#include "shelf/FileShelfShake.h"

#include "shelf/FileShelfPrefs.h"

#include <cmath>

double FileShelfShake::threshold(FileShelfSensitivity sensitivity)
{
    switch (sensitivity) {
    case FileShelfSensitivity::low:
        return 64;
    case FileShelfSensitivity::medium:
        return 42;
    case FileShelfSensitivity::high:
        return 28;
    }
    return 42;
}

bool FileShelfShake::sample(PointF point, double now, double threshold)
{
    if (!m_anchor) {
        m_anchor = point;
        m_extreme = point;
        return false;
    }
    if (std::abs(point.y - m_anchor->y) > 2 * threshold) {
        m_direction = 0;
        m_turnCount = 0;
        m_anchor = point;
        m_extreme = point;
        return false;
    }
    if (m_direction == 0) {
        if (std::abs(point.x - m_anchor->x) >= threshold) {
            m_direction = point.x > m_anchor->x ? 1 : -1;
            m_extreme = point;
        }
        return false;
    }
    double d = (point.x - m_extreme.x) * m_direction;
    if (d >= 0) {
        m_extreme = point;
        return false;
    }
    // At threshold 42, a rightward stroke that peaked at x 100 turns at x 58; x 59 is still
    // jitter.
    if (d > -threshold)
        return false;
    m_direction = -m_direction;
    m_extreme = point;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_turnCount; ++i) {
        // A reversal exactly turnWindow old still counts, so one survivor here makes the new
        // reversal complete the shake.
        if (!(now - m_turns[i] > turnWindow))
            m_turns[kept++] = m_turns[i];
    }
    m_turnCount = kept;
    bool earlier = m_turnCount > 0;
    if (m_turnCount == m_turns.size()) {
        for (std::size_t i = 1; i < m_turnCount; ++i)
            m_turns[i - 1] = m_turns[i];
        --m_turnCount;
    }
    m_turns[m_turnCount++] = now;
    return earlier;
}
