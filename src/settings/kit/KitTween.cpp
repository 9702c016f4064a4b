#include "settings/kit/KitTween.h"

#include "island/CubicBezier.h"
#include "settings/kit/KitServices.h"

#include <QEasingCurve>
#include <QVariantAnimation>
#include <cmath>

namespace {

qreal easeOutCurve(qreal t)
{
    return CubicBezier { 0, 0, 0.58, 1 }.value(t);
}
qreal nudgeCurve(qreal t)
{
    return CubicBezier { 0.23, 1, 0.32, 1 }.value(t);
}

} // namespace

KitTween::KitTween(QObject* parent, std::function<void()> changed, double initial)
    : QObject(parent)
    , m_changed(std::move(changed))
    , m_value(initial)
    , m_target(initial)
{
}

bool KitTween::running() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void KitTween::jumpTo(double target)
{
    if (m_animation)
        m_animation->stop();
    m_duration = 0;
    m_target = target;
    if (m_value == target)
        return;
    m_value = target;
    m_changed();
}

void KitTween::animateTo(double target, double seconds, KitCurve curve)
{
    if (target == m_target)
        return;
    if (seconds <= 0 || KitServices::current().reduceMotion()) {
        jumpTo(target);
        return;
    }
    m_target = target;
    m_duration = seconds;
    m_curve = curve;
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_value = v.toDouble();
            m_changed();
        });
    }
    m_animation->stop();
    QEasingCurve easing;
    easing.setCustomType(curve == KitCurve::easeOut ? easeOutCurve : nudgeCurve);
    m_animation->setEasingCurve(easing);
    m_animation->setDuration(int(std::lround(seconds * 1000)));
    m_animation->setStartValue(m_value);
    m_animation->setEndValue(target);
    m_animation->start();
}
