#pragma once

#include "settings/kit/FakeScheduler.h"
#include "settings/kit/KitContext.h"
#include "settings/kit/KitServices.h"

#include <QAnimationDriver>
#include <QCoreApplication>
#include <QImage>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace kittest {

// Moves the animation clock only when told, so animations are stepped, not waited for. Install it for
// the test's length.
class SteppedDriver : public QAnimationDriver {
public:
    qint64 now = 0;
    void step(int ms)
    {
        // Animations that just started register with the timer on the next turn of the loop.
        QCoreApplication::processEvents();
        now += ms;
        advance();
    }
    // The timer reads time from the driver's own start: each run of animations starts at 0.
    qint64 elapsed() const override { return now - startedAt; }

protected:
    void start() override
    {
        startedAt = now;
        QAnimationDriver::start();
    }

private:
    qint64 startedAt = 0;
};

class RecordingHaptics : public Haptics {
public:
    void perform(HapticPattern pattern) override { patterns.push_back(pattern); }
    std::vector<HapticPattern> patterns;
};

struct PlayedSound {
    QString name;
    float gain;
    double minGap;
};

// Recorded sounds, a fake uptime and scheduler, and a reduce-motion switch for every kit test.
class KitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIFeedback::setLastTick(0);
        KitServices s;
        s.sound = [this](const QString& name, float gain, double minGap) { sounds.push_back({ name, gain, minGap }); };
        s.uptime = [this] { return uptime; };
        s.reduceMotion = [this] { return reduceMotion; };
        s.hapticsOn = [this] { return hapticsOn; };
        s.haptics = &haptics;
        s.scheduler = &scheduler;
        m_scope = std::make_unique<KitServices::Scope>(std::move(s));
    }
    void TearDown() override { m_scope.reset(); }

    QStringList soundNames() const
    {
        QStringList names;
        for (const auto& s : sounds)
            names << s.name;
        return names;
    }

    std::vector<PlayedSound> sounds;
    double uptime = 100;
    bool reduceMotion = false;
    bool hapticsOn = false;
    RecordingHaptics haptics;
    FakeScheduler scheduler;

private:
    std::unique_ptr<KitServices::Scope> m_scope;
};

// The widget (with its children) drawn at scale 2 on a transparent image.
inline QImage render(QWidget& widget)
{
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The unpremultiplied colour at widget point (x, y), y down.
inline QColor pixelAt(const QImage& image, double x, double y)
{
    return QColor::fromRgba(qUnpremultiply(image.pixel(int(x * 2), int(y * 2))));
}

// A colour's components as 0...255 within `tolerance`.
inline ::testing::AssertionResult near(const QColor& actual, const QColor& expected, int tolerance = 3)
{
    auto d = [](int a, int b) { return std::abs(a - b); };
    if (d(actual.alpha(), expected.alpha()) <= tolerance
        && (expected.alpha() == 0
            || (d(actual.red(), expected.red()) <= tolerance && d(actual.green(), expected.green()) <= tolerance
                && d(actual.blue(), expected.blue()) <= tolerance)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << actual.name(QColor::HexArgb).toStdString() << ", expected "
                                         << expected.name(QColor::HexArgb).toStdString();
}

}
