#pragma once

#include <QImage>
#include <algorithm>
#include <cstdlib>

namespace testsupport {

// The largest difference of any channel between two images of one size, from row `fromRow` down:
// what a kept drawing may differ by from the same picture drawn call by call.
inline int largestDifference(const QImage& a, const QImage& b, int fromRow = 0)
{
    int most = 0;
    for (int y = fromRow; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({ most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q)) });
        }
    return most;
}

// How many pixels of two images of one size differ by more than `levels` in some channel.
inline int differingPixels(const QImage& a, const QImage& b, int levels)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > levels || std::abs(qGreen(p) - qGreen(q)) > levels
                || std::abs(qBlue(p) - qBlue(q)) > levels || std::abs(qAlpha(p) - qAlpha(q)) > levels)
                ++count;
        }
    return count;
}

}
