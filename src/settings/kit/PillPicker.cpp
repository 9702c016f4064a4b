#include "settings/kit/PillPicker.h"

#include "foundation/Palette.h"
#include "foundation/SystemFont.h"
#include "settings/kit/Brand.h"
#include "settings/kit/CardSurface.h"
#include "settings/kit/KitButton.h"
#include "settings/kit/KitServices.h"
#include "settings/kit/KitTween.h"
#include "settings/kit/LayoutCheck.h"
#include "settings/kit/TextMeasure.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace {

const QFont& segmentFont()
{
    static const QFont f = systemFont(12, FontWeight::semibold);
    return f;
}

constexpr int pad = 3;
constexpr int gap = 2;
// Each segment pads its title by 14 on either side; in a narrow card the padding gives way, down to 6,
// before the picker would reach past its card.
constexpr int roomySides = 28;
constexpr int tightSides = 12;

} // namespace

class PillSegment : public KitButton, public LayoutCheck::Drawn {
public:
    PillSegment(PillPicker* picker, int index, const QString& title)
        : KitButton(picker)
        , m_picker(picker)
        , m_index(index)
    {
        setText(title);
        setAccessibleName(title);
        connect(this, &QAbstractButton::clicked, this, [this] { m_picker->press(m_index); });
    }

    QSize sizeHint() const override
    {
        QFontMetricsF m(segmentFont());
        return QSize(int(std::ceil(std::max(TextMeasure::advance(segmentFont(), text()) + roomySides, 56.0))),
            int(std::ceil(m.height() + 10)));
    }
    QSize minimumSizeHint() const override { return { sizeHint().width() - give(), sizeHint().height() }; }
    std::vector<LayoutCheck::DrawnText> drawnTexts() const override
    {
        return { { QRectF(rect()), text(), segmentFont() } };
    }
    // How much narrower than its hint the segment may be drawn.
    int give() const
    {
        const int tight = int(std::ceil(std::max(TextMeasure::advance(segmentFont(), text()) + tightSides, 40.0)));
        return std::max(0, sizeHint().width() - tight);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
            event->ignore();
            return;
        }
        KitButton::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        ColorScheme scheme = settingsContext(this).scheme;
        bool selected = m_picker->selectedIndex() == m_index;
        painter.setFont(segmentFont());
        painter.setPen(selected ? LightUI::ink1() : withAlpha(Foreground::primary(scheme), 0.65));
        painter.drawText(rect(), Qt::AlignCenter, text());
        paintFocusRing(painter, roundedPath(rect(), height() / 2.0, 0.75));
    }

private:
    PillPicker* m_picker;
    int m_index;
};

PillPicker::PillPicker(
    std::vector<Option> options, QVariant selection, std::function<void(const QVariant&)> onSelect, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_selection(std::move(selection))
    , m_onSelect(std::move(onSelect))
    , m_slide(new KitTween(
          this, [this] { update(); }, 1))
{
    for (int i = 0; i < int(m_options.size()); ++i) {
        auto* segment = new PillSegment(this, i, m_options[size_t(i)].title);
        // Checked only to tell assistive technology which segment is selected; drawing follows the capsule.
        segment->setCheckable(true);
        m_segments.push_back(segment);
    }
    syncChecked();
    // As wide as its titles want, narrower down to the tight padding when its row has less room.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
    setMinimumWidth(minimumSizeHint().width());
    resize(sizeHint());
    layoutSegments();
    m_capsuleFrom = segmentRect(selectedIndex());
}

QAbstractButton* PillPicker::segment(int index) const
{
    return m_segments.at(size_t(index));
}

std::optional<int> PillPicker::selectedIndex() const
{
    for (int i = 0; i < int(m_options.size()); ++i) {
        if (m_options[size_t(i)].value == m_selection)
            return i;
    }
    return std::nullopt;
}

QSize PillPicker::sizeHint() const
{
    int w = 0, h = 0;
    for (auto* s : m_segments) {
        QSize hint = s->sizeHint();
        w += hint.width();
        h = std::max(h, hint.height());
    }
    w += gap * std::max(0, int(m_segments.size()) - 1);
    return QSize(w + 2 * pad, h + 2 * pad);
}

QSize PillPicker::minimumSizeHint() const
{
    QSize size = sizeHint();
    for (auto* s : m_segments)
        size.rwidth() -= s->give();
    return size;
}

void PillPicker::layoutSegments()
{
    // Below the full width every segment gives up the same share of what it may give.
    int giveTotal = 0;
    for (auto* s : m_segments)
        giveTotal += s->give();
    const int short_ = std::clamp(sizeHint().width() - width(), 0, giveTotal);
    const double share = giveTotal > 0 ? double(short_) / giveTotal : 0;
    double x = pad;
    const int h = height() - 2 * pad;
    for (auto* s : m_segments) {
        const double w = s->sizeHint().width() - share * s->give();
        const int left = int(std::lround(x));
        s->setGeometry(left, pad, int(std::lround(x + w)) - left, h);
        x += w + gap;
    }
}

QRectF PillPicker::segmentRect(std::optional<int> index) const
{
    if (!index)
        return {};
    return QRectF(m_segments[size_t(*index)]->geometry());
}

QRectF PillPicker::capsuleRect() const
{
    QRectF to = segmentRect(selectedIndex());
    double t = m_slide->value();
    if (t >= 1 || m_capsuleFrom.isEmpty() || to.isEmpty())
        return to;
    auto lerp = [t](double a, double b) { return a + (b - a) * t; };
    return QRectF(lerp(m_capsuleFrom.x(), to.x()), lerp(m_capsuleFrom.y(), to.y()),
        lerp(m_capsuleFrom.width(), to.width()), lerp(m_capsuleFrom.height(), to.height()));
}

void PillPicker::setSelection(const QVariant& selection)
{
    if (selection == m_selection)
        return;
    m_capsuleFrom = capsuleRect();
    m_selection = selection;
    m_slide->jumpTo(0);
    m_slide->animateTo(1, 0.22);
    for (auto* s : m_segments)
        s->update();
    syncChecked();
    update();
}

void PillPicker::syncChecked()
{
    std::optional<int> selected = selectedIndex();
    for (int i = 0; i < int(m_segments.size()); ++i)
        m_segments[size_t(i)]->setChecked(selected == i);
}

void PillPicker::press(int index)
{
    const QVariant& value = m_options[size_t(index)].value;
    if (value != m_selection)
        KitServices::current().sound(QStringLiteral("ui.select"), 0.8f, 0.02);
    QPointer<PillPicker> self(this);
    if (m_onSelect)
        m_onSelect(value);
    // A press toggled the segment's check; only a new selection from the owner moves it. The owner may
    // have replaced the picker meanwhile.
    if (self)
        syncChecked();
}

void PillPicker::resizeEvent(QResizeEvent*)
{
    layoutSegments();
}

void PillPicker::keyPressEvent(QKeyEvent* event)
{
    if (!isEnabled() || m_segments.empty() || (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right)) {
        QWidget::keyPressEvent(event);
        return;
    }
    int current = selectedIndex().value_or(event->key() == Qt::Key_Left ? int(m_segments.size()) : -1);
    int next = std::clamp(current + (event->key() == Qt::Key_Left ? -1 : 1), 0, int(m_segments.size()) - 1);
    if (next != current) {
        m_segments[size_t(next)]->setFocus(Qt::TabFocusReason);
        m_segments[size_t(next)]->click();
    }
    event->accept();
}

void PillPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ColorScheme scheme = settingsContext(this).scheme;
    QRectF r = rect();
    painter.fillPath(roundedPath(r, r.height() / 2),
        scheme == ColorScheme::dark ? QColor::fromRgbF(0, 0, 0, 0.28f) : LightUI::well());
    QRectF capsule = capsuleRect();
    if (capsule.isEmpty())
        return;
    DropShadow { QColor::fromRgbF(0, 0, 0, 0.12f), 2, 1 }.paint(painter, capsule, capsule.height() / 2);
    painter.fillPath(roundedPath(capsule, capsule.height() / 2), Qt::white);
}
