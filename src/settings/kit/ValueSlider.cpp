#include "settings/kit/ValueSlider.h"

#include "settings/kit/Brand.h"
#include "settings/kit/KitServices.h"
#include "settings/kit/TextMeasure.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <cmath>

namespace {

// The slider's positions across its range: fine enough for any step a pane uses.
constexpr int resolution = 1000;
constexpr int textWidth = 70;
// The groove's width: 260 when there is room; a card in a narrow window squeezes it down to 80 rather
// than pushing the value text out of the card.
constexpr int widestGroove = 260;
constexpr int narrowestGroove = 80;
constexpr int gap = 10;

} // namespace

SliderTickTracker::Location SliderTickTracker::locate(double value, SliderRange range, double tick)
{
    Location l;
    l.end = value >= range.upper - tick / 100 || value <= range.lower + tick / 100;
    double q = std::round((value - range.lower) / tick);
    // 2^63 itself does not fit; everything below it does.
    if (std::isfinite(q) && q >= -9223372036854775808.0 && q < 9223372036854775808.0)
        l.index = int64_t(q);
    return l;
}

void SliderTickTracker::update(double value, SliderRange range, double tick)
{
    if (!(range.upper - range.lower > 0) || !(tick > 0))
        return;
    Location now = locate(value, range, tick);
    if (!now.index)
        return;
    if (index) {
        if (!now.end && *now.index != *index)
            UIFeedback::tick((value - range.lower) / (range.upper - range.lower));
        else if (now.end && !atEnd)
            UIFeedback::limit();
    }
    index = now.index;
    atEnd = now.end;
}

ValueSlider::ValueSlider(Fields fields, QWidget* parent)
    : QWidget(parent)
    , m_fields(std::move(fields))
    , m_slider(new QSlider(Qt::Horizontal, this))
{
    m_slider->setRange(0, resolution);
    m_slider->setFocusPolicy(Qt::StrongFocus);
    m_slider->installEventFilter(this);
    m_slider->setAccessibleName(m_fields.label.isEmpty() ? m_fields.text : m_fields.label);
    m_slider->setAccessibleDescription(m_fields.text);
    showValue();
    connect(m_slider, &QSlider::sliderPressed, this, [this] { editingChanged(true); });
    connect(m_slider, &QSlider::sliderReleased, this, [this] { editingChanged(false); });
    connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
        if (m_showing)
            return;
        if (m_slider->isSliderDown()) {
            valueRule(fromPosition(position));
        } else {
            // A click on the groove: one step, like a key.
            valueRule(fromPosition(position));
            m_tracker.index.reset();
            if (m_fields.onCommit)
                m_fields.onCommit();
        }
        showValue();
    });
}

int ValueSlider::textRoom() const
{
    // Long texts ("88% of screen · 864 pt") take the room they need; short ones share one fixed width,
    // so a changing number never moves the slider.
    int needed = int(std::ceil(TextMeasure::advance(TextStyle::callout(), m_fields.text)));
    return std::max(textWidth, needed);
}

QSize ValueSlider::sizeHint() const
{
    return QSize(widestGroove + gap + textRoom(), std::max(m_slider->sizeHint().height(), 18));
}

QSize ValueSlider::minimumSizeHint() const
{
    return QSize(narrowestGroove + gap + textRoom(), std::max(m_slider->sizeHint().height(), 18));
}

void ValueSlider::setValue(double value)
{
    if (value == m_fields.value)
        return;
    m_fields.value = value;
    showValue();
}

void ValueSlider::setRange(SliderRange range)
{
    if (range.lower == m_fields.range.lower && range.upper == m_fields.range.upper)
        return;
    m_fields.range = range;
    showValue();
}

void ValueSlider::setText(const QString& text)
{
    if (text == m_fields.text)
        return;
    int room = textRoom();
    m_fields.text = text;
    if (textRoom() != room) {
        updateGeometry();
        layoutSlider();
    }
    if (m_fields.label.isEmpty())
        m_slider->setAccessibleName(text);
    m_slider->setAccessibleDescription(text);
    update();
}

double ValueSlider::tickSpacing() const
{
    double span = m_fields.range.upper - m_fields.range.lower;
    return m_fields.tickStep.value_or(m_fields.step.value_or(span / 50));
}

double ValueSlider::fromPosition(int position) const
{
    double span = m_fields.range.upper - m_fields.range.lower;
    return m_fields.range.lower + span * position / resolution;
}

int ValueSlider::toPosition(double value) const
{
    double span = m_fields.range.upper - m_fields.range.lower;
    if (!(span > 0) || !std::isfinite(value))
        return 0;
    return int(std::lround(std::clamp((value - m_fields.range.lower) / span, 0.0, 1.0) * resolution));
}

void ValueSlider::showValue()
{
    m_showing = true;
    if (!m_slider->isSliderDown())
        m_slider->setValue(toPosition(m_fields.value));
    m_showing = false;
}

void ValueSlider::valueRule(double newValue)
{
    const SliderRange& range = m_fields.range;
    if (!m_fields.step) {
        double span = range.upper - range.lower;
        m_tracker.update(newValue, range, m_fields.tickStep.value_or(span / 50));
        if (m_fields.onChange)
            m_fields.onChange(newValue);
        return;
    }
    double step = *m_fields.step;
    double snapped = std::round(newValue / step) * step;
    snapped = std::min(std::max(snapped, range.lower), range.upper);
    if (std::abs(snapped - m_fields.value) <= step / 100)
        return;
    m_tracker.update(snapped, range, m_fields.tickStep.value_or(step));
    if (m_fields.onChange)
        m_fields.onChange(snapped);
}

void ValueSlider::editingChanged(bool editing)
{
    if (editing) {
        double tick = tickSpacing();
        if (tick > 0) {
            auto at = SliderTickTracker::locate(m_fields.value, m_fields.range, tick);
            m_tracker.index = at.index;
            m_tracker.atEnd = at.end;
        }
        return;
    }
    m_tracker.index.reset();
    if (m_fields.onCommit)
        m_fields.onCommit();
}

void ValueSlider::keyStep(double delta)
{
    valueRule(m_fields.value + delta);
    // Not a drag: the step ends at once, so the next one compares with nothing and stays silent.
    m_tracker.index.reset();
    if (m_fields.onCommit)
        m_fields.onCommit();
    showValue();
}

bool ValueSlider::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_slider || event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    double span = m_fields.range.upper - m_fields.range.lower;
    double small = m_fields.step.value_or(m_fields.tickStep.value_or(span / 50));
    switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        keyStep(-small);
        return true;
    case Qt::Key_Right:
    case Qt::Key_Up:
        keyStep(small);
        return true;
    case Qt::Key_PageDown:
        keyStep(-std::max(small, span / 10));
        return true;
    case Qt::Key_PageUp:
        keyStep(std::max(small, span / 10));
        return true;
    default:
        return false;
    }
}

void ValueSlider::resizeEvent(QResizeEvent*)
{
    layoutSlider();
}

void ValueSlider::layoutSlider()
{
    int sliderWidth = std::clamp(width() - gap - textRoom(), narrowestGroove, widestGroove);
    m_slider->setGeometry(0, 0, sliderWidth, height());
}

void ValueSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(TextStyle::callout());
    painter.setPen(Foreground::secondary(settingsContext(this).scheme));
    QRect text(
        m_slider->geometry().right() + 1 + gap, 0, std::max(textRoom(), width() - m_slider->width() - gap), height());
    painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, m_fields.text);
}
