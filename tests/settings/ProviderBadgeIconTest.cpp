#include "settings/ProviderBadgeIcon.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Gives Codex a plain red icon and every other provider none, for the life of one test.
struct FakeIcons {
    FakeIcons()
    {
        ProviderBadgeIcon::setIconSource([](ProviderID provider) -> std::optional<QImage> {
            if (provider != ProviderID::codex)
                return std::nullopt;
            QImage red(64, 64, QImage::Format_ARGB32_Premultiplied);
            red.fill(Qt::red);
            return red;
        });
    }
    ~FakeIcons() { ProviderBadgeIcon::setIconSource({}); }
};

QImage grab(const ProviderBadgeIcon& badge)
{
    QImage image(badge.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const_cast<ProviderBadgeIcon&>(badge).render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

int inkedPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

} // namespace

// An icon fills the square badge clipped to rounded corners; without one the sparkle sits in the middle.
TEST(ProviderBadgeIcon, DrawsTheIconRoundedOrTheSparkle)
{
    FakeIcons icons;
    struct Case {
        const char* name;
        ProviderID provider;
        double size;
        bool icon;
    };
    for (const Case& c : { Case { "codex at 26", ProviderID::codex, 26, true },
             Case { "codex at 13", ProviderID::codex, 13, true }, Case { "grok at 16", ProviderID::grok, 16, false },
             Case { "claude at 26", ProviderID::claude, 26, false } }) {
        SCOPED_TRACE(c.name);
        ProviderBadgeIcon badge(c.provider, c.size);
        EXPECT_EQ(badge.size(), QSize(int(c.size), int(c.size)));
        EXPECT_EQ(badge.showsIcon(), c.icon);
        QImage image = grab(badge);
        int last = image.width() - 1;
        // Corners are cut away in both cases: by the rounding, or because the symbol is smaller.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(image.pixel(last, last)), 0);
        if (c.icon) {
            EXPECT_EQ(image.pixelColor(last / 2, last / 2), QColor(Qt::red));
            EXPECT_EQ(image.pixelColor(last / 2, 1), QColor(Qt::red)) << "edge middles are inside the rounding";
        } else {
            EXPECT_GT(inkedPixels(image), 10) << "the sparkle is drawn";
            EXPECT_EQ(qRed(image.pixel(last / 2, last / 2)), qGreen(image.pixel(last / 2, last / 2)))
                << "in the foreground ink, not the icon";
        }
    }
}

// The static painter draws the same badge at any origin, for the chart's legend.
TEST(ProviderBadgeIcon, PaintsAtAnOrigin)
{
    QImage red(8, 8, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        ProviderBadgeIcon::paint(painter, QPointF(20, 20), 16, red, Qt::black);
    }
    EXPECT_EQ(qAlpha(image.pixel(10, 10)), 0);
    EXPECT_EQ(image.pixelColor(28, 28), QColor(Qt::red));
    EXPECT_EQ(qAlpha(image.pixel(20, 20)), 0) << "rounded corner";
}
