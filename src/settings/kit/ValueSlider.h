#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

class QSlider;

struct SliderRange {
    double lower = 0;
    double upper = 1;
};

// Follows a slider's value across its tick marks and ends and gives the tick and end-of-range
// feedback while a drag is in progress (`index` set). A zero range or a tick of 0 or less turns the
// feedback off; so does a value whose tick index is not a finite 64-bit number.
class SliderTickTracker {
public:
    struct Location {
        std::optional<int64_t> index;
        bool end = false;
    };
    // The nearest tick (halves away from zero) and whether the value lies within 1/100 of a tick of an
    // end. No index when the quotient is not finite or does not fit 64 bits.
    static Location locate(double value, SliderRange range, double tick);

    void update(double value, SliderRange range, double tick);

    std::optional<int64_t> index;
    bool atEnd = false;
};

// A small slider with a value text beside it, optional snapping to a step, and tick sounds while
// dragging. It never stores the value itself: new values go out through `onChange`, and the caller
// passes the stored one back with setValue(). Keys move it through the same value rule (arrows by one
// step, Page Up and Down by a tenth of the range), each key step followed by `onCommit`, as a drag's
// end is.
class ValueSlider : public QWidget {
public:
    struct Fields {
        double value = 0;
        SliderRange range;
        std::optional<double> step;
        QString text;
        std::function<void(double)> onChange;
        std::function<void()> onCommit;
        std::optional<double> tickStep;
    };

    explicit ValueSlider(Fields fields, QWidget* parent = nullptr);

    double value() const { return m_fields.value; }
    void setValue(double value);
    void setText(const QString& text);
    // A range whose ends follow other settings (the band's largest scale).
    void setRange(SliderRange range);
    SliderRange range() const { return m_fields.range; }
    const QString& text() const { return m_fields.text; }
    SliderTickTracker& tracker() { return m_tracker; }
    QSlider* slider() const { return m_slider; }
    QSize sizeHint() const override;

    // The binding's setter: a value the user moved to.
    void valueRule(double newValue);
    // A drag began (true) or ended (false).
    void editingChanged(bool editing);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double tickSpacing() const;
    double fromPosition(int position) const;
    int toPosition(double value) const;
    void showValue();
    void keyStep(double delta);

    Fields m_fields;
    SliderTickTracker m_tracker;
    QSlider* m_slider;
    bool m_showing = false;
};
