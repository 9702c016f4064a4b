#include "settings/kit/Chip.h"

#include "foundation/Palette.h"
#include "foundation/SymbolCache.h"
#include "foundation/SystemFont.h"
#include "settings/kit/Brand.h"
#include "settings/kit/CardSurface.h"
#include "settings/kit/KitColor.h"
#include "settings/kit/KitServices.h"
#include "settings/kit/TextMeasure.h"
#include "settings/kit/Underlay.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace {

const QFont& chipFont()
{
    static const QFont f = systemFont(12, FontWeight::medium);
    return f;
}

constexpr double symbolSize = 11;
constexpr double chipRadius = 9;

} // namespace

Chip::Chip(QString title, std::optional<QString> symbol, bool selected, bool enabled, std::function<void()> action,
    QWidget* parent)
    : KitButton(parent)
    , m_title(std::move(title))
    , m_symbol(std::move(symbol))
    , m_selected(selected)
    , m_action(std::move(action))
{
    setAccessibleName(m_title);
    setEnabled(enabled);
    m_glow = new Underlay(this, int(DropShadow { Qt::black, 4, 1 }.reach()), [this](QPainter& painter) {
        QColor glow = look(settingsContext(this).scheme, m_selected, isEnabled(), hoverAmount()).glow;
        DropShadow { glow, 4, 1 }.paint(painter, QRectF(rect()), chipRadius);
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        KitServices::current().sound(QStringLiteral("ui.select"), 0.8f, 0.02);
        if (m_action)
            m_action();
    });
}

void Chip::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
    m_glow->refresh();
}

void Chip::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    setAccessibleName(m_title);
    updateGeometry();
    update();
}

QSize Chip::sizeHint() const
{
    QFontMetricsF m(chipFont());
    double w = TextMeasure::advance(chipFont(), m_title);
    if (m_symbol)
        w += symbolSize + 6;
    return QSize(int(std::ceil(std::max(w + 24, 64.0))), int(std::ceil(std::max(m.height(), symbolSize) + 14)));
}

Chip::Look Chip::look(ColorScheme scheme, bool selected, bool enabled, double hover)
{
    Look l;
    bool dark = scheme == ColorScheme::dark;
    if (selected) {
        l.fill = LightUI::accent();
        l.border = QColor::fromRgbF(1, 1, 1, 0.2f);
        l.text = Qt::white;
        l.glow = withAlpha(Brand::orange(), 0.3);
    } else {
        QColor rest = dark ? QColor::fromRgbF(0, 0, 0, 0.28f) : LightUI::well();
        QColor over = QColor::fromRgbF(1, 1, 1, dark ? 0.10f : 0.78f);
        l.fill = mixColor(rest, over, hover);
        l.border = QColor::fromRgbF(1, 1, 1, dark ? 0.12f : 0.85f);
        l.text = withAlpha(Foreground::primary(scheme), enabled ? 0.85 : 0.4);
        l.glow = Qt::transparent;
    }
    return l;
}

void Chip::hoverChanged()
{
    m_glow->refresh();
}

void Chip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Look l = look(settingsContext(this).scheme, m_selected, isEnabled(), hoverAmount());
    QRectF r = rect();
    painter.fillPath(roundedPath(r, chipRadius), l.fill);
    painter.setPen(QPen(l.border, 0.5));
    painter.drawPath(roundedPath(r, chipRadius, 0.25));

    QFontMetricsF m(chipFont());
    double textWidth = TextMeasure::advance(chipFont(), m_title);
    std::optional<QImage> glyph;
    if (m_symbol)
        glyph = SymbolCache::image(*m_symbol, symbolSize, FontWeight::semibold, l.text);
    double rowWidth = textWidth + (glyph ? symbolSize + 6 : 0);
    double x = r.center().x() - rowWidth / 2;
    if (glyph) {
        QSizeF s = QSizeF(glyph->size()) / glyph->devicePixelRatio();
        painter.drawImage(QRectF(QPointF(x, r.center().y() - s.height() / 2), s), *glyph);
        x += symbolSize + 6;
    }
    painter.setFont(chipFont());
    painter.setPen(l.text);
    painter.drawText(QRectF(x, r.top(), textWidth + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, m_title);
    paintFocusRing(painter, roundedPath(r, chipRadius, 0.75));
}
