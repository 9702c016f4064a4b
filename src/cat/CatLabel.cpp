#include "cat/CatLabel.h"

#include "foundation/ReduceMotion.h"
#include "foundation/SystemFont.h"
#include "foundation/TextMeasure.h"
#include "platform/layers/AnimationGroup.h"
#include "platform/layers/BasicAnimation.h"
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/TextLayer.h"
#include "platform/layers/Transaction.h"

#include <cmath>

using layers::Animation;
using layers::Color;
using layers::TimingFunction;

CatLabel::CatLabel(std::function<bool()> reduceMotion)
    : m_reduceMotion(reduceMotion ? std::move(reduceMotion) : std::function<bool()>(&ReduceMotion::on))
    , m_root(layers::Layer::create())
    , m_text(layers::TextLayer::create())
{
    layers::Transaction transaction;
    transaction.setDisableActions(true);
    m_text->setContentsScale(2);
    m_text->setAlignment(layers::TextAlignment::Left);
    m_root->addSublayer(m_text);
    for (layers::LayerPtr& dot : m_dots) {
        dot = layers::Layer::create();
        dot->setBackgroundColor(Color::white(1, 0.8));
        m_root->addSublayer(dot);
    }
}

QFont CatLabel::font()
{
    return systemFont(11.5, FontWeight::medium);
}

double CatLabel::widthOf(const QString& text, bool dotsOn)
{
    const double w = measureText(text, font()).width;
    return dotsOn ? w + dotsRoom : w;
}

void CatLabel::set(const QString& text, const QColor& color, bool dotsOn, double scale)
{
    const QFont labelFont = font();
    const double w = measureText(text, labelFont).width;
    // Qt's descent is positive: the line is ascent + descent high, and the baseline sits descent above
    // the bottom, which is where the dots rest.
    const FontExtents extents = fontExtents(labelFont);
    const double h = extents.ascent + extents.descent;
    m_width = dotsOn ? w + dotsRoom : w;
    const Color ink = Color::fromQColor(color);
    {
        layers::Transaction transaction;
        transaction.setDisableActions(true);
        m_text->setContentsScale(scale);
        m_text->setString(text);
        m_text->setFont(labelFont);
        m_text->setFontSize(labelFont.pointSizeF());
        m_text->setForegroundColor(ink);
        m_text->setFrame({ 0, 0, std::ceil(w) + 2, std::ceil(h) + 1 });
        m_root->setBounds({ 0, 0, m_width, std::ceil(h) + 1 });
        for (std::size_t i = 0; i < m_dots.size(); ++i) {
            const layers::LayerPtr& dot = m_dots[i];
            dot->setHidden(!dotsOn);
            dot->setFrame({ w + 3 + 4.2 * double(i), 0.5 + extents.descent, 2.2, 2.2 });
            dot->setCornerRadius(1.1);
            dot->setBackgroundColor(ink.withAlpha(0.9));
        }
    }
    if (text == m_current)
        return;

    if (!text.isEmpty() && !m_reduceMotion()) {
        layers::AnimationGroup change;
        change.setDuration(0.28);
        change.setTimingFunction(TimingFunction(0.2, 0.8, 0.3, 1.0));
        layers::BasicAnimation fade("opacity");
        fade.setFromValue(0.0);
        fade.setToValue(1.0);
        layers::BasicAnimation rise("transform.translation.y");
        rise.setFromValue(-4.0);
        rise.setToValue(0.0);
        change.addAnimation(fade);
        change.addAnimation(rise);
        m_text->addAnimation(change, "change");
    }
    m_current = text;

    // The breath restarts with every new text, shown or not, so the three dots stay in step.
    for (std::size_t i = 0; i < m_dots.size(); ++i) {
        const layers::LayerPtr& dot = m_dots[i];
        dot->removeAllAnimations();
        layers::KeyframeAnimation breath("opacity");
        breath.setValues({ 0.2, 1.0, 0.2, 0.2 });
        breath.setKeyTimes({ 0, 0.2, 0.45, 1 });
        breath.setDuration(1.5);
        breath.setTimeOffset(1.5 - 0.25 * double(i));
        breath.setRepeatCount(Animation::infinity);
        breath.setTimingFunctions(
            { TimingFunction::easeInEaseOut(), TimingFunction::easeInEaseOut(), TimingFunction::easeInEaseOut() });
        breath.setFrameRateRange({ 8, 20, 15 });
        dot->addAnimation(breath, "breath");
    }
}
