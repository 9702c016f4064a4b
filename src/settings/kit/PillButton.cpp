#include "settings/kit/PillButton.h"

#include "foundation/Palette.h"
#include "foundation/SystemFont.h"
#include "settings/kit/Brand.h"
#include "settings/kit/CardSurface.h"
#include "settings/kit/KitColor.h"
#include "settings/kit/TextMeasure.h"
#include "settings/kit/Underlay.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace {

const QFont& pillFont()
{
    static const QFont f = systemFont(12, FontWeight::semibold);
    return f;
}

} // namespace

PillButton::PillButton(const QString& title, Form form, QWidget* parent)
    : KitButton(parent)
    , m_form(form)
{
    setText(title);
    setAccessibleName(title);
    m_glow = new Underlay(this, int(DropShadow { Qt::black, 7, 0 }.reach()), [this](QPainter& painter) {
        Look l = look(m_form, settingsContext(this).scheme, hoverAmount(), isEnabled(), isDown());
        if (l.glow.alpha() == 0)
            return;
        double r = height() / 2.0;
        DropShadow { l.glow, 7, 0 }.paint(painter, QRectF(rect()), r);
    });
}

QSize PillButton::sizeHint() const
{
    QFontMetricsF m(pillFont());
    return QSize(int(std::ceil(TextMeasure::advance(pillFont(), text()) + 24)), int(std::ceil(m.height() + 12)));
}

std::vector<LayoutCheck::DrawnText> PillButton::drawnTexts() const
{
    const double end = std::min(6.0, height() / 4.0);
    return { { QRectF(rect()).adjusted(end, 0, -end, 0), text(), pillFont() } };
}

PillButton::Look PillButton::look(Form form, ColorScheme scheme, double hover, bool enabled, bool pressed)
{
    Look l;
    bool dark = scheme == ColorScheme::dark;
    if (form == Form::prominent) {
        l.fill = LightUI::accent();
        l.border = QColor::fromRgbF(1, 1, 1, 0.18f);
        l.text = Qt::white;
        l.glow = withAlpha(Brand::orange(), 0.45 * hover);
    } else {
        QColor rest = dark ? QColor::fromRgbF(0, 0, 0, 0.28f) : LightUI::well();
        QColor over = QColor::fromRgbF(1, 1, 1, dark ? 0.10f : 0.78f);
        l.fill = mixColor(rest, over, hover);
        l.border = QColor::fromRgbF(1, 1, 1, dark ? 0.12f : 0.85f);
        l.text = Foreground::primary(scheme);
        l.glow = Qt::transparent;
    }
    l.brighten = enabled ? 0.04 * hover : 0;
    l.opacity = !enabled ? 0.45 : (pressed ? 0.8 : 1);
    return l;
}

void PillButton::hoverChanged()
{
    m_glow->refresh();
}

void PillButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Look l = look(m_form, settingsContext(this).scheme, hoverAmount(), isEnabled(), isDown());
    painter.setOpacity(l.opacity);
    QRectF r = rect();
    double radius = r.height() / 2;
    QPainterPath capsule = roundedPath(r, radius);
    painter.fillPath(capsule, l.fill);
    if (l.brighten > 0)
        painter.fillPath(capsule, QColor::fromRgbF(1, 1, 1, float(l.brighten)));
    painter.setPen(QPen(l.border, 0.5));
    painter.drawPath(roundedPath(r, radius, 0.25));
    painter.setFont(pillFont());
    painter.setPen(l.text);
    painter.drawText(r, Qt::AlignCenter, text());
    painter.setOpacity(1);
    paintFocusRing(painter, roundedPath(r, radius, 0.75));
}
