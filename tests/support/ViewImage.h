#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <cmath>

namespace testsupport {

// An offscreen 2× bitmap of a view measured in points, read back in the view's y-up coordinates.
class ViewImage {
public:
    static constexpr int scale = 2;

    ViewImage(int widthPoints, int heightPoints)
        : m_height(heightPoints)
        , m_image(widthPoints * scale, heightPoints * scale, QImage::Format_ARGB32_Premultiplied)
    {
        m_image.fill(Qt::transparent);
        m_image.setDevicePixelRatio(scale);
    }

    QImage& image() { return m_image; }
    double height() const { return m_height; }

    // The pixel covering view point (x, y), y measured upward from the bottom edge.
    QColor at(double x, double y) const
    {
        int px = int(std::floor(x * scale));
        int py = int(std::floor((m_height - y) * scale));
        if (px < 0 || py < 0 || px >= m_image.width() || py >= m_image.height())
            return QColor(0, 0, 0, 0);
        return QColor::fromRgba(qUnpremultiply(m_image.pixel(px, py)));
    }

    // The view-y range (lowest, highest) of rows holding any pixel whose alpha exceeds the threshold
    // within the view columns [x0, x1); {-1, -1} when none does.
    std::pair<double, double> inkRows(double x0, double x1, int alphaThreshold = 128) const
    {
        double low = -1, high = -1;
        for (int py = 0; py < m_image.height(); ++py)
            for (int px = int(x0 * scale); px < int(x1 * scale) && px < m_image.width(); ++px)
                if (qAlpha(m_image.pixel(px, py)) > alphaThreshold) {
                    double y = m_height - (py + 0.5) / scale;
                    if (high < 0 || y > high)
                        high = y;
                    if (low < 0 || y < low)
                        low = y;
                }
        return { low, high };
    }

private:
    double m_height;
    QImage m_image;
};

}
