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
#include <QTextBoundaryFinder>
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
// and then a title of more than one word goes onto two lines and the padding down to 4, before the
// picker would reach past its card.
constexpr int roomySides = 28;
constexpr int tightSides = 12;
constexpr int wrappedSides = 8;
constexpr int narrowest = 40;

// The widest line of a title broken onto two lines where it is narrowest; the whole title when it has
// no place to break.
double twoLineWidth(const QString& title)
{
    const QFont& font = segmentFont();
    double best = TextMeasure::advance(font, title);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, title);
    while (finder.toNextBoundary() != -1) {
        const qsizetype at = finder.position();
        if (at <= 0 || at >= title.size())
            continue;
        best = std::min(best,
            std::max(TextMeasure::advance(font, title.left(at).trimmed()),
                TextMeasure::advance(font, title.mid(at).trimmed())));
    }
    return best;
}

int oneLineHeight()
{
    return int(std::ceil(QFontMetricsF(segmentFont()).height() + 10));
}

int twoLineHeight()
{
    QFontMetricsF m(segmentFont());
    return int(std::ceil(m.lineSpacing() + m.height() + 10));
}

// The corners of a shape as high as one line of titles, or of two: round ends on one line, rounded
// corners of the same radius on two.
double cornerRadius(double height, double inset)
{
    return std::min(height, double(oneLineHeight() + 2 * inset)) / 2;
}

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
        return QSize(int(std::ceil(std::max(TextMeasure::advance(segmentFont(), text()) + roomySides, 56.0))),
            oneLineHeight());
    }
    QSize minimumSizeHint() const override { return { wrappedWidth(), oneLineHeight() }; }
    std::vector<LayoutCheck::DrawnText> drawnTexts() const override
    {
        return { { QRectF(rect()), text(), segmentFont(), false, wraps() } };
    }
    // The width its title takes on one line with tight padding.
    int tightWidth() const
    {
        return int(std::ceil(std::max(TextMeasure::advance(segmentFont(), text()) + tightSides, double(narrowest))));
    }
    // The width its title takes on two lines with the least padding; a single word stays on one.
    int wrappedWidth() const
    {
        if (m_wrapped < 0)
            m_wrapped = int(std::ceil(std::max(twoLineWidth(text()) + wrappedSides, double(narrowest))));
        return m_wrapped;
    }
    // Whether its title has more than one word, so it can go onto two lines.
    bool breaks() const { return twoLineWidth(text()) < TextMeasure::advance(segmentFont(), text()); }
    // Whether its width puts the title onto two lines.
    bool wraps() const { return width() < tightWidth() && TextMeasure::advance(segmentFont(), text()) > width() - wrappedSides; }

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
        painter.drawText(rect(), Qt::AlignCenter | (wraps() ? Qt::TextWordWrap : 0), text());
        paintFocusRing(painter, roundedPath(rect(), cornerRadius(height(), 0), 0.75));
    }

private:
    PillPicker* m_picker;
    int m_index;
    mutable int m_wrapped = -1;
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
    // As wide as its titles want, narrower down to the tight padding and then to titles on two lines
    // when its row has less room; the height follows.
    QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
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
    int w = 0;
    for (auto* s : m_segments)
        w += s->wrappedWidth();
    w += gap * std::max(0, int(m_segments.size()) - 1);
    return QSize(w + 2 * pad, oneLineHeight() + 2 * pad);
}

int PillPicker::oneLineWidth() const
{
    int w = 0;
    for (auto* s : m_segments)
        w += s->tightWidth();
    return w + gap * std::max(0, int(m_segments.size()) - 1) + 2 * pad;
}

bool PillPicker::hasHeightForWidth() const
{
    return true;
}

int PillPicker::heightForWidth(int width) const
{
    const bool twoLines = width < oneLineWidth()
        && std::any_of(m_segments.begin(), m_segments.end(), [](const PillSegment* s) { return s->breaks(); });
    return (twoLines ? twoLineHeight() : oneLineHeight()) + 2 * pad;
}

void PillPicker::layoutSegments()
{
    // Below the full width every segment gives up the same share of its padding; below the tight
    // padding the same share of what putting its title on two lines saves.
    const bool twoLines = width() < oneLineWidth();
    auto lost = [twoLines](const PillSegment* s) {
        return twoLines ? s->tightWidth() - s->wrappedWidth() : s->sizeHint().width() - s->tightWidth();
    };
    auto full = [twoLines](const PillSegment* s) { return twoLines ? s->tightWidth() : s->sizeHint().width(); };
    int total = 2 * pad + gap * std::max(0, int(m_segments.size()) - 1);
    int giveTotal = 0;
    for (auto* s : m_segments) {
        total += full(s);
        giveTotal += lost(s);
    }
    const int short_ = std::clamp(total - width(), 0, giveTotal);
    const double share = giveTotal > 0 ? double(short_) / giveTotal : 0;
    // A row taller than the picker needs (one that stretches it) keeps the segments at their height,
    // in its middle.
    const int h = std::min(height(), heightForWidth(width())) - 2 * pad;
    const int top = (height() - h) / 2;
    double x = pad;
    for (auto* s : m_segments) {
        const double w = full(s) - share * lost(s);
        const int left = int(std::lround(x));
        s->setGeometry(left, top, int(std::lround(x + w)) - left, h);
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
    const int h = std::min(height(), heightForWidth(width()));
    QRectF r(0, (height() - h) / 2, width(), h);
    painter.fillPath(roundedPath(r, cornerRadius(r.height(), pad)),
        scheme == ColorScheme::dark ? QColor::fromRgbF(0, 0, 0, 0.28f) : LightUI::well());
    QRectF capsule = capsuleRect();
    if (capsule.isEmpty())
        return;
    const double radius = cornerRadius(capsule.height(), 0);
    DropShadow { QColor::fromRgbF(0, 0, 0, 0.12f), 2, 1 }.paint(painter, capsule, radius);
    painter.fillPath(roundedPath(capsule, radius), Qt::white);
}
